#pragma once

// Runs QCoro tasks to completion from a plain test body, and waits for a condition with the
// event loop turning. QCoro 0.8's waitFor never returns for
// a task that ends with an exception and needs a default-constructible value (a Result is not),
// so the task runs inside a wrapping coroutine on a nested event loop: its value is kept in an
// optional and its exception is caught there and rethrown here.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace vtest {

/// A time-out for `await` and `failureOf` that never expires.
inline constexpr int noTimeout = -1;

/// Runs the task on a nested event loop and gives its value or rethrows its failure; throws
/// std::runtime_error when it takes longer than `timeoutMs` (never with `noTimeout`).
template <typename T> T await(QCoro::Task<T> task, int timeoutMs = 20000)
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                value.emplace(true);
            } else {
                value.emplace(co_await task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        if (timeoutMs >= 0)
            QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.quit(); });
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("task did not complete in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

/// Awaits the task like `await`; the `E` it throws is returned, not thrown (nothing when it
/// succeeds).
template <typename E, typename T>
std::optional<E> failureOf(QCoro::Task<T> task, int timeoutMs = 20000)
{
    try {
        vtest::await(std::move(task), timeoutMs);
    } catch (const E &e) {
        return e;
    }
    return std::nullopt;
}

/// Turns the event loop until `condition` holds or `timeoutMs` passed, looking every
/// `everyMs`; true once the condition held (it is not asked again: a state that held for a
/// moment, such as a window mapped before a window manager reparents it, counts). The thread
/// never sleeps meanwhile: the loop blocks only in its dispatcher, so timers, sockets and the
/// other threads' signals are served at once (a test's media clock, a benchmark's latencies
/// and loop gaps stay true).
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs = 10000, int everyMs = 10)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    bool held = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            held = true;
            loop.quit();
        } else if (deadline.hasExpired()) {
            loop.quit();
        }
    });
    poll.start(everyMs);
    loop.exec();
    return held;
}

/// Delivers the events already queued (posted events, queued calls, the platform's window
/// events, objects' deferred deletion) and those they queue in turn, until none is left; waits
/// for no timer.
inline void deliverQueued()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/// Turns the event loop for `ms`, whatever happens: only for a span that is the point, a
/// benchmark's measured period or a test's check that something does not happen meanwhile
/// (never to let something happen: wait for it with `waitUntil`).
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace vtest
