#include "linphone_core_thread.h"

#include "core_event_inbox.h"
#include "core_turns.h"
#include "linphone_bindings.h"
#include "linphone_core_session.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <sys/eventfd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace vintor {

namespace {

// Qt events of one turn: continuations of operations, queued completions and due timers. A
// bound keeps a chain of events that post each other from starving the core.
constexpr int maxEventRounds = 64;
// How long a stopping thread lets the operations still under way run out.
constexpr int leaveBoundMs = 5000;

} // namespace

LinphoneCoreThread::LinphoneCoreThread(SessionFactory factory, CoreEventInbox *handOver)
    : _factory(std::move(factory)), _handOver(handOver)
{
    setObjectName(QStringLiteral("liblinphone"));
    _turnWake = [this] {
        std::unique_lock lock(_mutex);
        _wake(lock);
    };
}

LinphoneCoreThread::~LinphoneCoreThread()
{
    stop();
}

void LinphoneCoreThread::post(Task task)
{
    std::unique_lock lock(_mutex);
    _tasks.push_back(std::move(task));
    _wake(lock);
}

void LinphoneCoreThread::stop()
{
    {
        std::unique_lock lock(_mutex);
        _stopping = true;
        _wake(lock);
    }
    wait();
}

void LinphoneCoreThread::setWakeFd(int wakeFd)
{
    std::unique_lock lock(_mutex);
    _wakeFd = wakeFd;
}

void LinphoneCoreThread::_wake(std::unique_lock<std::mutex> &)
{
    // The core thread either waits on the condition (no stack yet) or inside the stack's main
    // loop, which a write to the descriptor it watches there ends.
    _wakeup.notify_one();
    if (_wakeFd >= 0) {
        const eventfd_t one = 1;
        (void)::eventfd_write(_wakeFd, one);
    }
}

void LinphoneCoreThread::run()
{
    LinphoneThreadCheck::markCoreThread();
#ifdef __linux__
    (void)::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(timerSlackMs) * 1000 * 1000);
#endif
    CoreTurns &turns = CoreTurns::shared();
    std::unique_ptr<LinphoneCoreSession> session;
    {
        const CoreTurns::Held turn(turns, &_turnWake);
        session = _factory();
    }
    QAbstractEventDispatcher *dispatcher = eventDispatcher();
    // Each piece of work below (an operation, the events it left, a step, a turn of the
    // stack's loop) holds the hand-over to the engine's thread while it runs: the thread that
    // takes its events in is woken once that piece is done (the answer or the INVITE sent),
    // not in the middle of it.
    auto processQtEvents = [&] {
        const CoreEventInbox::Held handingOver(_handOver);
        for (int i = 0; i < maxEventRounds; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!dispatcher || !dispatcher->processEvents(QEventLoop::AllEvents))
                break;
        }
    };

    QElapsedTimer sinceStep;
    sinceStep.start();
    while (true) {
        // Everything the thread does in liblinphone, waiting in the stack included, is done in
        // its turn; the turn goes back after each step.
        std::optional<CoreTurns::Held> turn(std::in_place, turns, &_turnWake);
        // Operations for a slice of time, so that many of them (a hundred lines registering)
        // do not keep the stack from reading its sockets, which it is given between them.
        bool ranTasks = false;
        QElapsedTimer slice;
        slice.start();
        while (slice.elapsed() < taskSliceMs) {
            Task task;
            {
                std::unique_lock lock(_mutex);
                if (_tasks.empty())
                    break;
                task = std::move(_tasks.front());
                _tasks.pop_front();
            }
            const CoreEventInbox::Held handingOver(_handOver);
            task(*session);
            ranTasks = true;
            session->serveStack();
        }
        // Continuations of operations: when they entered liblinphone, what they started (an
        // account added or changed, a call placed) is carried out by the next iterate.
        const auto entriesBefore = LinphoneThreadCheck::entries();
        processQtEvents();
        const auto tickMs = [&session] {
            if (!session->mainLoop() && session->nativeCore())
                return fallbackTickMs;
            return session->busy() ? activeTickMs : quietTickMs;
        };
        // While operations keep coming the steps are spaced out: each carries out what all the
        // operations before it started, and costs liblinphone work per account.
        bool stillQueued = false;
        {
            std::unique_lock lock(_mutex);
            stillQueued = !_tasks.empty();
        }
        // Lines that came in one batch went into a core that has not started yet; it starts
        // once the batch is in, and registers them all at once.
        if (ranTasks && !stillQueued)
            session->startIfPending();
        const bool touched = ranTasks || LinphoneThreadCheck::entries() != entriesBefore;
        if ((touched && (!stillQueued || sinceStep.elapsed() >= busyStepMs)) ||
            sinceStep.elapsed() >= tickMs()) {
            {
                const CoreEventInbox::Held handingOver(_handOver);
                session->step();
            }
            _steps.fetch_add(1, std::memory_order_relaxed);
            sinceStep.restart();
            processQtEvents();
        }

        bool stopping = false;
        bool queued = false;
        {
            std::unique_lock lock(_mutex);
            stopping = _stopping;
            queued = !_tasks.empty();
        }
        if (stopping && !queued)
            break;
        if (queued || session->takeCallback())
            continue;
        const int untilTick = int(std::max<qint64>(0, tickMs() - sinceStep.elapsed()));
        if (session->mainLoop()) {
            // The stack reads its sockets and runs its timers meanwhile; a callback, or a
            // write from another thread to the descriptor it watches, ends the wait at once.
            // A call that arrives is answered within that turn of the stack's loop.
            const CoreEventInbox::Held waiting(_handOver);
            session->waitInStack(untilTick);
            continue;
        }
        turn.reset();
        std::unique_lock lock(_mutex);
        _wakeup.wait_for(lock, std::chrono::milliseconds(untilTick),
                         [this] { return _stopping || !_tasks.empty(); });
    }
    {
        // Operations still under way (a registration waiting for its answer, a dispose for the
        // PBX's) would never be resumed once the thread is gone, and their callers would wait
        // for good: they end now and run out here. The bound keeps one that does not end from
        // holding the engine's owner.
        const CoreTurns::Held turn(turns, &_turnWake);
        QEventLoop leaving;
        session->leave([&leaving] { leaving.quit(); });
        if (session->hasOperationsUnderWay()) {
            QTimer::singleShot(leaveBoundMs, &leaving, &QEventLoop::quit);
            leaving.exec();
        }
        session->leave(nullptr); // the loop is gone: nothing to tell any more
    }
    {
        std::unique_lock lock(_mutex);
        _wakeFd = -1;
    }
    {
        const CoreTurns::Held turn(turns, &_turnWake);
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace vintor
