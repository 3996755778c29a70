#pragma once

#include "core/result.h"
#include "features/call/domain/sip_state.h"
#include "sip_engine.h"
#include "touched_keys.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

#include "vintor_namespace.h"

namespace vintor {

/// The application's only way to act on SIP and its one source of truth about lines and calls.
/// Folds the engine's registration and call events into `SipState` and offers every user action
/// on lines and calls as an operation that never throws: each returns a `Result` whose failure
/// is a `NetworkFailure` for an engine error (code = the engine's numeric code) and an
/// `UnknownFailure` otherwise; each failure is logged under "Error".
///
/// Around the engine it keeps the program's calling rules: one dial at a time per line, the
/// other calls put on hold when the user talks on one (sparing automated calls and the other
/// leg of a call between two of the user's own lines), the line's mute defaults on placed and
/// answered calls, and a "SIP" log line for every registration attempt, registration change and
/// call state change.
///
/// `connect` and `disconnect` hide QObject's members of the same names inside this class; use
/// `QObject::connect` for signals.
class SipController : public QObject
{
    Q_OBJECT
public:
    /// True for a call driven by automation.
    using AutomatedTest = std::function<bool(const QString &callId)>;
    /// Whether a line's calls of one direction start with the microphone or the speaker muted.
    struct StartMuting
    {
        bool mic = false;
        bool speaker = false;
        friend bool operator==(const StartMuting &, const StartMuting &) = default;
    };
    /// The line's mute defaults for calls of that direction; none muted when it has none.
    using MuteDefaultsLookup =
        std::function<StartMuting(const QString &lineId, CallDirection direction)>;

    /// The engine must outlive the controller.
    SipController(SipEngine *engine, AutomatedTest isAutomated, MuteDefaultsLookup muteDefaultsOf,
                  QObject *parent = nullptr);
    ~SipController() override;

    [[nodiscard]] const SipState &state() const { return _state; }
    /// The lines whose registration or calls the last replacement of the state changed, for
    /// holders that follow the lines one by one.
    [[nodiscard]] const TouchedKeys &touchedLines() const { return _touchedLines; }
    /// How many times the state was replaced: a holder that keeps something of the state
    /// follows it with `touchedLines` while this grows by one between two looks of its own.
    [[nodiscard]] quint64 generation() const { return _generation; }
    [[nodiscard]] SipEngine *engine() const { return _engine; }
    /// The account last passed to `connect` for each line in this run.
    [[nodiscard]] const QHash<QString, SipAccount> &knownLines() const { return _knownLines; }

    /// Remembers the account and registers it (again).
    QCoro::Task<Result<void>> connect(SipAccount account, QString password);
    /// Unregisters the line; it stays among the known lines.
    QCoro::Task<Result<void>> disconnect(QString lineId);
    /// Shows the line as failed with `reason` when it could not even be asked to register (its
    /// password could not be read), and logs why under "Error". A registered line is left as
    /// it is.
    void reportNotRegistered(const SipAccount &account, const QString &reason);
    /// Dials `target` (as typed) from the line. Refused while the line is already dialling;
    /// holds the other connected calls that are not automated, then applies the line's
    /// outgoing mute defaults to the new call.
    QCoro::Task<Result<SipCall>> call(QString target, QString lineId);
    /// Holds the other connected calls (not automated, not the linked leg), applies the line's
    /// incoming mute defaults the user did not change while it rang, then answers.
    QCoro::Task<Result<void>> answer(QString callId);
    QCoro::Task<Result<void>> hangup(QString callId);
    /// Resumes a held call (holding the others), else puts the call on hold.
    QCoro::Task<Result<void>> toggleHold(SipCall call);
    /// Holds the other calls, then resumes this one.
    QCoro::Task<Result<void>> resume(QString callId);
    /// Flips the microphone from the snapshot's `muted`.
    QCoro::Task<Result<void>> toggleMute(SipCall call);
    /// Flips the call's speaker.
    QCoro::Task<Result<void>> toggleSpeaker(QString callId);
    QCoro::Task<Result<void>> sendDtmf(QString callId, QString digits);
    QCoro::Task<Result<void>> blindTransfer(QString callId, QString target);
    /// Makes a silently answered call the user's own: holds the others, unmutes the
    /// microphone and the speaker.
    QCoro::Task<Result<void>> takeOver(QString callId);

    /// Stops following the engine; the state no longer changes.
    void dispose();

    /// The refusal of a second dial on a line that is already calling.
    static inline const QString alreadyDialingMessage = QStringLiteral(
        "Esta línea ya está llamando: esperá a que atiendan, cortala o usá otra línea");

Q_SIGNALS:
    /// The state was replaced.
    void stateChanged();

private:
    enum class Control { mic, speaker };
    using Touch = std::pair<QString, Control>;
    friend size_t qHash(const Touch &touch, size_t seed) noexcept
    {
        return qHashMulti(seed, touch.first, int(touch.second));
    }

    /// A dial between its check and the moment its call is folded into the state.
    struct PendingDial
    {
        std::optional<QString> callId;
        /// Calls of the line folded while the engine had not answered yet.
        QSet<QString> seen;
    };

    template <typename Op> auto _guard(Op operation);
    static Failure _mapError(const std::exception_ptr &thrown);

    QCoro::Task<> _answer(QString callId);
    QCoro::Task<> _resume(QString callId);
    QCoro::Task<> _takeOver(QString callId);
    QCoro::Task<> _holdActive(std::optional<QString> except = std::nullopt);
    QCoro::Task<> _setSpeakerMuted(QString callId, bool muted);
    void _touched(const QString &callId, Control control);
    [[nodiscard]] bool _linked(const SipCall &incoming, const SipCall &outgoing) const;
    [[nodiscard]] bool _automated(const QString &callId) const;
    [[nodiscard]] StartMuting _muteDefaultsOf(const QString &lineId, CallDirection direction) const;
    [[nodiscard]] QString _lineName(const QString &lineId) const;

    void _onCall(const SipCall &call);
    void _onRegistration(const AccountRegistration &event);
    void _publish(SipState next, TouchedKeys lines);

    SipEngine *_engine;
    AutomatedTest _isAutomated;
    MuteDefaultsLookup _muteDefaultsOfLine;
    SipState _state;
    TouchedKeys _touchedLines = TouchedKeys::all();
    quint64 _generation = 0;
    QHash<QString, SipAccount> _knownLines;
    QSet<Touch> _touchedControls;
    QHash<QString, PendingDial> _pendingDials;
    QMetaObject::Connection _regSub;
    QMetaObject::Connection _callSub;
    bool _disposed = false;
};

} // namespace vintor
