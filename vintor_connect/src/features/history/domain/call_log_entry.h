#pragma once

#include "data/morvane_model.h"
#include "sip_types.h"

#include <QDateTime>
#include <QString>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// How a call ended.
enum class CallOutcome { answered, missed, rejected, failed };
/// How a call was handled without the user.
enum class AutoHandled { answeringMachine, doNotDisturb, autoHangup };

[[nodiscard]] QString memberName(CallOutcome outcome);
[[nodiscard]] QString memberName(AutoHandled kind);

/// One ended call of the history. Immutable; its id is the engine's call id, "_", and the
/// call's start in whole milliseconds since the epoch.
class CallLogEntry : public MorvaneModel
{
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString callId READ callId CONSTANT)
    /// Empty when the call had no line.
    Q_PROPERTY(QString accountId READ _accountIdText CONSTANT)
    Q_PROPERTY(QString direction READ _directionName CONSTANT)
    Q_PROPERTY(QString outcome READ _outcomeName CONSTANT)
    Q_PROPERTY(QString remoteUri READ _remoteUri CONSTANT)
    Q_PROPERTY(QString remoteUser READ remoteUser CONSTANT)
    Q_PROPERTY(QString remoteDisplayName READ _remoteDisplayNameText CONSTANT)
    Q_PROPERTY(QDateTime startedAt READ _startedAtTime CONSTANT)
    Q_PROPERTY(int talkSeconds READ talkSeconds CONSTANT)
    Q_PROPERTY(QString endReason READ _endReasonText CONSTANT)
    /// The mark's member name; empty without a mark.
    Q_PROPERTY(QString autoHandled READ _autoHandledName CONSTANT)
    Q_PROPERTY(QDateTime createdAt READ _createdAtTime CONSTANT)
public:
    /// An empty entry, for containers of values.
    CallLogEntry() : CallLogEntry(Fields{}) {}
    struct Fields
    {
        QString id;
        std::optional<QString> accountId;
        CallDirection direction = CallDirection::incoming;
        CallOutcome outcome = CallOutcome::missed;
        QString remoteUri;
        QString remoteUser;
        std::optional<QString> remoteDisplayName;
        MorvaneDateTime startedAt;
        int talkSeconds = 0;
        std::optional<QString> endReason;
        std::optional<AutoHandled> autoHandled;

        friend bool operator==(const Fields &, const Fields &) = default;
    };

    explicit CallLogEntry(Fields fields, std::optional<MorvaneDateTime> createdAt = std::nullopt,
                          std::optional<MorvaneDateTime> updatedAt = std::nullopt);

    [[nodiscard]] static QString typeName() { return QStringLiteral("CallLogEntry"); }

    /// The entry of an ended or failed call.
    [[nodiscard]] static CallLogEntry fromCall(const SipCall &call);
    /// Throws std::invalid_argument when an identifying field is missing or mistyped.
    [[nodiscard]] static CallLogEntry fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const override;

    /// A copy with the mark; same id, fields and `createdAt`, `updatedAt` now.
    [[nodiscard]] CallLogEntry markAutoHandled(AutoHandled kind) const;

    [[nodiscard]] const Fields &fields() const { return _f; }
    [[nodiscard]] const std::optional<QString> &accountId() const { return _f.accountId; }
    [[nodiscard]] CallDirection direction() const { return _f.direction; }
    [[nodiscard]] CallOutcome outcome() const { return _f.outcome; }
    [[nodiscard]] const QString &remoteUser() const { return _f.remoteUser; }
    [[nodiscard]] const MorvaneDateTime &startedAt() const { return _f.startedAt; }
    [[nodiscard]] int talkSeconds() const { return _f.talkSeconds; }
    [[nodiscard]] const std::optional<AutoHandled> &autoHandled() const { return _f.autoHandled; }
    /// The id up to its last "_": the engine's call id.
    [[nodiscard]] const QString &callId() const { return _callId; }

    [[nodiscard]] StorageStrategy strategy() const override { return StorageStrategy::localOnly; }
    [[nodiscard]] QString collectionName() const override { return collection(); }
    static QString collection() { return QStringLiteral("call_log"); }
    /// localOnly, SQLite, no sync, "call_log", 30 days, "vintor_app.db".
    [[nodiscard]] static StoragePolicy fixedPolicy();

    friend bool operator==(const CallLogEntry &a, const CallLogEntry &b)
    {
        return a._f == b._f && a.createdAt() == b.createdAt() && a.updatedAt() == b.updatedAt();
    }

private:
    QString _accountIdText() const { return _f.accountId.value_or(QString()); }
    QString _directionName() const;
    QString _outcomeName() const { return memberName(_f.outcome); }
    QString _remoteUri() const { return _f.remoteUri; }
    QString _remoteDisplayNameText() const { return _f.remoteDisplayName.value_or(QString()); }
    QDateTime _startedAtTime() const;
    QString _endReasonText() const { return _f.endReason.value_or(QString()); }
    QString _autoHandledName() const;
    QDateTime _createdAtTime() const;

    Fields _f;
    /// Cut once: every pass over a long history asks for it.
    QString _callId;
};

} // namespace vintor
