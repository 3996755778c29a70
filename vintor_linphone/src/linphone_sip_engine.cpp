/*
 * Gives the application an asynchronous SIP interface while the work is done by a session living
 * on another thread. An operation is wrapped in a closure, queued for the core thread by
 * `_onCore`, and its result or exception travels back through the inbox to a task awaited on the
 * engine's thread. State changes and call updates take the same inbox, so they arrive in the order
 * the session made them and ahead of the outcome they led to. The core thread is created by the
 * first operation that needs it and ends only with the engine. Plain members belong to the
 * engine's thread; what the core thread writes directly is atomic.
 */
#include "linphone_sip_engine.h"

#include "core_event_inbox.h"
#include "linphone_core_session.h"
#include "linphone_core_thread.h"

#include <QCoroSignal>
#include <QSemaphore>

#include <type_traits>

namespace vintor {

// Shared by the closure on the core thread and the coroutine awaiting on the engine's thread, so
// it lives until both are done with it. The core thread fills in `value` or `error` before posting
// to the inbox, and the other side reads them only once `finished` is set.
template <typename T> struct LinphoneSipEngine::Pending
{
    CoreReply reply; // lives on the engine's thread
    // Stays empty when the operation throws, so T needs no default constructor; for void a bool
    // merely keeps the member well formed.
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

namespace {

/// Runs on the core thread: awaits the session's task and hands its outcome back to the
/// engine's thread, after every event the operation produced (through the same inbox, so
/// that the caller sees them applied).
template <typename T, typename P>
QCoro::Task<> forwardOutcome(QCoro::Task<T> task, std::shared_ptr<P> pending, CoreEventInbox *inbox,
                             std::shared_ptr<void> underWay)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            pending->value = co_await std::move(task);
    } catch (...) {
        // An exception cannot cross threads by unwinding; it is stored here and rethrown by
        // `awaitOutcome`.
        pending->reply.error = std::current_exception();
    }
    // Dropped here and not left to the coroutine's frame, so that this operation no longer counts
    // as under way when its outcome is posted.
    underWay.reset();
    // Addressed to the reply, not to the engine, so that it is still delivered when the engine's
    // destructor drops the engine's own events. The captured pointer keeps the reply alive until
    // then, even if the caller has let its task go.
    inbox->post(&pending->reply, [pending] {
        pending->reply.finished = true;
        Q_EMIT pending->reply.done();
    });
}

/// Runs on the engine's thread: waits for the outcome and returns or rethrows it.
template <typename T, typename P> QCoro::Task<T> awaitOutcome(std::shared_ptr<P> pending)
{
    // The flag is set and the signal emitted on this same thread, so the signal cannot slip in
    // between this check and the start of the wait.
    if (!pending->reply.finished)
        co_await qCoro(&pending->reply, &CoreReply::done);
    // Checked before the value, which is empty after a failure.
    if (pending->reply.error)
        std::rethrow_exception(pending->reply.error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*pending->value);
}

} // namespace

LinphoneSipEngine::LinphoneSipEngine(QString dataFolder, QString logFolder, QObject *parent)
    : SipEngine(parent), _dataFolder(std::move(dataFolder)), _logFolder(std::move(logFolder)),
      _registrationEvents(new RegistrationStream(this)), _callEvents(new CallUpdateStream(this)),
      _inbox(new CoreEventInbox(CoreEventInbox::defaultCallsPerTurn, this))
{
}

LinphoneSipEngine::~LinphoneSipEngine()
{
    // The session goes with the thread, on the thread; it still reports to this engine (and
    // to the thread object) while it goes.
    if (_coreThread)
        _coreThread->stop();
    // Must follow `stop()`: resetting a unique_ptr nulls it before the object is destroyed, while
    // the session, as it closes, may still reach the thread object through `_coreThread` in
    // `sink.core`.
    _coreThread.reset();
    // Outcomes still on their way reach their callers; this engine's own events are dropped.
    _inbox->releaseTo(this);
}

bool LinphoneSipEngine::isCoreThreadRunning() const
{
    return _coreThread && _coreThread->isRunning();
}

quint64 LinphoneSipEngine::coreSteps() const
{
    return _coreThread ? _coreThread->steps() : 0;
}

// Creates the core thread on first use and returns the same one afterwards. The outer sink
// closures run on the core thread; the inner ones handed to the inbox run on the engine's thread,
// which is why they alone touch `_states`, `_liveCalls` and the streams.
LinphoneCoreThread &LinphoneSipEngine::_thread()
{
    if (_coreThread)
        return *_coreThread;
    // What the session reports comes here through the inbox, in order; the tracked lines'
    // states are kept up to date change by change, as the session makes them.
    CoreSessionSink sink;
    sink.registration = [this](const AccountRegistration &event) {
        // The event is copied into the closure because it is applied later, on another thread. The
        // state is stored before the stream gets the event, so a listener that then asks
        // `registrations()` finds the new state.
        _inbox->post(this, [this, event] {
            _states.insert(event.id(), event.state());
            _registrationEvents->add(event);
        });
    };
    sink.untracked = [this](const QString &lineId) {
        // Only the stored state goes; no event is added to the stream.
        _inbox->post(this, [this, lineId] { _states.remove(lineId); });
    };
    sink.call = [this](const SipCall &call, const QList<SipCall> &live) {
        // The list of live calls is replaced as a whole, and before the update is added, so that
        // `activeCalls()` agrees with the update being delivered.
        _inbox->post(this, [this, call, live] {
            _liveCalls = live;
            _callEvents->add(call);
        });
    };
    // Null means the core is going. The descriptor is then withdrawn before the pointer is
    // cleared, and on arrival it is published after the pointer is stored.
    sink.core = [this](void *core, int wakeFd) {
        if (!core)
            _coreThread->setWakeFd(-1);
        _core.store(core);
        if (core)
            _coreThread->setWakeFd(wakeFd);
    };
    // Bypasses the inbox: only the latest level matters, so an atomic that each report overwrites
    // is enough.
    sink.micLevel = [this](double level) { _micLevel.store(level); };

    // The settings are copied here because the factory runs on the core thread, where reading the
    // members would race with their setters. A user agent name set after this point does not reach
    // the session.
    const QString data = _dataFolder;
    const QString logs = _logFolder;
    const auto wait = _registrationWait;
    const QString userAgent = _userAgentName;
    const bool messageLog = _sipMessageLog;
    _coreThread = std::make_unique<LinphoneCoreThread>(
        [data, logs, wait, userAgent, messageLog, sink] {
            auto session = std::make_unique<LinphoneCoreSession>(data, logs, sink);
            session->setRegistrationWait(wait);
            session->setUserAgentName(userAgent);
            session->setSipMessageLog(messageLog);
            return session;
        },
        _inbox);
    // Started only once `_coreThread` is assigned, since `sink.core` uses that pointer from the
    // new thread.
    _coreThread->start();
    return *_coreThread;
}

// A plain function and not a coroutine: the operation is queued during the call itself, so
// operations start in the order they were requested. They need not finish in that order, as one
// that suspends lets the next begin.
template <typename T>
QCoro::Task<T>
LinphoneSipEngine::_onCore(std::function<QCoro::Task<T>(LinphoneCoreSession &)> operation)
{
    auto pending = std::make_shared<Pending<T>>();
    _thread().post(
        [operation = std::move(operation), pending, inbox = _inbox](LinphoneCoreSession &session) {
            // Until its outcome is known the core is stepped at the pace of work under way.
            std::shared_ptr<void> underWay = session.operationUnderWay();
            QCoro::Task<T> task = operation(session);
            // Runs on by itself; it hands the outcome over when done.
            QCoro::Task<> forwarding =
                forwardOutcome<T>(std::move(task), pending, inbox, std::move(underWay));
        });
    return awaitOutcome<T>(pending);
}

// Stored for a session yet to be created, and posted to an existing one, where it takes its place
// behind the operations already queued.
void LinphoneSipEngine::setRegistrationWait(std::chrono::milliseconds wait)
{
    _registrationWait = wait;
    if (_coreThread)
        _coreThread->post([wait](LinphoneCoreSession &s) { s.setRegistrationWait(wait); });
}

void LinphoneSipEngine::setSipMessageLog(bool on)
{
    _sipMessageLog = on;
    if (_coreThread)
        _coreThread->post([on](LinphoneCoreSession &s) { s.setSipMessageLog(on); });
}

// Starts the core thread if needed. The closure may capture locals by reference because this
// function does not return before `done` is released. Calling it from the core thread would
// deadlock, and so would an action that waits for the engine's thread; the action must also return
// normally to reach the release.
void LinphoneSipEngine::runOnCoreThread(const std::function<void(void *core)> &action)
{
    QSemaphore done;
    _thread().post([&](LinphoneCoreSession &s) {
        action(s.nativeCore());
        done.release();
    });
    done.acquire();
}

// Like the two static helpers below, runs on the calling thread and needs no core.
double LinphoneSipEngine::levelFromCaptureVolume(float volume)
{
    return LinphoneCoreSession::levelFromCaptureVolume(volume);
}

void LinphoneSipEngine::repairWavSizes(const QString &path)
{
    LinphoneCoreSession::repairWavSizes(path);
}

QString LinphoneSipEngine::lineParamValue(const QString &lineId)
{
    return LinphoneCoreSession::lineParamValue(lineId);
}

QCoro::Task<> LinphoneSipEngine::prepare()
{
    return _onCore<void>([](LinphoneCoreSession &s) { return s.prepare(); });
}

// As in the operations that follow, the arguments are captured by value, since the closure runs on
// the core thread after this function has returned.
QCoro::Task<> LinphoneSipEngine::registerAccount(SipAccount account, QString password)
{
    return _onCore<void>([account, password](LinphoneCoreSession &s) {
        return s.registerAccount(account, password);
    });
}

QCoro::Task<> LinphoneSipEngine::unregister(QString lineId)
{
    return _onCore<void>([lineId](LinphoneCoreSession &s) { return s.unregister(lineId); });
}

QCoro::Task<SipCall> LinphoneSipEngine::call(QString target, QString lineId)
{
    return _onCore<SipCall>(
        [target, lineId](LinphoneCoreSession &s) { return s.call(target, lineId); });
}

QCoro::Task<> LinphoneSipEngine::answer(QString callId, std::optional<QString> recordTo)
{
    return _onCore<void>(
        [callId, recordTo](LinphoneCoreSession &s) { return s.answer(callId, recordTo); });
}

QCoro::Task<> LinphoneSipEngine::hangup(QString callId, bool silent)
{
    return _onCore<void>(
        [callId, silent](LinphoneCoreSession &s) { return s.hangup(callId, silent); });
}

QCoro::Task<> LinphoneSipEngine::setHold(QString callId, bool hold)
{
    return _onCore<void>(
        [callId, hold](LinphoneCoreSession &s) { return s.setHold(callId, hold); });
}

QCoro::Task<> LinphoneSipEngine::setMute(QString callId, bool muted)
{
    return _onCore<void>(
        [callId, muted](LinphoneCoreSession &s) { return s.setMute(callId, muted); });
}

QCoro::Task<> LinphoneSipEngine::setSpeakerMuted(QString callId, bool muted)
{
    return _onCore<void>(
        [callId, muted](LinphoneCoreSession &s) { return s.setSpeakerMuted(callId, muted); });
}

QCoro::Task<> LinphoneSipEngine::blindTransfer(QString callId, QString target)
{
    return _onCore<void>(
        [callId, target](LinphoneCoreSession &s) { return s.blindTransfer(callId, target); });
}

QCoro::Task<> LinphoneSipEngine::sendDtmf(QString callId, QString digits)
{
    return _onCore<void>(
        [callId, digits](LinphoneCoreSession &s) { return s.sendDtmf(callId, digits); });
}

QCoro::Task<> LinphoneSipEngine::playToCall(QString callId, QString path)
{
    return _onCore<void>(
        [callId, path](LinphoneCoreSession &s) { return s.playToCall(callId, path); });
}

QCoro::Task<> LinphoneSipEngine::startRecording(QString callId)
{
    return _onCore<void>([callId](LinphoneCoreSession &s) { return s.startRecording(callId); });
}

QCoro::Task<> LinphoneSipEngine::stopRecording(QString callId)
{
    return _onCore<void>([callId](LinphoneCoreSession &s) { return s.stopRecording(callId); });
}

QCoro::Task<> LinphoneSipEngine::playKeyTone(QString key)
{
    return _onCore<void>([key](LinphoneCoreSession &s) { return s.playKeyTone(key); });
}

QCoro::Task<QList<AudioDevice>> LinphoneSipEngine::audioDevices(bool reload)
{
    return _onCore<QList<AudioDevice>>(
        [reload](LinphoneCoreSession &s) { return s.audioDevices(reload); });
}

QCoro::Task<QStringList> LinphoneSipEngine::builtInRingtones()
{
    return _onCore<QStringList>([](LinphoneCoreSession &s) { return s.builtInRingtones(); });
}

// Here `Pending` holds an optional inside an optional: the outer one tells whether the operation
// gave a result, the inner one is the session's answer, which may be no file.
QCoro::Task<std::optional<QString>> LinphoneSipEngine::ringtoneFile(QString ringtone)
{
    return _onCore<std::optional<QString>>(
        [ringtone](LinphoneCoreSession &s) { return s.ringtoneFile(ringtone); });
}

QCoro::Task<> LinphoneSipEngine::setAudioRoutes(QMap<QString, AudioRoute> routes)
{
    return _onCore<void>([routes](LinphoneCoreSession &s) { return s.setAudioRoutes(routes); });
}

QCoro::Task<> LinphoneSipEngine::setContactRingtones(QMap<QString, QString> ringtones)
{
    return _onCore<void>(
        [ringtones](LinphoneCoreSession &s) { return s.setContactRingtones(ringtones); });
}

QCoro::Task<> LinphoneSipEngine::setCallAudioSettings(CallAudioSettings settings)
{
    return _onCore<void>(
        [settings](LinphoneCoreSession &s) { return s.setCallAudioSettings(settings); });
}

QCoro::Task<> LinphoneSipEngine::setAutoAnswerLines(AutoAnswerLines lines)
{
    return _onCore<void>([lines](LinphoneCoreSession &s) { return s.setAutoAnswerLines(lines); });
}

QCoro::Task<> LinphoneSipEngine::playLocal(QString path, std::optional<QString> outputId)
{
    return _onCore<void>(
        [path, outputId](LinphoneCoreSession &s) { return s.playLocal(path, outputId); });
}

QCoro::Task<> LinphoneSipEngine::stopLocalPlayback()
{
    return _onCore<void>([](LinphoneCoreSession &s) { return s.stopLocalPlayback(); });
}

QCoro::Task<> LinphoneSipEngine::startMicRecording(QString path, std::optional<QString> inputId)
{
    return _onCore<void>(
        [path, inputId](LinphoneCoreSession &s) { return s.startMicRecording(path, inputId); });
}

QCoro::Task<std::chrono::milliseconds> LinphoneSipEngine::stopMicRecording()
{
    return _onCore<std::chrono::milliseconds>(
        [](LinphoneCoreSession &s) { return s.stopMicRecording(); });
}

// Shuts the session down, then closes the streams; the thread itself runs on until the destructor.
// A second call returns at once, without waiting for the first to finish.
QCoro::Task<> LinphoneSipEngine::dispose()
{
    if (_disposed)
        co_return;
    _disposed = true;
    // The engine may be destroyed during any of the waits below, so this is checked after each one
    // before a member is touched.
    QPointer<LinphoneSipEngine> self(this);
    // Also when nothing started the core: later operations then fail as after any dispose.
    QCoro::Task<> disposing = _onCore<void>([](LinphoneCoreSession &s) { return s.dispose(); });
    co_await std::move(disposing);
    if (!self)
        co_return;
    // Closed only now because the session's last events came through the inbox ahead of its
    // outcome; closing earlier could cut them off.
    _registrationEvents->close();
    // The wait gives up after 1000 ms, so the two streams together hold `dispose` up for about two
    // seconds at most.
    co_await qCoro(_registrationEvents, &SipEventStream::closed, std::chrono::milliseconds(1000));
    if (!self)
        co_return;
    _callEvents->close();
    co_await qCoro(_callEvents, &SipEventStream::closed, std::chrono::milliseconds(1000));
}

} // namespace vintor
