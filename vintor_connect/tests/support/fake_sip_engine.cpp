/*
 * Stands in for a SIP engine with its calls and lines held in memory, so that tests can drive both
 * by hand and read back what was asked of the engine. An operation such as `registerAccount` or
 * `hangup` first awaits `_step`, which logs it, applies the set latency and throws a queued
 * failure; only then does it check and change state. Call changes go through `emitCall` and line
 * changes through `_setRegistration`, which store the new state before sending it on the event
 * streams. Test-side methods such as `ringIncoming` and `setCallState` act at once, without log or
 * latency. `dispose` ends the lines' calls, drops the lines and closes both streams.
 */
#include "fake_sip_engine.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

using namespace vintor;

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

namespace {

SipException noSuchCall(const QString &callId)
{
    return SipException(QStringLiteral("No existe la llamada ") + callId);
}

// Thrown when the engine was disposed or destroyed, also when that happened while an operation was
// still waiting in `_step`.
SipException closedEngine()
{
    return SipException(QStringLiteral("El motor SIP ya se cerró"));
}

// Spells a switch for the log, so that holding call c1 is logged as "setHold c1 true".
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

FakeSipEngine::FakeSipEngine(QObject *parent)
    : SipEngine(parent), _registrationEvents(new RegistrationStream(this)),
      _callEvents(new CallUpdateStream(this))
{
}

FakeSipEngine::~FakeSipEngine() = default;

QMap<QString, RegistrationState> FakeSipEngine::registrations() const
{
    // The states are kept as a list of pairs in the order the lines came up; the map given here is
    // sorted by line id instead.
    QMap<QString, RegistrationState> copy;
    for (const auto &[id, state] : _states)
        copy.insert(id, state);
    return copy;
}

QList<SipCall> FakeSipEngine::activeCalls() const
{
    return _calls;
}

QStringList FakeSipEngine::operationsNamed(const QString &name) const
{
    QStringList result;
    for (const QString &op : _operations) {
        // The space after the name keeps longer words out: "setMute c1" finds "setMute c1 true"
        // but not "setMute c10 true". Equality covers operations logged without arguments.
        if (op == name || op.startsWith(name + QLatin1Char(' ')))
            result.append(op);
    }
    return result;
}

std::optional<SipCall> FakeSipEngine::callById(const QString &callId) const
{
    for (const SipCall &call : _calls) {
        if (call.id() == callId)
            return call;
    }
    return std::nullopt;
}

// Makes the next registration of this line end in the failed state. It serves once, and a second
// error set before then replaces the first. Unlike a failure queued with `failNext` for
// "register", which strikes in `_step` before any state changes, this one lets the line pass
// through registering first.
void FakeSipEngine::failRegistrationOf(const QString &lineId, SipException error)
{
    _registrationFailures.insert(lineId, std::move(error));
}

void FakeSipEngine::failNext(const QString &name, SipException error)
{
    failNextWith(name, std::make_exception_ptr(std::move(error)));
}

// Failures queue up per operation name, and each run of that operation that reaches the end of
// `_step` takes one, oldest first. An exception pointer lets a test throw other types than
// `SipException`.
void FakeSipEngine::failNextWith(const QString &name, std::exception_ptr error)
{
    _failures[name].append(std::move(error));
}

void FakeSipEngine::releaseCalls()
{
    // The gate opens before the signal goes out, so a call placed by code that the signal wakes
    // passes straight through instead of waiting for a second release.
    _callsGated = false;
    Q_EMIT callsReleased();
}

// The common start of the operations. A QCoro task runs as soon as it is called, so the log line
// is written before the first wait, and an operation that later fails or is refused is still in
// the log.
QCoro::Task<> FakeSipEngine::_step(const char *operation, QStringList args)
{
    const QString name = QString::fromLatin1(operation);
    QStringList parts{name};
    parts.append(args);
    _operations.append(parts.join(QLatin1Char(' ')));
    if (_latency.count() > 0) {
        // The engine may be destroyed during the sleep. The guarded pointer lives in the
        // coroutine's own frame, so it can be asked before any member is touched; throwing here
        // also keeps the awaiting operation from going on with a dead engine.
        QPointer<FakeSipEngine> self(this);
        auto sleepForTask = QCoro::sleepFor(_latency);
        co_await sleepForTask;
        if (!self)
            throw closedEngine();
    }
    // Only "call" is held by the gate; other operations go on while calls wait for `releaseCalls`.
    if (_callsGated && name == QLatin1String("call")) {
        QPointer<FakeSipEngine> self(this);
        auto released = qCoro(this, &FakeSipEngine::callsReleased);
        co_await released;
        if (!self)
            throw closedEngine();
    }
    // Looked up after the waits, so a failure queued while the operation was sleeping or gated
    // still hits it.
    auto it = _failures.find(name);
    if (it != _failures.end() && !it->isEmpty()) {
        std::rethrow_exception(it->takeFirst());
    }
}

// Gives a copy of a call still in the list. An ended call has been dropped by `_track`, so it
// fails here like an id that was not given out.
SipCall FakeSipEngine::_heldCall(const QString &callId) const
{
    const auto call = callById(callId);
    if (!call)
        throw noSuchCall(callId);
    return *call;
}

void FakeSipEngine::_setRegistration(const QString &lineId, const RegistrationState &state)
{
    auto it = std::find_if(_states.begin(), _states.end(),
                           [&](const auto &pair) { return pair.first == lineId; });
    // A copy, taken before the list changes: the erase below would leave the iterator's value
    // invalid, and the comparison at the end needs the old state.
    const RegistrationState current =
        it == _states.end() ? RegistrationState::unregistered() : it->second;
    // A line that is unregistered has no entry at all, so absence from the list and the
    // unregistered state mean the same.
    if (state.status() == RegistrationStatus::unregistered) {
        if (it != _states.end())
            _states.erase(it);
    } else if (it == _states.end()) {
        _states.emplace_back(lineId, state);
    } else {
        it->second = state;
    }
    // Listeners hear of real changes only: unregistering a line without an entry sends nothing.
    // The list is already updated here, so a listener that asks `registrations` sees the new
    // state.
    if (!(current == state))
        _registrationEvents->add(AccountRegistration(lineId, state));
}

// Sets the state alone and records no account, so `call` still refuses a line that got its
// registered state only from here.
void FakeSipEngine::emitRegistration(const QString &lineId, RegistrationState state)
{
    _setRegistration(lineId, state);
}

// Keeps the list to live calls: a finished one is removed, a new one goes to the end, and a known
// one is replaced in its place so the order holds. It may erase from `_calls`, so loops that end
// calls must walk a copy.
void FakeSipEngine::_track(const SipCall &call)
{
    auto it = std::find_if(_calls.begin(), _calls.end(),
                           [&](const SipCall &c) { return c.id() == call.id(); });
    if (!call.isLive()) {
        if (it != _calls.end())
            _calls.erase(it);
    } else if (it == _calls.end()) {
        _calls.append(call);
    } else {
        *it = call;
    }
}

// The way each call update reaches listeners. The list is brought up to date first, so
// `activeCalls` agrees with the update being delivered, and an ended call loses its speaker mute
// along with its entry.
void FakeSipEngine::emitCall(const SipCall &call)
{
    _track(call);
    if (!call.isLive())
        _speakerMuted.remove(call.id());
    _callEvents->add(call);
}

QString FakeSipEngine::_newCallId()
{
    // Incoming and outgoing calls share one counter, so an id is not used again after its call
    // ends.
    return QStringLiteral("c%1").arg(_nextCall++);
}

// Rings at once, whatever the line's registration state. The returned call is a snapshot; later
// states are read through `callById` or the call events.
SipCall FakeSipEngine::ringIncoming(const QString &lineId, const QString &remoteUri,
                                    std::optional<QString> displayName)
{
    SipCall::Fields f;
    f.id = _newCallId();
    f.accountId = lineId;
    f.direction = CallDirection::incoming;
    f.state = CallState::incoming;
    f.remoteUri = remoteUri;
    f.remoteDisplayName = std::move(displayName);
    f.startedAt = QDateTime::currentDateTime();
    const SipCall call(std::move(f));
    emitCall(call);
    return call;
}

// Moves a call to any state without checking that the step makes sense, and throws when the call
// is no longer in the list. The reason is used only for a final state.
SipCall FakeSipEngine::setCallState(const QString &callId, CallState state,
                                    std::optional<QString> endReason)
{
    const SipCall current = _heldCall(callId);
    SipCall::Changes changes;
    changes.state = state;
    // Stamped on the first connection only. A call going connected, held, connected keeps its
    // first time, so its duration counts from when it was answered.
    if (state == CallState::connected && !current.connectedAt()) {
        changes.connectedAt = QDateTime::currentDateTime();
        // The steady clock stands beside the wall clock because it does not jump when the system
        // time is changed.
        changes.connectedMonotonic = std::chrono::steady_clock::now();
    }
    if (isFinal(state)) {
        changes.endedAt = QDateTime::currentDateTime();
        changes.endedMonotonic = std::chrono::steady_clock::now();
        changes.endReason = std::move(endReason);
    }
    const SipCall next = current.copyWith(changes);
    emitCall(next);
    return next;
}

// ---------------------------------------------------------------------------------------------

QCoro::Task<> FakeSipEngine::registerAccount(SipAccount account, QString password)
{
    const QString lineId = account.id();
    const char *const operation = "register";
    const QStringList stepArgs{lineId};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    // `dispose` may have run during the latency; without this check the line would come back on an
    // engine whose streams are closed.
    if (_disposed)
        throw closedEngine();
    // Stored before the states go out, so a listener that reacts to the registered state by
    // calling finds the account that `call` needs.
    _accounts.insert(lineId, account);
    _passwords.insert(lineId, password);
    _setRegistration(lineId, RegistrationState::registering());
    const auto failure = _registrationFailures.constFind(lineId);
    if (failure != _registrationFailures.cend()) {
        // Copied out before the entry is removed, as the removal ends the iterator's value. With
        // the entry gone, a retry of the same line succeeds.
        const SipException error = *failure;
        _registrationFailures.remove(lineId);
        _setRegistration(lineId, RegistrationState(RegistrationStatus::failed, error.message()));
        throw error;
    }
    _setRegistration(lineId, RegistrationState::registered());
}

QCoro::Task<> FakeSipEngine::unregister(QString lineId)
{
    const char *const operation = "unregister";
    const QStringList stepArgs{lineId};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    // A copy, because ending a call removes it from `_calls` during the loop. The calls end before
    // the line does, so listeners see the ends while the line still has its state.
    const QList<SipCall> calls = _calls;
    for (const SipCall &call : calls) {
        if (call.accountId() == lineId)
            setCallState(call.id(), CallState::ended, QStringLiteral("Cuenta desregistrada"));
    }
    _setRegistration(lineId, RegistrationState::unregistered());
    _accounts.remove(lineId);
}

QCoro::Task<SipCall> FakeSipEngine::call(QString target, QString lineId)
{
    QPointer<FakeSipEngine> self(this);
    const char *const operation = "call";
    const QStringList stepArgs{target, lineId};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    if (_disposed)
        throw closedEngine();
    const auto state = registrations().value(lineId);
    // Both are checked because `emitRegistration` can mark a line registered with no account
    // behind it, and the account builds the remote URI below.
    if (state.status() != RegistrationStatus::registered || !_accounts.contains(lineId))
        throw SipException(QStringLiteral("La cuenta no está registrada"));
    if (target.trimmed().isEmpty())
        throw SipException(QStringLiteral("Número vacío"));
    SipCall::Fields f;
    f.id = _newCallId();
    f.accountId = lineId;
    f.direction = CallDirection::outgoing;
    // The call stays in this state until the test moves it on with `setCallState`.
    f.state = CallState::calling;
    f.remoteUri = _accounts.value(lineId).targetUri(target);
    f.startedAt = QDateTime::currentDateTime();
    const SipCall call(std::move(f));
    emitCall(call);
    co_return call;
}

// The recording path goes into the log and nowhere else: no file is written.
QCoro::Task<> FakeSipEngine::answer(QString callId, std::optional<QString> recordTo)
{
    QStringList args{callId};
    if (recordTo)
        args.append(*recordTo);
    const char *const operation = "answer";
    const QStringList stepArgs = args;
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    const SipCall call = _heldCall(callId);
    if (call.state() != CallState::incoming)
        throw SipException(
            QStringLiteral("La llamada no está sonando (%1)").arg(memberName(call.state())));
    setCallState(callId, CallState::connected);
}

// `silent` shows only in the log, as in "hangup c3 silent". The end reason depends on the state
// before: an incoming call still ringing ends as "603 Decline", others as "Colgada".
QCoro::Task<> FakeSipEngine::hangup(QString callId, bool silent)
{
    QStringList args{callId};
    if (silent)
        args.append(QStringLiteral("silent"));
    const char *const operation = "hangup";
    const QStringList stepArgs = args;
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    const SipCall call = _heldCall(callId);
    setCallState(callId, CallState::ended,
                 call.state() == CallState::incoming ? QStringLiteral("603 Decline")
                                                     : QStringLiteral("Colgada"));
}

QCoro::Task<> FakeSipEngine::setHold(QString callId, bool hold)
{
    const char *const operation = "setHold";
    const QStringList stepArgs{callId, flag(hold)};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    const SipCall call = _heldCall(callId);
    // The connection time survives a hold, so this refuses calls that were not answered yet and
    // lets a held one be resumed.
    if (!call.connectedAt())
        throw SipException(QStringLiteral("Solo se puede poner en espera una llamada atendida"));
    // Asking for the state the call already has sends no update.
    if (hold && call.state() != CallState::held)
        setCallState(callId, CallState::held);
    else if (!hold && call.state() == CallState::held)
        setCallState(callId, CallState::connected);
}

QCoro::Task<> FakeSipEngine::setMute(QString callId, bool muted)
{
    const char *const operation = "setMute";
    const QStringList stepArgs{callId, flag(muted)};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    const SipCall call = _heldCall(callId);
    // An update goes out only when the value changes, so a repeated request is logged but unseen
    // by listeners.
    if (call.muted() != muted)
        emitCall(call.copyWith({.muted = muted}));
}

QCoro::Task<> FakeSipEngine::setSpeakerMuted(QString callId, bool muted)
{
    const char *const operation = "setSpeakerMuted";
    const QStringList stepArgs{callId, flag(muted)};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    (void)_heldCall(callId);
    // Kept apart from the call itself, so no call update is sent; `emitCall` clears it when the
    // call ends.
    if (muted)
        _speakerMuted.insert(callId);
    else
        _speakerMuted.remove(callId);
}

QCoro::Task<> FakeSipEngine::blindTransfer(QString callId, QString target)
{
    const char *const operation = "blindTransfer";
    const QStringList stepArgs{callId, target};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    (void)_heldCall(callId);
    setCallState(callId, CallState::ended, QStringLiteral("Transferida a ") + target);
}

QCoro::Task<> FakeSipEngine::sendDtmf(QString callId, QString digits)
{
    const char *const operation = "sendDtmf";
    const QStringList stepArgs{callId, digits};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    (void)_heldCall(callId);
    static const QRegularExpression valid(QStringLiteral("^[0-9*#A-Da-d]+$"));
    if (!valid.match(digits).hasMatch())
        throw SipException(QStringLiteral("DTMF inválido: ") + digits);
    // With no digit time set, sending takes no time and two sends cannot overlap, so the check
    // below does not apply.
    if (_dtmfDigitTime.count() == 0)
        co_return;
    // One flag serves the whole engine: while digits go out on one call, a send on another is
    // refused too.
    if (_dtmfSending)
        throw SipException(QStringLiteral("No se pudo mandar el DTMF (¿hay otro envío en curso?)"));
    _dtmfSending = true;
    QPointer<FakeSipEngine> self(this);
    // With a digit time of 100 ms, "1234" keeps the engine busy for 400 ms.
    auto sending = QCoro::sleepFor(_dtmfDigitTime * digits.size());
    co_await sending;
    // The engine may be gone after the sleep, and writing the flag then would touch freed memory.
    if (self)
        _dtmfSending = false;
}

QCoro::Task<> FakeSipEngine::playToCall(QString callId, QString path)
{
    const char *const operation = "playToCall";
    const QStringList stepArgs{callId, path};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    (void)_heldCall(callId);
    // The task ends right after this check, without waiting for the length of the audio.
    if (!QFileInfo::exists(path))
        throw SipException(QStringLiteral("No existe el archivo ") + path);
}

QCoro::Task<> FakeSipEngine::startRecording(QString callId)
{
    const char *const operation = "startRecording";
    const QStringList stepArgs{callId};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    (void)_heldCall(callId);
}

// Unlike `startRecording`, does not ask for a live call, so stopping after the call has ended
// succeeds.
QCoro::Task<> FakeSipEngine::stopRecording(QString callId)
{
    const char *const operation = "stopRecording";
    const QStringList stepArgs{callId};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
}

QCoro::Task<> FakeSipEngine::playKeyTone(QString key)
{
    const char *const operation = "playKeyTone";
    const QStringList stepArgs{key};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    if (_disposed)
        throw closedEngine();
}

QCoro::Task<QList<AudioDevice>> FakeSipEngine::audioDevices(bool reload)
{
    QStringList args;
    if (reload)
        args.append(QStringLiteral("reload"));
    const char *const operation = "audioDevices";
    const QStringList stepArgs = args;
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    if (_disposed)
        throw closedEngine();
    // A copy: co_return of a member would move it out, emptying the list for later calls.
    QList<AudioDevice> devices = _devices;
    co_return devices;
}

QCoro::Task<QStringList> FakeSipEngine::builtInRingtones()
{
    const char *const operation = "builtInRingtones";
    const QStringList stepArgs{};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    QStringList names = _builtIns;
    co_return names;
}

QCoro::Task<std::optional<QString>> FakeSipEngine::ringtoneFile(QString ringtone)
{
    const char *const operation = "ringtoneFile";
    const QStringList stepArgs{ringtone};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    // With "bell" among the built-in names, "builtin:bell" gives "/fake/rings/bell", a path that
    // is not checked on disk; an unknown built-in name gives nothing. Other values are taken as
    // file paths and given back only when the file exists.
    const QString builtIn = QStringLiteral("builtin:");
    if (ringtone.startsWith(builtIn)) {
        const QString name = ringtone.mid(builtIn.size());
        if (_builtIns.contains(name))
            co_return QStringLiteral("/fake/rings/") + name;
        co_return std::nullopt;
    }
    if (QFileInfo::exists(ringtone))
        co_return ringtone;
    co_return std::nullopt;
}

QCoro::Task<> FakeSipEngine::setAudioRoutes(QMap<QString, AudioRoute> routes)
{
    const char *const operation = "setAudioRoutes";
    const QStringList stepArgs{};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    // Replaces the whole map, and only once `_step` has passed: a queued failure leaves the
    // earlier routes in place. The log holds the name without the routes.
    _routes = std::move(routes);
}

QCoro::Task<> FakeSipEngine::setContactRingtones(QMap<QString, QString> ringtones)
{
    const char *const operation = "setContactRingtones";
    const QStringList stepArgs{};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    _ringtones = std::move(ringtones);
}

QCoro::Task<> FakeSipEngine::setCallAudioSettings(CallAudioSettings settings)
{
    const char *const operation = "setCallAudioSettings";
    const QStringList stepArgs{settings.toString()};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    _audioSettings = settings;
}

// Skips `_step`, so latency and queued failures do not touch it and the lines are stored by the
// time the call returns.
QCoro::Task<> FakeSipEngine::setAutoAnswerLines(AutoAnswerLines lines)
{
    // Apart from the operations' log: the lines' modes push it whenever they change.
    _autoAnswerLines = std::move(lines);
    co_return;
}

QCoro::Task<> FakeSipEngine::playLocal(QString path, std::optional<QString> outputId)
{
    QStringList args{path};
    if (outputId)
        args.append(*outputId);
    const char *const operation = "playLocal";
    const QStringList stepArgs = args;
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    if (!QFileInfo::exists(path))
        throw SipException(QStringLiteral("No existe el archivo ") + path);
}

QCoro::Task<> FakeSipEngine::stopLocalPlayback()
{
    const char *const operation = "stopLocalPlayback";
    const QStringList stepArgs{};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
}

QCoro::Task<> FakeSipEngine::startMicRecording(QString path, std::optional<QString> inputId)
{
    QStringList args{path};
    if (inputId)
        args.append(*inputId);
    const char *const operation = "startMicRecording";
    const QStringList stepArgs = args;
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
}

// Nothing is recorded, so the length given is zero.
QCoro::Task<std::chrono::milliseconds> FakeSipEngine::stopMicRecording()
{
    const char *const operation = "stopMicRecording";
    const QStringList stepArgs{};
    auto stepTask = _step(operation, stepArgs);
    co_await stepTask;
    co_return std::chrono::milliseconds(0);
}

QCoro::Task<> FakeSipEngine::dispose()
{
    if (_disposed)
        co_return;
    // Set before anything else: a second `dispose` returns at once, and operations waiting in
    // `_step` that check it fail with `closedEngine` when they wake.
    _disposed = true;
    // Logged directly instead of through `_step`, so closing can be neither delayed nor made to
    // fail.
    _operations.append(QStringLiteral("dispose"));
    // The ids are copied first because `_setRegistration` erases from `_states` as each line goes.
    QStringList lines;
    for (const auto &[id, state] : _states)
        lines.append(id);
    for (const QString &lineId : lines) {
        const QList<SipCall> calls = _calls;
        for (const SipCall &call : calls) {
            if (call.accountId() == lineId)
                setCallState(call.id(), CallState::ended, QStringLiteral("Cuenta desregistrada"));
        }
        _setRegistration(lineId, RegistrationState::unregistered());
    }
    _accounts.clear();
    // Closed last, so that listeners still get the ended calls and unregistered lines sent above.
    _registrationEvents->close();
    _callEvents->close();
}
