/*
 * Carries out call operations on a SIP engine and keeps the state that listeners read by folding
 * in the engine's registration and call events. The public operations run steps that may throw and
 * hand the outcome back as a Result, with exceptions turned into failures. They mostly leave the
 * state alone: a new or changed call appears there only when the engine reports it. Steps suspend
 * while the engine works, so the controller may be destroyed in between; they therefore hold a
 * guarded pointer and test it before touching members again.
 */
#include "features/call/data/sip_controller.h"

#include "core/detach.h"
#include "features/diagnostics/diagnostics.h"

#include "vintor_namespace.h"

namespace vintor {

namespace {

/// What an operation reports when the controller went away while it waited on the engine.
SipException closedError()
{
    return SipException(QStringLiteral("El motor SIP ya se cerró"));
}

} // namespace

SipController::SipController(SipEngine *engine, AutomatedTest isAutomated,
                             MuteDefaultsLookup muteDefaultsOf, QObject *parent)
    : QObject(parent), _engine(engine), _isAutomated(std::move(isAutomated)),
      _muteDefaultsOfLine(std::move(muteDefaultsOf))
{
    // Registrations the engine already has become the starting state; unregistered lines are left
    // out of it.
    SipState::Registrations registrations;
    const auto current = _engine->registrations();
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (it.value().status() != RegistrationStatus::unregistered)
            registrations.put(it.key(), it.value());
    }
    _state = SipState(std::move(registrations), {}, std::nullopt, {});
    // Subscribed after the initial state is stored, because both handlers build the next state
    // from _state.
    _regSub =
        QObject::connect(_engine->registrationChanges(), &RegistrationStream::registrationChanged,
                         this, &SipController::_onRegistration);
    _callSub = QObject::connect(_engine->callUpdates(), &CallUpdateStream::callUpdated, this,
                                &SipController::_onCall);
}

SipController::~SipController()
{
    dispose();
}

// May run before the destructor, which calls it again; disconnecting a second time does nothing.
// The flag also makes _publish drop what a step still waiting on the engine would bring.
void SipController::dispose()
{
    QObject::disconnect(_regSub);
    QObject::disconnect(_callSub);
    _disposed = true;
}

template <typename Op> auto SipController::_guard(Op operation)
{
    return runGuarded(std::move(operation), &SipController::_mapError);
}

// A SipException becomes a NetworkFailure with its numeric code, if it has one, as text. Anything
// else falls through the empty handler and becomes an UnknownFailure. Both carry the original
// exception along.
Failure SipController::_mapError(const std::exception_ptr &thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const SipException &e) {
        qCWarning(lcSip).noquote() << e.toString();
        std::optional<QString> code;
        if (e.code())
            code = QString::number(*e.code());
        return NetworkFailure(e.message(), std::move(code), thrown);
    } catch (...) {
    }
    const QString text = describeThrown(thrown);
    qCWarning(lcSip).noquote() << text;
    return UnknownFailure(text, std::nullopt, thrown);
}

// ---------------------------------------------------------------------------------------------
// Operations

QCoro::Task<Result<void>> SipController::connect(SipAccount account, QString password)
{
    return _guard([this, account = std::move(account), password = std::move(password)] {
        // Remembered before the engine is asked, so that log lines about this registration can
        // show user and domain, and _linked can compare the line. disconnect keeps the entry.
        _knownLines.insert(account.id(), account);
        // One arg() for all three: a "%n" inside the user name must not take the port.
        qCInfo(lcSip).noquote() << QStringLiteral("Registrando %1 (%2, puerto %3)")
                                       .arg(_lineName(account.id()),
                                            memberName(account.transport()),
                                            QString::number(account.port()));
        return _engine->registerAccount(account, password);
    });
}

QCoro::Task<Result<void>> SipController::disconnect(QString lineId)
{
    return _guard([this, lineId = std::move(lineId)] { return _engine->unregister(lineId); });
}

void SipController::reportNotRegistered(const SipAccount &account, const QString &reason)
{
    // A line that is registered by now is not overwritten by a failure report.
    if (_disposed || _state.isRegistered(account.id()))
        return;
    // Named from the account itself: for a line that never went through connect, _lineName would
    // give only the bare id.
    qCWarning(lcSip).noquote() << QStringLiteral("No se registró %1: %2")
                                      .arg(account.username() + QLatin1Char('@') + account.domain(),
                                           reason);
    _publish(std::move(_state).withRegistration(
                 account.id(), RegistrationState(RegistrationStatus::failed, reason)),
             TouchedKeys::of(account.id()));
}

QCoro::Task<Result<SipCall>> SipController::call(QString target, QString lineId)
{
    // The line stays "dialling" from here until its call is folded into the state: the engine
    // reports the new call only on a later turn, and a second dial in between would otherwise
    // start a second call on the line.
    if (_state.isDialingOn(lineId) || _pendingDials.contains(lineId))
        co_return Result<SipCall>::err(
            _mapError(std::make_exception_ptr(SipException(alreadyDialingMessage))));
    // The entry's callId stays empty until the engine returns one; meanwhile _onCall collects the
    // ids reported for this line in seen.
    _pendingDials.insert(lineId, PendingDial{});
    QPointer<SipController> self(this);
    SipEngine *engine = _engine;
    std::optional<SipCall> placed;
    std::exception_ptr thrown;
    // Every awaited task is a named local and no co_await sits inside a braced initialiser:
    // GCC 12 destroys what such an initialiser holds twice.
    try {
        // A failed hold throws here, so the engine is never asked for the call and the line is
        // freed below.
        auto holding = _holdActive();
        co_await holding;
        if (!self)
            throw closedError();
        auto calling = engine->call(target, lineId);
        SipCall call = co_await calling;
        placed = std::move(call);
        // The engine has placed the call by now, so a vanished controller yields success here, not
        // closedError.
        if (!self)
            co_return Result<SipCall>::ok(*placed);
        // The call's first update may come before or after this reply. If call c7 was already
        // folded, seen holds c7 and the line is freed now; otherwise c7 is noted and _onCall frees
        // the line when its update arrives.
        const auto pending = _pendingDials.find(lineId);
        if (pending != _pendingDials.end()) {
            if (pending->seen.contains(placed->id()))
                _pendingDials.erase(pending);
            else
                pending->callId = placed->id();
        }
        // The starting mutes need the call's id, so they can only follow the dial. The mic goes
        // straight to the engine, while the speaker step also updates the set kept in the state.
        const StartMuting defaults = _muteDefaultsOf(lineId, CallDirection::outgoing);
        if (defaults.mic) {
            auto muting = engine->setMute(placed->id(), true);
            co_await muting;
            if (!self)
                co_return Result<SipCall>::ok(*placed);
        }
        if (defaults.speaker) {
            auto silencing = _setSpeakerMuted(placed->id(), true);
            co_await silencing;
        }
        co_return Result<SipCall>::ok(*placed);
    } catch (...) {
        thrown = std::current_exception();
    }
    // A dial that failed before the engine placed its call leaves the line free again.
    if (!placed && self)
        _pendingDials.remove(lineId);
    co_return Result<SipCall>::err(_mapError(thrown));
}

QCoro::Task<Result<void>> SipController::answer(QString callId)
{
    return _guard([this, callId = std::move(callId)] { return _answer(callId); });
}

QCoro::Task<Result<void>> SipController::hangup(QString callId)
{
    return _guard([this, callId = std::move(callId)] { return _engine->hangup(callId, false); });
}

QCoro::Task<Result<void>> SipController::toggleHold(SipCall call)
{
    return _guard([this, call = std::move(call)] {
        // Leaving hold goes through _resume, which first holds other connected calls; in any other
        // state the engine is asked to hold this one.
        if (call.state() == CallState::held)
            return _resume(call.id());
        return _engine->setHold(call.id(), true);
    });
}

QCoro::Task<Result<void>> SipController::resume(QString callId)
{
    return _guard([this, callId = std::move(callId)] { return _resume(callId); });
}

QCoro::Task<Result<void>> SipController::toggleMute(SipCall call)
{
    return _guard([this, call = std::move(call)] {
        // Noted before the request, so that _answer does not lay the line's starting mute over a
        // choice made while the call rang. The new value is the opposite of the snapshot passed
        // in, not of the current state.
        _touched(call.id(), Control::mic);
        return _engine->setMute(call.id(), !call.muted());
    });
}

QCoro::Task<Result<void>> SipController::toggleSpeaker(QString callId)
{
    return _guard([this, callId = std::move(callId)] {
        _touched(callId, Control::speaker);
        return _setSpeakerMuted(callId, !_state.isSpeakerMuted(callId));
    });
}

QCoro::Task<Result<void>> SipController::sendDtmf(QString callId, QString digits)
{
    return _guard([this, callId = std::move(callId), digits = std::move(digits)] {
        return _engine->sendDtmf(callId, digits);
    });
}

QCoro::Task<Result<void>> SipController::blindTransfer(QString callId, QString target)
{
    return _guard([this, callId = std::move(callId), target = std::move(target)] {
        return _engine->blindTransfer(callId, target);
    });
}

QCoro::Task<Result<void>> SipController::takeOver(QString callId)
{
    return _guard([this, callId = std::move(callId)] { return _takeOver(callId); });
}

// ---------------------------------------------------------------------------------------------
// Steps

QCoro::Task<> SipController::_answer(QString callId)
{
    QPointer<SipController> self(this);
    SipEngine *engine = _engine;
    auto holdActiveTask = _holdActive(callId);
    co_await holdActiveTask;
    if (!self)
        throw closedError();
    // Looked up after the wait, since the call may have ended meanwhile; then no defaults apply.
    // The pointer is not used past the next wait, because a fold replaces the state it points
    // into.
    if (const SipCall *ringing = _state.calls().find(callId)) {
        const StartMuting defaults = _muteDefaultsOf(ringing->accountId(), CallDirection::incoming);
        if (defaults.mic && !_touchedControls.contains({callId, Control::mic})) {
            auto setMuteTask = engine->setMute(callId, true);
            co_await setMuteTask;
            if (!self)
                throw closedError();
        }
        // Tested only now, so a speaker toggle made during the wait for the mic still counts.
        if (defaults.speaker && !_touchedControls.contains({callId, Control::speaker})) {
            auto setSpeakerMutedTask = _setSpeakerMuted(callId, true);
            co_await setSpeakerMutedTask;
            if (!self)
                throw closedError();
        }
    }
    auto answerTask = engine->answer(callId);
    co_await answerTask;
}

// Holds the other calls first, so a hold that fails means this one is not resumed.
QCoro::Task<> SipController::_resume(QString callId)
{
    QPointer<SipController> self(this);
    SipEngine *engine = _engine;
    auto holdActiveTask = _holdActive(callId);
    co_await holdActiveTask;
    if (!self)
        throw closedError();
    auto setHoldTask = engine->setHold(callId, false);
    co_await setHoldTask;
}

// Clears both mutes without looking at their present values. The speaker goes through
// _setSpeakerMuted so that the state's set loses the call too. A hold that fails ends the step
// with the mutes untouched.
QCoro::Task<> SipController::_takeOver(QString callId)
{
    QPointer<SipController> self(this);
    SipEngine *engine = _engine;
    auto holdActiveTask = _holdActive(callId);
    co_await holdActiveTask;
    if (!self)
        throw closedError();
    auto setMuteTask = engine->setMute(callId, false);
    co_await setMuteTask;
    if (!self)
        throw closedError();
    auto setSpeakerMutedTask = _setSpeakerMuted(callId, false);
    co_await setSpeakerMutedTask;
}

// Holds connected calls one after another, passing over the excepted call, its linked other end
// and automated calls. Without an exception, as when dialling, linked calls are held as well. The
// first failure throws and leaves the rest as they were.
QCoro::Task<> SipController::_holdActive(std::optional<QString> except)
{
    QPointer<SipController> self(this);
    SipEngine *engine = _engine;
    const std::optional<SipCall> kept = except ? _state.calls().value(*except) : std::nullopt;
    // The ids are collected before the first wait, because updates folded during it replace the
    // calls being walked.
    QStringList toHold;
    for (const auto &[id, call] : _state.calls()) {
        if ((except && id == *except) || call.state() != CallState::connected)
            continue;
        if (_automated(id))
            continue;
        // Both argument orders are tried, since the kept call may be either end of the pair.
        if (kept && (_linked(call, *kept) || _linked(*kept, call)))
            continue;
        toHold.append(id);
    }
    for (const QString &id : toHold) {
        auto setHoldTask = engine->setHold(id, true);
        co_await setHoldTask;
        if (!self)
            throw closedError();
    }
}

// The engine goes first: if it throws, the set stays as it was. A vanished controller ends the
// step quietly, because the engine's part is already done.
QCoro::Task<> SipController::_setSpeakerMuted(QString callId, bool muted)
{
    QPointer<SipController> self(this);
    auto setSpeakerMutedTask = _engine->setSpeakerMuted(callId, muted);
    co_await setSpeakerMutedTask;
    // Read after the engine's answer so that call updates folded meanwhile are kept.
    if (!self)
        co_return;
    QSet<QString> next = _state.speakerMuted();
    if (muted)
        next.insert(callId);
    else
        next.remove(callId);
    // An equal set is not published, which spares listeners a signal; a changed one names no
    // touched line.
    if (next != _state.speakerMuted())
        _publish(_state.copyWith({.speakerMuted = std::move(next)}), TouchedKeys::none());
}

// Records a toggle only while the call is ringing in, the time in which it could clash with the
// starting mutes of _answer. _onCall drops the records when the call ends.
void SipController::_touched(const QString &callId, Control control)
{
    const SipCall *call = _state.calls().find(callId);
    if (call && call->state() == CallState::incoming)
        _touchedControls.insert({callId, control});
}

bool SipController::_linked(const SipCall &incoming, const SipCall &outgoing) const
{
    if (incoming.direction() != CallDirection::incoming ||
        outgoing.direction() != CallDirection::outgoing)
        return false;
    const auto in = _knownLines.constFind(incoming.accountId());
    const auto out = _knownLines.constFind(outgoing.accountId());
    if (in == _knownLines.cend() || out == _knownLines.cend())
        return false;
    return in->domain() == out->domain() && incoming.remoteUser() == out->username();
}

// Without a test function, no call counts as automated.
bool SipController::_automated(const QString &callId) const
{
    return _isAutomated && _isAutomated(callId);
}

// Without a lookup, the line gets a default-constructed StartMuting.
SipController::StartMuting SipController::_muteDefaultsOf(const QString &lineId,
                                                          CallDirection direction) const
{
    return _muteDefaultsOfLine ? _muteDefaultsOfLine(lineId, direction) : StartMuting();
}

QString SipController::_lineName(const QString &lineId) const
{
    const auto it = _knownLines.constFind(lineId);
    if (it == _knownLines.cend())
        return lineId;
    return it->username() + QLatin1Char('@') + it->domain();
}

// ---------------------------------------------------------------------------------------------
// Folding the engine's events

void SipController::_onCall(const SipCall &call)
{
    if (_disposed)
        return;
    // Copied before the fold, so that the code below can tell a new call or a change of state from
    // a repeated update. Repeats are folded but not logged.
    const std::optional<SipCall> previous = _state.calls().value(call.id());
    if (!previous || previous->state() != call.state()) {
        QString text =
            QStringLiteral("Llamada %1 %2 por %3 %4 %5: %6")
                .arg(call.id(), memberName(call.direction()), _lineName(call.accountId()),
                     call.direction() == CallDirection::incoming ? QStringLiteral("de")
                                                                 : QStringLiteral("a"),
                     remoteTextForLog(call.remoteUser()), memberName(call.state()));
        if (call.endReason())
            text += QStringLiteral(" (") + remoteTextForLog(*call.endReason()) + QLatin1Char(')');
        qCInfo(lcSip).noquote() << text;
    }

    // Only the step into connected counts, a return from hold included. With A connected and B
    // turning connected, A is put on hold, unless either is automated or the two are linked. The
    // loop still sees the calls as they were before this update.
    if (call.state() == CallState::connected &&
        (!previous || previous->state() != CallState::connected) && !_automated(call.id())) {
        for (const auto &[id, other] : _state.calls()) {
            if (id == call.id() || other.state() != CallState::connected || _automated(id) ||
                _linked(other, call) || _linked(call, other))
                continue;
            // Not awaited: the fold must finish now; a failure only leaves its log line.
            detach(_guard([engine = _engine, id] { return engine->setHold(id, true); }),
                   QStringLiteral("Espera de la llamada ") + id);
        }
    }

    // Frees the line once the dialled call shows up. Until the engine has returned an id, nothing
    // tells whether this is that call, so its id is kept for call() to check.
    const auto pending = _pendingDials.find(call.accountId());
    if (pending != _pendingDials.end()) {
        if (pending->callId == call.id())
            _pendingDials.erase(pending);
        else if (!pending->callId)
            pending->seen.insert(call.id());
    }

    // If the update carries another account than before, both lines are marked as touched.
    TouchedKeys lines = TouchedKeys::of(call.accountId());
    if (previous)
        lines.add(previous->accountId());
    SipState::Calls calls = _state.calls();
    // An ended call leaves the calls, the touched controls and the speaker set together and stays
    // on only as lastEnded. One publish carries this, so listeners do not see a muted speaker for
    // a call that is gone.
    if (isFinal(call.state())) {
        calls.remove(call.id());
        _touchedControls.remove({call.id(), Control::mic});
        _touchedControls.remove({call.id(), Control::speaker});
        QSet<QString> speakerMuted = _state.speakerMuted();
        speakerMuted.remove(call.id());
        _publish(_state.copyWith({.calls = std::move(calls),
                                  .lastEnded = call,
                                  .speakerMuted = std::move(speakerMuted)}),
                 std::move(lines));
    } else {
        calls.put(call.id(), call);
        _publish(_state.copyWith({.calls = std::move(calls)}), std::move(lines));
    }
}

void SipController::_onRegistration(const AccountRegistration &event)
{
    // Has to come before _state is moved from below; the same test in _publish would be too late
    // to keep the old state.
    if (_disposed)
        return;
    const RegistrationState &state = event.state();
    QString text =
        QStringLiteral("Registro %1: %2").arg(_lineName(event.id()), memberName(state.status()));
    if (state.message())
        text += QStringLiteral(" (") + remoteTextForLog(*state.message()) + QLatin1Char(')');
    qCInfo(lcSip).noquote() << text;

    _publish(std::move(_state).withRegistration(event.id(), state), TouchedKeys::of(event.id()));
}

// Stores the state, the touched lines and the generation before signalling, so that a slot reading
// them finds values that belong together. After dispose the new state is dropped without a signal,
// which covers steps that finish late.
void SipController::_publish(SipState next, TouchedKeys lines)
{
    if (_disposed)
        return;
    _state = std::move(next);
    _touchedLines = std::move(lines);
    ++_generation;
    Q_EMIT stateChanged();
}

// ---------------------------------------------------------------------------------------------

} // namespace vintor
