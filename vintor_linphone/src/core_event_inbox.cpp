#include "core_event_inbox.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vintor {

CoreEventInbox::CoreEventInbox(int callsPerTurn, QObject *parent)
    : QObject(parent), _callsPerTurn(std::max(1, callsPerTurn))
{
}

CoreEventInbox::~CoreEventInbox() = default;

void CoreEventInbox::post(QObject *context, std::function<void()> call)
{
    std::unique_lock lock(_mutex);
    if (_released) {
        lock.unlock();
        if (context)
            QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
        return;
    }
    _calls.push_back({QPointer<QObject>(context), std::move(call)});
    if (_holds > 0 || std::exchange(_turnQueued, true))
        return;
    lock.unlock();
    QMetaObject::invokeMethod(this, &CoreEventInbox::_runTurn, Qt::QueuedConnection);
}

void CoreEventInbox::hold()
{
    std::unique_lock lock(_mutex);
    ++_holds;
}

void CoreEventInbox::release()
{
    std::unique_lock lock(_mutex);
    if (--_holds > 0 || _calls.empty() || _released || std::exchange(_turnQueued, true))
        return;
    lock.unlock();
    QMetaObject::invokeMethod(this, &CoreEventInbox::_runTurn, Qt::QueuedConnection);
}

void CoreEventInbox::releaseTo(const QObject *owner)
{
    std::deque<Call> left;
    {
        std::unique_lock lock(_mutex);
        _released = true;
        left.swap(_calls);
    }
    for (auto &call : left) {
        if (call.context && call.context != owner)
            QMetaObject::invokeMethod(call.context.data(), std::move(call.run),
                                      Qt::QueuedConnection);
    }
}

void CoreEventInbox::_runTurn()
{
    std::vector<Call> turn;
    bool more = false;
    {
        std::unique_lock lock(_mutex);
        const auto count = std::min<std::size_t>(_calls.size(), std::size_t(_callsPerTurn));
        turn.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            turn.push_back(std::move(_calls.front()));
            _calls.pop_front();
        }
        more = !_calls.empty();
        _turnQueued = more;
    }
    // The rest waits for the next turn: a call posted while posted calls are being delivered
    // is delivered on the following pass of the loop, after its timers and sockets.
    if (more)
        QMetaObject::invokeMethod(this, &CoreEventInbox::_runTurn, Qt::QueuedConnection);
    QPointer<CoreEventInbox> self(this);
    for (std::size_t i = 0; i < turn.size(); ++i) {
        if (turn[i].context)
            turn[i].run();
        if (self)
            continue;
        // A call destroyed the owner and this inbox with it: the rest of the turn goes to the
        // contexts that are still there, as what the owner left queued does.
        for (std::size_t j = i + 1; j < turn.size(); ++j) {
            if (turn[j].context)
                QMetaObject::invokeMethod(turn[j].context.data(), std::move(turn[j].run),
                                          Qt::QueuedConnection);
        }
        return;
    }
}

} // namespace vintor
