/*
 * Follows call updates and takes a ringing call through a delay, the greeting and what the line's
 * settings ask for afterwards. _onCall arms a timer for each call it accepts, the timer starts
 * _answer, and the update that reports the call's end starts _finish, which stores what is left to
 * store. These steps share state keyed by call id: the pending delays, the answered calls, the
 * recording limits and the recording start times. The work runs in coroutines that can outlive the
 * service or the engine, so pointers are checked again after waits before they are used.
 */
#include "features/autoanswer/data/auto_answer_service.h"

#include "core/detach.h"
#include "features/audio/audio.h"
#include "features/diagnostics/diagnostics.h"
#include "sip_types.h"

#include <QDebug>

#include <qcoro/qcorotimer.h>

#include "vintor_namespace.h"

namespace vintor {

// Awaited tasks are named locals first: GCC 12 can destroy temporaries of a co_await
// expression twice.

namespace {
/// The 10 s wait for the answer's outcome ran out.
struct AnswerTimedOut
{
};
} // namespace

// The sources are kept as QPointers, which turn null when their object is destroyed, so the
// service need not be the first to go. Without a fileExists function audioFileExists is used.
AutoAnswerService::AutoAnswerService(Sources sources, QObject *parent)
    : QObject(parent), _engine(&sources.engine), _settings(&sources.settings),
      _greetings(&sources.greetings), _modes(&sources.modes), _oneAtATime(&sources.oneAtATime),
      _history(&sources.history), _messages(&sources.messages), _automated(&sources.automatedCalls),
      _status(&sources.status),
      _fileExists(sources.fileExists ? sources.fileExists : &audioFileExists),
      _answerWait(sources.answerWait)
{
    // Ahead of the controller and the views, so that the wait starts with the ringing.
    _sub = connect(sources.engine.callUpdates(), &CallUpdateStream::callUpdatedFirst, this,
                   &AutoAnswerService::_onCall);
}

AutoAnswerService::~AutoAnswerService()
{
    // Harmless after an explicit dispose(): the timer maps are empty by then and the connection is
    // already dropped.
    dispose();
}

void AutoAnswerService::dispose()
{
    // Set first, because a coroutine may still resume later: with the flag up it arms no recording
    // limit, and _setStatus and _setAutomated do nothing.
    _disposed = true;
    disconnect(_sub);
    for (QTimer *timer : std::as_const(_pending))
        delete timer;
    _pending.clear();
    // The recording limits go too: a recording left running ends with its call.
    for (QTimer *timer : std::as_const(_limits))
        delete timer;
    _limits.clear();
}

void AutoAnswerService::_cancelTimer(QHash<QString, QTimer *> &timers, const QString &callId)
{
    // Deleted later rather than at once, because this also runs inside the timer's own timeout
    // handler, where the sender must stay alive until the signal returns.
    if (QTimer *timer = timers.take(callId))
        timer->deleteLater();
}

std::optional<SipCall> AutoAnswerService::_active(const QString &callId) const
{
    if (!_engine)
        return std::nullopt;
    for (const SipCall &call : _engine->activeCalls()) {
        if (call.id() == callId)
            return call;
    }
    return std::nullopt;
}

void AutoAnswerService::_onCall(const SipCall &call)
{
    if (_disposed)
        return;
    const QString id = call.id();
    // Any state but incoming means the ringing is over, for example because the user answered by
    // hand, so the delay is dropped. Only an ended or failed call goes on to _finish.
    if (call.state() != CallState::incoming) {
        _cancelTimer(_pending, id);
        if (call.state() == CallState::ended || call.state() == CallState::failed)
            detach(_finish(call), QStringLiteral("answering machine: finish"));
        return;
    }
    // A ringing call can be reported more than once. _pending keeps the delay from starting over
    // and _answered keeps a call already taken from being armed again.
    if (call.direction() != CallDirection::incoming || _pending.contains(id) ||
        _answered.contains(id))
        return;
    if (!_settings || !_greetings || !_modes || !_settings->has(call.accountId()))
        return;
    const AutoAnswerConfig settings = _settings->of(call.accountId());
    if (!settings.enabled)
        return;
    // A line missing from the modes counts as normal; in any other mode the call just rings.
    if (_modes->state().value(call.accountId(), LineMode::normal) != LineMode::normal)
        return;
    const std::optional<Greeting> greeting = _greetings->state().forConfig(settings);
    // Only a file of the audio folder is played to a caller: a stored path that leads
    // elsewhere (through "..", a link, or plainly) leaves the call ringing.
    if (!greeting || !_fileExists(greeting->path) || !resolvesInsideAudioDir(greeting->path))
        return;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // A negative delay counts as 0, and a timer of 0 fires on the next pass of the event loop.
    timer->setInterval(std::chrono::seconds(std::max(0, settings.delaySeconds)));
    const QString path = greeting->path;
    // Settings and path are captured by value, so edits made during the delay do not affect this
    // call.
    connect(timer, &QTimer::timeout, this, [this, id, settings, path] {
        detach(_answer(id, settings, path), QStringLiteral("answering machine: answer"));
    });
    _pending.insert(id, timer);
    timer->start();
}

QCoro::Task<void> AutoAnswerService::_answer(QString callId, AutoAnswerConfig settings,
                                             QString greetingPath)
{
    QPointer<AutoAnswerService> self(this);
    _cancelTimer(_pending, callId);
    // The timer knows only the id, so the call is looked up afresh: it may have been answered or
    // ended meanwhile.
    const std::optional<SipCall> ringing = _active(callId);
    if (!ringing || ringing->state() != CallState::incoming)
        co_return;
    // The file may have been replaced by a link during the delay: the call keeps ringing.
    if (!resolvesInsideAudioDir(greetingPath))
        co_return;
    // Other calls that merely ring do not block the answer. If two calls ring and the first is
    // taken, the second finds it no longer incoming and is left ringing.
    if (_oneAtATime && _oneAtATime->state()) {
        for (const SipCall &other : _engine->activeCalls()) {
            if (other.id() != callId && other.state() != CallState::incoming)
                co_return;
        }
    }
    // Marked before the first wait, so that updates arriving meanwhile find the call taken.
    // _finish relies on the same mark for the history.
    _answered.insert(callId);
    _setAutomated(callId, true);
    QPointer<SipEngine> engine = _engine;

    // Listening starts before the answer, so the update the answer causes is seen.
    auto outcome = std::make_shared<std::optional<SipCall>>();
    // The outcome is shared with the slot because the slot can run after this coroutine has ended.
    // The first matching state wins: a call that connects and ends within one pause still reads as
    // connected.
    auto listening = std::make_shared<QMetaObject::Connection>(
        connect(engine->callUpdates(), &CallUpdateStream::callUpdated, this,
                [outcome, callId](const SipCall &call) {
                    if (!*outcome && call.id() == callId &&
                        (call.state() == CallState::connected || call.state() == CallState::ended ||
                         call.state() == CallState::failed))
                        *outcome = call;
                }));
    // The clock starts before the engine is asked: if answer() itself takes 4 s of a 10 s wait, 6
    // s remain for the outcome.
    const auto deadline = std::chrono::steady_clock::now() + _answerWait;
    try {
        const bool record = settings.after == AfterMessage::record;
        // The recording path is handed over with the answer, though recording starts only after
        // the greeting.
        auto answering = engine->answer(
            callId, record ? std::optional<QString>(voiceMessagePathFor(callId)) : std::nullopt);
        co_await answering;
        while (!*outcome) {
            if (std::chrono::steady_clock::now() >= deadline)
                throw AnswerTimedOut{};
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(10));
            co_await pause;
            if (!self || !engine)
                co_return;
        }
        disconnect(*listening);
        if ((*outcome)->state() != CallState::connected)
            co_return;
        // Microphone and speaker are both muted before the greeting plays; of the three endings
        // only keepOpen unmutes them.
        auto mic = engine->setMute(callId, true);
        co_await mic;
        auto speaker = engine->setSpeakerMuted(callId, true);
        co_await speaker;
        if (!self)
            co_return;
        // And once more right before the engine gets the path.
        if (!resolvesInsideAudioDir(greetingPath)) {
            qCDebug(lcAutoAnswer).noquote()
                << callId +
                       QStringLiteral(": el saludo está fuera de la carpeta "
                                      "de audio: ") +
                       greetingPath;
            co_return;
        }
        _setStatus(callId, playingText);
        auto playing = engine->playToCall(callId, greetingPath);
        co_await playing;
        // The caller may hang up during the greeting. Going on would set a status and a start time
        // after _finish had already cleared them.
        if (!self || !engine || !_active(callId))
            co_return;
        switch (settings.after) {
        case AfterMessage::record: {
            _setStatus(callId, recordingText);
            // Noted before the recording is awaited: this entry is what makes _finish store a
            // message, even if the call ends while the recording is starting.
            _recordingSince.insert(callId, QDateTime::currentDateTime());
            auto recording = engine->startRecording(callId);
            co_await recording;
            if (!self || _disposed || !_active(callId))
                co_return;
            auto *limit = new QTimer(this);
            limit->setSingleShot(true);
            // Counted from the moment startRecording has returned, not from the answer; a negative
            // limit counts as 0.
            limit->setInterval(std::chrono::seconds(std::max(0, settings.maxRecordSeconds)));
            connect(limit, &QTimer::timeout, this, [this, callId] {
                _cancelTimer(_limits, callId);
                if (_active(callId))
                    detach(_hangup(callId), QStringLiteral("answering machine: limit"));
            });
            _cancelTimer(_limits, callId);
            _limits.insert(callId, limit);
            limit->start();
            break;
        }
        case AfterMessage::keepOpen: {
            // From here the call is the user's: without this mark _finish does not record it as
            // auto-answered.
            _answered.remove(callId);
            _setAutomated(callId, false);
            _setStatus(callId, handedOverText);
            if (_disposed)
                co_return;
            // Only connected calls that are not automated count, so another caller listening to a
            // greeting does not put this one on hold.
            bool otherTalking = false;
            for (const SipCall &other : engine->activeCalls()) {
                if (other.id() != callId && other.state() == CallState::connected &&
                    !(_automated && _automated->contains(other.id())))
                    otherTalking = true;
            }
            if (otherTalking) {
                // The hold comes before unmuting, so that the microphone does not open to this
                // caller while the user is talking to someone else.
                auto holding = engine->setHold(callId, true);
                co_await holding;
                if (!engine)
                    co_return;
            }
            auto unmuteMic = engine->setMute(callId, false);
            co_await unmuteMic;
            if (!engine)
                co_return;
            auto unmuteSpeaker = engine->setSpeakerMuted(callId, false);
            co_await unmuteSpeaker;
            break;
        }
        case AfterMessage::hangUp: {
            _setStatus(callId, std::nullopt);
            auto hanging = engine->hangup(callId);
            co_await hanging;
            break;
        }
        }
    } catch (const SipException &error) {
        // Only the listener and the status are cleared here. The answered mark stays until
        // _finish, so the call is not armed a second time.
        if (self) {
            disconnect(*listening);
            qCDebug(lcAutoAnswer).noquote() << callId + QStringLiteral(": ") + error.message();
            _setStatus(callId, std::nullopt);
        }
    } catch (const AnswerTimedOut &) {
        if (self) {
            disconnect(*listening);
            _setStatus(callId, std::nullopt);
        }
    }
}

QCoro::Task<void> AutoAnswerService::_hangup(QString callId)
{
    QPointer<SipEngine> engine = _engine;
    if (!engine)
        co_return;
    // Recording stops before the call is hung up, and each step has its own try, so that a failed
    // stop does not keep the line open.
    try {
        auto stopping = engine->stopRecording(callId);
        co_await stopping;
    } catch (const SipException &) {
    }
    if (!engine)
        co_return;
    try {
        auto hanging = engine->hangup(callId);
        co_await hanging;
    } catch (const SipException &) {
    }
}

QCoro::Task<void> AutoAnswerService::_finish(SipCall call)
{
    if (_disposed)
        co_return;
    const QString id = call.id();
    _cancelTimer(_limits, id);
    _setStatus(id, std::nullopt);
    _setAutomated(id, false);
    // Members are read before the first wait; after it only locals are used, since the service may
    // be gone by then.
    QPointer<VoiceMessagesNotifier> messages = _messages;
    const std::optional<QDateTime> since = _recordingSince.contains(id)
                                               ? std::optional<QDateTime>(_recordingSince.take(id))
                                               : std::nullopt;
    // remove() is true only once per call, so a repeated end update does not mark the history
    // again; take() above does the same for the message.
    if (_answered.remove(id) && _history) {
        auto marking = _history->markAutoAnswered(id);
        co_await marking;
    }
    if (since && messages) {
        const QDateTime end = call.endedAt().value_or(QDateTime::currentDateTime());
        VoiceMessage message;
        message.id = id;
        message.accountId = call.accountId();
        message.remoteUser = call.remoteUser();
        message.remoteDisplayName = call.remoteDisplayName();
        // Milliseconds become microseconds: 1500 ms is passed as 1500000.
        message.receivedAt = MorvaneDateTime(
            MorvaneDateTime::Instant(std::chrono::microseconds(since->toMSecsSinceEpoch() * 1000)));
        // Clamped to 0 in case the end lies before the noted start, as when the clock was set
        // back.
        message.duration = std::chrono::milliseconds(std::max<qint64>(0, since->msecsTo(end)));
        // Built from the call id just as in _answer, so it names the path the engine was given.
        message.path = voiceMessagePathFor(id);
        auto adding = messages->add(std::move(message));
        co_await adding;
    }
}

void AutoAnswerService::_setStatus(const QString &callId, const std::optional<QString> &text)
{
    if (_disposed || !_status)
        return;
    _status->set(callId, text);
}

void AutoAnswerService::_setAutomated(const QString &callId, bool on)
{
    // Calls already in the wanted state are skipped, so the set is touched only on a real change.
    if (_disposed || !_automated || _automated->contains(callId) == on)
        return;
    on ? _automated->add(callId) : _automated->remove(callId);
}

} // namespace vintor
