#pragma once

#include "features/autoanswer/domain/voice_message.h"
#include "storage/stored_setting.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include "vintor_namespace.h"

namespace vintor {

/// The callers' messages, newest first, stored as {"messages": [...]} under one settings key.
/// Each message owns its WAV file, deleted after the record's removal is written.
class VoiceMessagesNotifier : public QObject
{
    Q_OBJECT
public:
    using State = QList<VoiceMessage>;
    static inline const QString storageKey = QStringLiteral("vintor_voice_messages");

    explicit VoiceMessagesNotifier(QObject *parent = nullptr);

    [[nodiscard]] const State &state() const { return _setting.value(); }
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }
    /// The message of that call, or none.
    [[nodiscard]] std::optional<VoiceMessage> byId(const QString &id) const;

    /// The message first, replacing one with its id.
    QCoro::Task<void> add(VoiceMessage message);
    QCoro::Task<void> remove(QString id);
    QCoro::Task<void> clear();
    QCoro::Task<void> markHeard(QString id);
    QCoro::Task<void> markAllHeard();

Q_SIGNALS:
    void stateChanged();
    void loaded();

private:
    StoredSetting<State> _setting;
};

} // namespace vintor
