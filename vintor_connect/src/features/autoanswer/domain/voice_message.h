/*
 * Defines the record of one recorded message in a form that both storage and QML can read. QML
 * sees constant properties, so a change such as marking it heard is made on a copy that replaces
 * the old value in the notifier's list. The private readers turn the optional name, the time and
 * the duration into types QML can take.
 */
#pragma once

#include "config/config_json.h"
#include "storage/date_time.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <chrono>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// A caller's message that the answering machine recorded, named by the call's id.
struct VoiceMessage
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString accountId MEMBER accountId CONSTANT)
    Q_PROPERTY(QString remoteUser MEMBER remoteUser CONSTANT)
    Q_PROPERTY(QString remoteDisplayName READ _remoteDisplayNameText CONSTANT)
    Q_PROPERTY(QDateTime receivedAt READ _receivedAtTime CONSTANT)
    Q_PROPERTY(qint64 durationMs READ _durationMs CONSTANT)
    Q_PROPERTY(QString path MEMBER path CONSTANT)
    Q_PROPERTY(bool heard MEMBER heard CONSTANT)
public:
    QString id;
    QString accountId;
    QString remoteUser;
    std::optional<QString> remoteDisplayName;
    // VoiceMessagesNotifier sorts by this, so it has to be set before the message is added.
    MorvaneDateTime receivedAt;
    std::chrono::milliseconds duration{0};
    QString path;
    bool heard = false;

    /// Throws std::invalid_argument without a text "id", "accountId", "remoteUser", "path" or
    /// a parsable "receivedAt".
    [[nodiscard]] static VoiceMessage fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;

    // Compares every field, so two copies that differ only in heard are unequal.
    friend bool operator==(const VoiceMessage &, const VoiceMessage &) = default;

private:
    // An absent name and an empty one look the same to QML.
    QString _remoteDisplayNameText() const { return remoteDisplayName.value_or(QString()); }
    QDateTime _receivedAtTime() const;
    qint64 _durationMs() const { return duration.count(); }
};

} // namespace vintor
