#pragma once

#include "core/result.h"
#include "features/codes/domain/feature_code.h"
#include "storage/stored_setting.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The feature codes, general and per-central together, stored as {"codes": [...]} under
/// `vintor_feature_codes`. The list starts as the built-in codes, which are not stored until
/// the first change; from then on the stored list is the whole truth. Every change replaces
/// the list and then writes all of it; write failures leave a warning and the list changed.
/// A stored list that does not read leaves the built-in codes, and the next change writes
/// over it.
class FeatureCodesNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr auto storageKey = "vintor_feature_codes";

    /// Starts the load at once; nobody waits for it.
    explicit FeatureCodesNotifier(QObject *parent = nullptr);

    [[nodiscard]] const QList<FeatureCode> &state() const { return _setting.value(); }

    /// Completes once the load has been applied or abandoned.
    QCoro::Task<void> loaded() const;
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }

    /// Replaces the first code of the same id and central in place, else appends it; writes.
    /// A code holding characters no feature code may hold is refused and nothing changes.
    QCoro::Task<Result<void>> save(FeatureCode code);
    /// Removes every code of that id and central (with none: the general code only); writes.
    QCoro::Task<void> remove(QString id, std::optional<QString> centralId);
    /// Removes every entry of the central; writes, even when there was none.
    QCoro::Task<void> removeCentral(QString centralId);
    /// The built-in codes afresh, followed by every per-central entry in its order; writes.
    QCoro::Task<void> resetToDefaults();
    /// With `replace` the list becomes `codes`; otherwise the codes whose (central, id) is not
    /// imported, followed by the imported ones. Stored first and only then shown; gives the
    /// number imported, or `StorageFailure` "No se pudieron guardar los códigos de la central"
    /// with the list and the store as they were. A code holding characters no feature code may
    /// hold refuses the whole import.
    QCoro::Task<Result<int>> import(QList<FeatureCode> codes, bool replace);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> change(QList<FeatureCode> codes);

    StoredSetting<QList<FeatureCode>> _setting;
};

} // namespace vintor
