#pragma once

#include "core/result.h"
#include "features/centrals/domain/central.h"
#include "storage/stored_setting.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The centrals, in creation order, stored as {"centrals": [...]} under `vintor_centrals`.
/// The list is replaced whole on every change and then written; write failures leave a warning.
/// The stored list is loaded once, starting at creation, and replaces the list when every
/// central in it reads; writes made before that wait for it.
class CentralsNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr auto storageKey = "vintor_centrals";

    explicit CentralsNotifier(QObject *parent = nullptr);

    [[nodiscard]] const QList<Central> &state() const { return _setting.value(); }

    /// Completes once the first load has been applied or abandoned.
    QCoro::Task<void> loaded() const;
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }

    /// Replaces the central with the same id in place, else appends it; then writes.
    QCoro::Task<void> save(Central central);
    /// Removes the centrals with that id; then writes. Lines and codes are the caller's.
    QCoro::Task<void> remove(QString id);
    /// Nothing for no id; else the first central with that id.
    [[nodiscard]] std::optional<Central> byId(const std::optional<QString> &id) const;
    /// With `replace` the list becomes `centrals`; otherwise the kept centrals whose ids are not
    /// imported, followed by the imported ones. Stored first and only then shown; gives the
    /// number imported, or `StorageFailure` "No se pudieron guardar las centrales" with the list
    /// and the store as they were.
    QCoro::Task<Result<int>> import(QList<Central> centrals, bool replace);

Q_SIGNALS:
    void stateChanged();

private:
    /// Whatever `touch` names besides, the list becomes `centrals`; completes when written.
    QCoro::Task<void> change(QList<Central> centrals, SettingTouch touch);

    StoredSetting<QList<Central>> _setting;
};

} // namespace vintor
