#pragma once

#include "features/lines/domain/call_mute_defaults.h"
#include "storage/stored_setting.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "vintor_namespace.h"

namespace vintor {

/// The lines' mute defaults, persisted as one JSON object {line id: record} in the settings
/// store. A line whose four values are false has no entry. Starts loading when created; the
/// stored map is taken only while no line has been set.
class CallMuteDefaultsNotifier : public QObject
{
    Q_OBJECT
public:
    using State = QMap<QString, CallMuteDefaults>;

    /// The settings key of the stored map.
    static inline const QString storageKey = QStringLiteral("vintor_call_mute_defaults");

    explicit CallMuteDefaultsNotifier(QObject *parent = nullptr);

    [[nodiscard]] const State &state() const { return _setting.value(); }
    /// The line's record, all false when the line has none.
    [[nodiscard]] CallMuteDefaults of(const QString &lineId) const;
    /// True once the stored map has been read (or its read has failed).
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }

    /// Stores (or, when all four are false, removes) the line's record and writes the whole map;
    /// completes when written. A failed write is ignored: the values in memory stay.
    QCoro::Task<void> set(QString lineId, CallMuteDefaults defaults);

Q_SIGNALS:
    void stateChanged();
    /// The stored map has been read, whether or not it was applied.
    void loaded();

private:
    StoredSetting<State> _setting;
};

} // namespace vintor
