#pragma once

#include "features/centrals/domain/central.h"
#include "storage/async_primitives.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The centrals, in creation order, stored as {"centrals": [...]} under `vintor_centrals`.
/// The list is replaced whole on every change and then written; write failures are swallowed.
/// The stored list is loaded once, starting at creation.
class CentralsNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr auto storageKey = "vintor_centrals";

    explicit CentralsNotifier(QObject *parent = nullptr);

    [[nodiscard]] const QList<Central> &state() const { return _state; }

    /// Completes once the first load has been applied or abandoned.
    QCoro::Task<void> loaded() const;
    [[nodiscard]] bool isLoaded() const { return _loaded->isDone(); }

    /// Replaces the central with the same id in place, else appends it; then writes.
    QCoro::Task<void> save(Central central);
    /// Removes the centrals with that id; then writes. Lines and codes are the caller's.
    QCoro::Task<void> remove(QString id);
    /// Nothing for no id; else the first central with that id.
    [[nodiscard]] std::optional<Central> byId(const std::optional<QString> &id) const;
    /// With `replace` the list becomes `centrals`; otherwise the kept centrals whose ids are not
    /// imported, followed by the imported ones. Writes; gives the number imported.
    QCoro::Task<int> import(QList<Central> centrals, bool replace);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> write();
    void setState(QList<Central> centrals);

    QList<Central> _state;
    std::shared_ptr<morvane_async::SharedCompletion<void>> _loaded;
};

/// The central whose lines are shown; nothing for all. Starts empty at every launch; not stored.
class CentralFilterNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const std::optional<QString> &state() const { return _state; }
    void set(std::optional<QString> centralId);

Q_SIGNALS:
    void stateChanged();

private:
    std::optional<QString> _state;
};

} // namespace vintor
