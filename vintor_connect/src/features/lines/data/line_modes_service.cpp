/*
 * Turns call updates from the engine into the action that the line's mode asks for. _onCall takes
 * each update, looks up the mode and starts engine work through _safely, while _mark,
 * _setAutomated and _setSilent tell the history and the shared call sets what was done. _seen and
 * _pendingHangups carry the state of a call from one update to the next and are cleared when it
 * ends. Separately, _pushAutoAnswerLines keeps the engine's own list of answering lines in step
 * with the settings.
 */
#include "features/lines/data/line_modes_service.h"

#include "core/detach.h"
#include "features/diagnostics/diagnostics.h"
#include "sip_types.h"

#include <QDebug>

#include "vintor_namespace.h"

namespace vintor {

// Awaited tasks are named locals first: GCC 12 can destroy temporaries of a co_await
// expression twice.

LineModesService::LineModesService(Sources sources, QObject *parent)
    : QObject(parent), _engine(&sources.engine), _sources(sources.lineModes),
      _oneAtATime(&sources.oneAtATime), _history(&sources.history),
      _automated(&sources.automatedCalls), _silent(&sources.silentCalls),
      _controller(sources.controller)
{
    // Ahead of the controller and the views, so that an answer leaves at once.
    _sub = connect(sources.engine.callUpdates(), &CallUpdateStream::callUpdatedFirst, this,
                   &LineModesService::_onCall);
    // The lines that answer by themselves are answered by the engine as their calls arrive;
    // what follows here (the automated set, the answers the engine could not give) is the same.
    connect(&_sources.modes, &LineModesNotifier::stateChanged, this,
            &LineModesService::_pushAutoAnswerLines);
    // Settings read from storage may arrive after construction, so the list is pushed again once
    // they are loaded.
    connect(&_sources.modes, &LineModesNotifier::loaded, this,
            &LineModesService::_pushAutoAnswerLines);
    connect(&sources.oneAtATime, &AutoAnswerOneAtATimeNotifier::stateChanged, this,
            &LineModesService::_pushAutoAnswerLines);
    _pushAutoAnswerLines();
}

// With modes {a: autoAnswer, b: silentAnswer} and the one-at-a-time switch on, the engine gets
// lineIds {a} and oneAtATime true. Line b is left out because its answer must also mute, which
// _onCall does.
void LineModesService::_pushAutoAnswerLines()
{
    if (_disposed || !_engine)
        return;
    AutoAnswerLines lines;
    const LineModesNotifier::State &modes = _sources.modes.state();
    for (auto it = modes.cbegin(); it != modes.cend(); ++it) {
        if (it.value() == LineMode::autoAnswer)
            lines.lineIds.insert(it.key());
    }
    lines.oneAtATime = _oneAtATime && _oneAtATime->state();
    // Mode changes that leave this list alone, such as normal to doNotDisturb, send nothing. The
    // optional starts empty, so the first push goes out even when no line answers by itself.
    if (_pushedAutoAnswer == lines)
        return;
    _pushedAutoAnswer = lines;
    _safely(_engine->setAutoAnswerLines(std::move(lines)));
}

LineModesService::~LineModesService()
{
    dispose();
}

void LineModesService::dispose()
{
    _disposed = true;
    disconnect(_sub);
}

// The call's own id is passed along so that it does not count as the other call and hold itself
// back.
bool LineModesService::busy(const SipCall &call) const
{
    if (!_oneAtATime || !_oneAtATime->state() || !_engine)
        return false;
    return anotherCallUnderWay(_engine->activeCalls(), call.id());
}

void LineModesService::_onCall(const SipCall &call)
{
    if (_disposed || !_engine)
        return;
    const QString id = call.id();
    // Forgetting the id here keeps the sets from growing with each finished call.
    if (call.state() == CallState::ended || call.state() == CallState::failed) {
        _seen.remove(id);
        _pendingHangups.remove(id);
        _setAutomated(id, false);
        _setSilent(id, false);
        return;
    }
    SipEngine *engine = _engine;
    // Second half of autoHangup: the answer was sent on an earlier update, and the hang-up waits
    // for the connected state. Removing the id first means that later connected updates do not
    // hang up again.
    if (_pendingHangups.contains(id) && call.state() == CallState::connected) {
        _pendingHangups.remove(id);
        _safely(engine->hangup(id, true));
        return;
    }
    if (call.direction() != CallDirection::incoming || call.state() != CallState::incoming)
        return;
    if (_seen.contains(id))
        return;
    // Recorded before the busy checks, so a call held back by another one keeps ringing and is not
    // answered when that other call ends.
    _seen.insert(id);
    switch (lineMode(_sources, call.accountId())) {
    case LineMode::doNotDisturb:
        _mark(call, AutoHandled::doNotDisturb);
        _safely(engine->hangup(id, true));
        break;
    case LineMode::autoAnswer:
        if (busy(call))
            return;
        // The answer is on its way before anything that follows the automated calls is told.
        _safely(engine->answer(id));
        _setAutomated(id, true);
        break;
    case LineMode::autoHangup:
        if (busy(call))
            return;
        // Registered before the answer starts, so that the connected update finds the id however
        // soon it comes.
        _pendingHangups.insert(id);
        // The engine and id are parameters, not captures: parameters are copied into the coroutine
        // frame, while the lambda object is gone by the time the coroutine resumes. The QPointer
        // is tested after an await because the engine may be destroyed meanwhile.
        _safely([](QPointer<SipEngine> engine, QString id) -> QCoro::Task<void> {
            auto answering = engine->answer(id);
            co_await answering;
            if (!engine)
                co_return;
            auto muting = engine->setSpeakerMuted(id, true);
            co_await muting;
        }(engine, id));
        _setAutomated(id, true);
        _mark(call, AutoHandled::autoHangup);
        break;
    case LineMode::silentAnswer:
        if (busy(call))
            return;
        _safely([](QPointer<SipEngine> engine, QString id) -> QCoro::Task<void> {
            auto answering = engine->answer(id);
            co_await answering;
            if (!engine)
                co_return;
            auto mic = engine->setMute(id, true);
            co_await mic;
            if (!engine)
                co_return;
            auto speaker = engine->setSpeakerMuted(id, true);
            co_await speaker;
        }(engine, id));
        _setAutomated(id, true);
        _setSilent(id, true);
        break;
    case LineMode::normal:
    case LineMode::answeringMachine:
        break;
    }
}

// Runs the action without waiting for it. A SipException is logged and goes no further, so a
// refused engine command does not disturb the handling of calls.
void LineModesService::_safely(QCoro::Task<void> action)
{
    auto guarded = [](QCoro::Task<void> action) -> QCoro::Task<void> {
        try {
            co_await action;
        } catch (const SipException &error) {
            qCDebug(lcLines).noquote() << error.message();
        }
    }(std::move(action));
    detach(std::move(guarded), QStringLiteral("line modes"));
}

void LineModesService::_mark(const SipCall &call, AutoHandled kind)
{
    if (_disposed || !_history)
        return;
    detach(_history->markAutoHandled(call.id(), kind), QStringLiteral("line modes: mark"));
}

// Does nothing when the set already agrees, so repeated updates do not add or remove the same id
// twice.
void LineModesService::_setAutomated(const QString &callId, bool on)
{
    if (_disposed || !_automated || _automated->contains(callId) == on)
        return;
    on ? _automated->add(callId) : _automated->remove(callId);
}

void LineModesService::_setSilent(const QString &callId, bool on)
{
    if (_disposed || !_silent || _silent->contains(callId) == on)
        return;
    on ? _silent->add(callId) : _silent->remove(callId);
}

QCoro::Task<Result<void>> LineModesService::takeSilent(QString callId)
{
    // Both flags are dropped before the controller is asked, so the call stops counting as
    // automated whatever takeOver returns.
    _setSilent(callId, false);
    _setAutomated(callId, false);
    if (!_controller)
        co_return Result<void>::err(UnknownFailure(QStringLiteral("Sin controlador de llamadas")));
    auto taking = _controller->takeOver(callId);
    co_return co_await taking;
}

} // namespace vintor
