#pragma once

#include "core_turns.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vintor {

class CoreEventInbox;
class LinphoneCoreSession;

/// The thread liblinphone lives on. It creates the session, runs the operations handed to it
/// in order, and steps the core: at once when a SIP socket has data or a timer of the stack is
/// due (it waits inside the stack's own main loop), after each operation and callback, and on
/// a tick otherwise, slower while nothing is under way.
class LinphoneCoreThread : public QThread
{
public:
    using SessionFactory = std::function<std::unique_ptr<LinphoneCoreSession>()>;
    using Task = std::function<void(LinphoneCoreSession &)>;

    /// How often the core is stepped while something is under way in it (a call, an operation
    /// waiting for its outcome, a playback, a recording).
    static constexpr int activeTickMs = 50;
    /// How often the core is stepped while nothing is under way: the stack's own loop serves
    /// the lines meanwhile (their registrations refreshed on its timers, an incoming request on
    /// its socket at once), and liblinphone's once-a-second duties keep their pace. Each step
    /// walks every line, which is what an idle core with many lines spends its time on.
    static constexpr int quietTickMs = 1000;
    /// Without the stack's main loop the core can only be stepped on a short timer.
    static constexpr int fallbackTickMs = 10;
    /// How long one turn runs queued operations before the core is stepped again.
    static constexpr int taskSliceMs = 4;
    /// While operations keep coming, the core is stepped this often at most.
    static constexpr int busyStepMs = 25;
    /// How late the kernel may end the core thread's timed waits (Linux), so that the stack's
    /// timers that fall due close together are run in one wake-up. Each call's stream has a
    /// timer of its own every 20 ms; ten calls would otherwise wake the thread several hundred
    /// times a second. A SIP message, an operation or a callback still ends the wait at once.
    static constexpr int timerSlackMs = 15;

    /// `handOver`, when given, is the inbox the session posts its events to: it is held while
    /// the thread is inside each piece of its work, so that the thread that takes the events in
    /// is woken once that piece is done (the answer or the INVITE sent), not in the middle of it.
    explicit LinphoneCoreThread(SessionFactory factory, CoreEventInbox *handOver = nullptr);
    /// Stops the thread and waits for it; the session is destroyed on the thread.
    ~LinphoneCoreThread() override;

    /// Queues `task` for the core thread; callable from any thread.
    void post(Task task);
    /// Ends the thread after the operations already queued; waits for it.
    void stop();
    /// Publishes the descriptor that ends the core thread's wait in the stack's main loop when
    /// written to (-1 when gone), from the core thread: the wake-up of other threads goes
    /// through it.
    void setWakeFd(int wakeFd);
    /// How many times the core has been stepped so far; callable from any thread.
    [[nodiscard]] quint64 steps() const { return _steps.load(std::memory_order_relaxed); }

protected:
    void run() override;

private:
    void _wake(std::unique_lock<std::mutex> &lock);

    SessionFactory _factory;
    CoreEventInbox *const _handOver;
    std::mutex _mutex;
    std::condition_variable _wakeup;
    std::deque<Task> _tasks;
    bool _stopping = false;
    int _wakeFd = -1;
    /// How another core thread waiting for its turn ends this thread's wait in the stack.
    CoreTurns::Wake _turnWake;
    std::atomic<quint64> _steps{0};
};

} // namespace vintor
