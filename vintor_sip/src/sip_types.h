#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>

namespace vintor {

/// Signalling transport of a line. Stored in JSON by member name.
enum class SipTransport { udp, tcp, tls, wss };
enum class CallDirection { incoming, outgoing };
/// `ended` and `failed` are final: a call in one of them never changes state again.
enum class CallState { incoming, calling, remoteRinging, connected, held, ended, failed };
enum class RegistrationStatus { unregistered, registering, registered, failed };

/// Member name alone, e.g. "remoteRinging".
[[nodiscard]] QString memberName(SipTransport value);
[[nodiscard]] QString memberName(CallDirection value);
[[nodiscard]] QString memberName(CallState value);
[[nodiscard]] QString memberName(RegistrationStatus value);
/// Enumeration and member, e.g. "CallState.remoteRinging".
[[nodiscard]] QString toString(SipTransport value);
[[nodiscard]] QString toString(CallDirection value);
[[nodiscard]] QString toString(CallState value);
[[nodiscard]] QString toString(RegistrationStatus value);

/// True for the final call states `ended` and `failed`.
[[nodiscard]] constexpr bool isFinal(CallState state)
{
    return state == CallState::ended || state == CallState::failed;
}

/// One line's connection settings. Carries no password.
class SipAccount
{
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString label READ _labelText CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList tags READ tags CONSTANT)
    Q_PROPERTY(QString domain READ domain CONSTANT)
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(QString transport READ _transportName CONSTANT)
    Q_PROPERTY(QString username READ username CONSTANT)
    Q_PROPERTY(QString authUsername READ _authUsernameText CONSTANT)
    Q_PROPERTY(QString displayName READ _displayNameText CONSTANT)
    Q_PROPERTY(QString wsUrl READ _wsUrlText CONSTANT)
    Q_PROPERTY(QStringList codecs READ codecs CONSTANT)
    Q_PROPERTY(QString aor READ aor CONSTANT)
public:
    struct Fields
    {
        QString id = QStringLiteral("default");
        std::optional<QString> label;
        QStringList tags;
        QString domain;
        int port = 5060;
        SipTransport transport = SipTransport::udp;
        QString username;
        std::optional<QString> authUsername;
        std::optional<QString> displayName;
        std::optional<QString> wsUrl;
        QStringList codecs{QStringLiteral("PCMU"), QStringLiteral("PCMA")};
        friend bool operator==(const Fields &, const Fields &) = default;
    };

    SipAccount() = default;
    explicit SipAccount(Fields fields) : _f(std::move(fields)) {}

    /// A copy with other tags; tags are the only field a copy can change.
    [[nodiscard]] SipAccount copyWith(QStringList tags) const;

    const QString &id() const { return _f.id; }
    const std::optional<QString> &label() const { return _f.label; }
    const QStringList &tags() const { return _f.tags; }
    const QString &domain() const { return _f.domain; }
    int port() const { return _f.port; }
    SipTransport transport() const { return _f.transport; }
    const QString &username() const { return _f.username; }
    const std::optional<QString> &authUsername() const { return _f.authUsername; }
    const std::optional<QString> &displayName() const { return _f.displayName; }
    const std::optional<QString> &wsUrl() const { return _f.wsUrl; }
    const QStringList &codecs() const { return _f.codecs; }

    /// Address of record: "sip:" + username + "@" + domain.
    [[nodiscard]] QString aor() const;
    /// The trimmed label when not blank, else username@domain.
    [[nodiscard]] QString title() const;
    /// What the user dialled as a SIP URI of this line.
    [[nodiscard]] QString targetUri(const QString &target) const;
    [[nodiscard]] QString toString() const;

    friend bool operator==(const SipAccount &a, const SipAccount &b) { return a._f == b._f; }

private:
    // What views read: absent texts as empty ones, enumerations by member name.
    QString _labelText() const { return _f.label.value_or(QString()); }
    QString _transportName() const { return memberName(_f.transport); }
    QString _authUsernameText() const { return _f.authUsername.value_or(QString()); }
    QString _displayNameText() const { return _f.displayName.value_or(QString()); }
    QString _wsUrlText() const { return _f.wsUrl.value_or(QString()); }

    Fields _f;
};

/// Immutable snapshot of one call as the engine reports it.
class SipCall
{
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString accountId READ accountId CONSTANT)
    Q_PROPERTY(QString direction READ _directionName CONSTANT)
    Q_PROPERTY(QString state READ _stateName CONSTANT)
    Q_PROPERTY(QString remoteUri READ remoteUri CONSTANT)
    Q_PROPERTY(QString remoteUser READ remoteUser CONSTANT)
    Q_PROPERTY(QString remoteDisplayName READ _remoteDisplayNameText CONSTANT)
    Q_PROPERTY(bool muted READ muted CONSTANT)
    Q_PROPERTY(bool live READ isLive CONSTANT)
    Q_PROPERTY(QDateTime startedAt READ startedAt CONSTANT)
    Q_PROPERTY(QDateTime connectedAt READ _connectedAtOrNull CONSTANT)
    Q_PROPERTY(QDateTime endedAt READ _endedAtOrNull CONSTANT)
    Q_PROPERTY(QString endReason READ _endReasonText CONSTANT)
public:
    using MonotonicTime = std::chrono::steady_clock::time_point;

    struct Fields
    {
        QString id;
        QString accountId;
        CallDirection direction = CallDirection::outgoing;
        CallState state = CallState::calling;
        QString remoteUri;
        std::optional<QString> remoteDisplayName;
        bool muted = false;
        QDateTime startedAt;
        std::optional<QDateTime> connectedAt;
        std::optional<QDateTime> endedAt;
        std::optional<QString> endReason;
        /// Monotonic twins of the timestamps; talk time uses them when both are known so that
        /// a wall-clock or daylight-saving change does not make it jump.
        std::optional<MonotonicTime> connectedMonotonic;
        std::optional<MonotonicTime> endedMonotonic;
        friend bool operator==(const Fields &, const Fields &) = default;
    };

    struct Changes
    {
        std::optional<CallState> state{};
        std::optional<bool> muted{};
        std::optional<QDateTime> connectedAt{};
        std::optional<QDateTime> endedAt{};
        std::optional<QString> endReason{};
        std::optional<MonotonicTime> connectedMonotonic{};
        std::optional<MonotonicTime> endedMonotonic{};
    };

    SipCall() = default;
    explicit SipCall(Fields fields) : _f(std::move(fields)) {}

    /// A copy in which each given value replaces its field; absent values keep the old one.
    [[nodiscard]] SipCall copyWith(const Changes &changes) const;

    const QString &id() const { return _f.id; }
    const QString &accountId() const { return _f.accountId; }
    CallDirection direction() const { return _f.direction; }
    CallState state() const { return _f.state; }
    const QString &remoteUri() const { return _f.remoteUri; }
    const std::optional<QString> &remoteDisplayName() const { return _f.remoteDisplayName; }
    bool muted() const { return _f.muted; }
    const QDateTime &startedAt() const { return _f.startedAt; }
    const std::optional<QDateTime> &connectedAt() const { return _f.connectedAt; }
    const std::optional<QDateTime> &endedAt() const { return _f.endedAt; }
    const std::optional<QString> &endReason() const { return _f.endReason; }
    const std::optional<MonotonicTime> &connectedMonotonic() const { return _f.connectedMonotonic; }
    const std::optional<MonotonicTime> &endedMonotonic() const { return _f.endedMonotonic; }

    /// The remote user part: `remoteUri` without "sip:"/"sips:", cut before the first "@".
    [[nodiscard]] QString remoteUser() const;
    /// Absent when never connected; else the time from connection to the end (or to now).
    [[nodiscard]] std::optional<std::chrono::milliseconds> talkTime() const;
    [[nodiscard]] bool isLive() const { return !isFinal(_f.state); }
    [[nodiscard]] QString toString() const;

    friend bool operator==(const SipCall &a, const SipCall &b) { return a._f == b._f; }

private:
    QString _directionName() const { return memberName(_f.direction); }
    QString _stateName() const { return memberName(_f.state); }
    QString _remoteDisplayNameText() const { return _f.remoteDisplayName.value_or(QString()); }
    QDateTime _connectedAtOrNull() const { return _f.connectedAt.value_or(QDateTime()); }
    QDateTime _endedAtOrNull() const { return _f.endedAt.value_or(QDateTime()); }
    QString _endReasonText() const { return _f.endReason.value_or(QString()); }

    Fields _f;
};

/// A line's registration status with an optional reason.
class RegistrationState
{
    Q_GADGET
    Q_PROPERTY(QString status READ _statusName CONSTANT)
    Q_PROPERTY(QString message READ _messageText CONSTANT)
    Q_PROPERTY(bool registered READ _isRegistered CONSTANT)
public:
    RegistrationState() = default;
    explicit RegistrationState(RegistrationStatus status, std::optional<QString> message = {})
        : _status(status), _message(std::move(message))
    {
    }

    static RegistrationState unregistered()
    {
        return RegistrationState(RegistrationStatus::unregistered);
    }
    static RegistrationState registering()
    {
        return RegistrationState(RegistrationStatus::registering);
    }
    static RegistrationState registered()
    {
        return RegistrationState(RegistrationStatus::registered);
    }

    RegistrationStatus status() const { return _status; }
    const std::optional<QString> &message() const { return _message; }
    [[nodiscard]] QString toString() const;

    bool operator==(const RegistrationState &other) const = default;

private:
    QString _statusName() const { return memberName(_status); }
    QString _messageText() const { return _message.value_or(QString()); }
    bool _isRegistered() const { return _status == RegistrationStatus::registered; }

    RegistrationStatus _status = RegistrationStatus::unregistered;
    std::optional<QString> _message;
};

/// The event that a line's registration changed.
class AccountRegistration
{
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString status READ _statusName CONSTANT)
    Q_PROPERTY(QString message READ _messageText CONSTANT)
    Q_PROPERTY(bool registered READ _isRegistered CONSTANT)
public:
    AccountRegistration() = default;
    AccountRegistration(QString id, RegistrationState state)
        : _id(std::move(id)), _state(std::move(state))
    {
    }
    const QString &id() const { return _id; }
    const RegistrationState &state() const { return _state; }
    [[nodiscard]] QString toString() const;

    friend bool operator==(const AccountRegistration &, const AccountRegistration &) = default;

private:
    QString _statusName() const { return memberName(_state.status()); }
    QString _messageText() const { return _state.message().value_or(QString()); }
    bool _isRegistered() const { return _state.status() == RegistrationStatus::registered; }

    QString _id;
    RegistrationState _state;
};

/// A sound device as the engine lists it.
class AudioDevice
{
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool canRecord READ canRecord CONSTANT)
    Q_PROPERTY(bool canPlay READ canPlay CONSTANT)
public:
    AudioDevice() = default;
    AudioDevice(QString id, QString name, bool canRecord, bool canPlay)
        : _id(std::move(id)), _name(std::move(name)), _canRecord(canRecord), _canPlay(canPlay)
    {
    }
    /// The native identifier, used to select the device.
    const QString &id() const { return _id; }
    const QString &name() const { return _name; }
    bool canRecord() const { return _canRecord; }
    bool canPlay() const { return _canPlay; }
    [[nodiscard]] QString toString() const;

    bool operator==(const AudioDevice &other) const = default;

private:
    QString _id;
    QString _name;
    bool _canRecord = false;
    bool _canPlay = false;
};

/// One line's device choice; an absent device means the system default.
struct AudioRoute
{
    std::optional<QString> input{};
    std::optional<QString> output{};
    std::optional<QString> ringer{};
    /// "builtin:" + a built-in ringtone file name, or the path of an audio file.
    std::optional<QString> ringtone{};

    [[nodiscard]] QString toString() const;
    bool operator==(const AudioRoute &other) const = default;
};

/// The lines whose incoming calls the engine answers itself, as they arrive: on its own thread
/// and before anyone is told, so that the answer does not wait for a busy window. With
/// `oneAtATime` a call is left ringing while another call of the engine is dialled, ringing
/// far away, connected or held.
struct AutoAnswerLines
{
    QSet<QString> lineIds{};
    bool oneAtATime = false;

    bool operator==(const AutoAnswerLines &other) const = default;
};

/// Whether a live call among `calls` other than `callId` is dialled, ringing far away,
/// connected or held: what keeps the automatic answers back while they act one at a time.
[[nodiscard]] bool anotherCallUnderWay(const QList<SipCall> &calls, const QString &callId);

/// The Spanish meaning of a SIP final status (`404` → "No encontrado"), or of its class for a
/// code without one of its own; nothing for a code that is no final status (below 300 or
/// above 699).
[[nodiscard]] std::optional<QString> sipStatusMeaning(int code);

/// An end or failure reason as a person reads it: one that begins with a SIP status code (the
/// engine's "<code> <server's words>") becomes the Spanish meaning with the code,
/// "No encontrado (404)"; any other reason stays as it is. The server's words are for the log.
[[nodiscard]] QString sipReasonForPeople(const QString &reason);

struct CallAudioSettings
{
    int jitterBufferMs = 120;
    bool echoCancellation = true;

    [[nodiscard]] QString toString() const;
    bool operator==(const CallAudioSettings &other) const = default;
};

size_t qHash(const CallAudioSettings &settings, size_t seed = 0) noexcept;

/// The engine's failure: a Spanish message for the user and, for a failed registration, the
/// SIP status that explains it.
class SipException : public std::exception
{
public:
    explicit SipException(QString message, std::optional<int> code = {});

    const QString &message() const { return _message; }
    const std::optional<int> &code() const { return _code; }
    [[nodiscard]] QString toString() const;
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    std::optional<int> _code;
    QByteArray _what;
};

/// The key under which a contact's ringtone is looked up for a number or SIP URI.
[[nodiscard]] QString ringtoneKey(const QString &uri);

} // namespace vintor

Q_DECLARE_METATYPE(vintor::SipCall)
Q_DECLARE_METATYPE(vintor::AccountRegistration)
