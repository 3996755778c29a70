#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <mutex>

namespace vintor {

/// What the core thread hands to the engine's thread (state changes, call snapshots, the
/// outcomes of operations), run there in the order it came and a bounded number of calls a
/// turn of the event loop: a hundred lines answered at once then take several short turns,
/// with timers, input and painting served between them, instead of one long one.
class CoreEventInbox : public QObject
{
    Q_OBJECT
public:
    /// How many calls one turn runs at most.
    static constexpr int defaultCallsPerTurn = 16;

    /// Lives on the thread that constructs it; `callsPerTurn` at least 1.
    explicit CoreEventInbox(int callsPerTurn = defaultCallsPerTurn, QObject *parent = nullptr);
    /// Drops what was not run yet, as calls queued to a destroyed object are.
    ~CoreEventInbox() override;

    /// Queues `call` to run on the inbox's thread for `context`, which must live there; a
    /// call whose context is gone by then is skipped. Callable from any thread.
    void post(QObject *context, std::function<void()> call);
    /// For the owner going away: every call not run yet whose context is not `owner` is
    /// queued to that context directly (an operation's outcome still reaches its caller);
    /// those for `owner` are dropped. Later posts are queued to their context directly too.
    void releaseTo(const QObject *owner);

    /// For the core thread while it is inside a piece of its work (an operation, a turn of the
    /// stack's loop, a step of the core): what it posts meanwhile is kept, and the inbox's
    /// thread is woken for it only when the piece is over. Woken at the first post, that thread
    /// would run beside the work it interrupts (often on the same processor, ahead of it),
    /// before the answer or the INVITE that work is about to send has left. Holds nest.
    void hold();
    /// Ends a hold; the last one wakes the inbox's thread for what was posted meanwhile.
    void release();

    /// Holds an inbox (when there is one) for the lifetime of the object.
    class Held
    {
    public:
        explicit Held(CoreEventInbox *inbox) : _inbox(inbox)
        {
            if (_inbox)
                _inbox->hold();
        }
        ~Held()
        {
            if (_inbox)
                _inbox->release();
        }
        Held(const Held &) = delete;
        Held &operator=(const Held &) = delete;

    private:
        CoreEventInbox *_inbox;
    };

private:
    struct Call
    {
        QPointer<QObject> context;
        std::function<void()> run;
    };

    void _runTurn();

    const int _callsPerTurn;
    std::mutex _mutex;
    std::deque<Call> _calls;
    bool _turnQueued = false;
    int _holds = 0;
    bool _released = false;
};

} // namespace vintor
