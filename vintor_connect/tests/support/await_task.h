#pragma once

#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace vintor_test {

/// Runs the task on a nested event loop and gives its value or rethrows its failure; throws
/// when it takes longer than `timeoutMs`.
template <typename T> T awaitTask(QCoro::Task<T> task, int timeoutMs = 20000)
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

/// Awaits the task like `awaitTask`; the `E` it throws is returned, not thrown (nothing when
/// it succeeds).
template <typename E, typename T>
std::optional<E> failureOf(QCoro::Task<T> task, int timeoutMs = 20000)
{
    try {
        awaitTask(std::move(task), timeoutMs);
    } catch (const E &e) {
        return e;
    }
    return std::nullopt;
}

/// Turns the event loop until `condition` holds or `timeoutMs` passed; gives the condition.
template <typename Condition> bool waitUntil(Condition condition, int timeoutMs = 10000)
{
    QEventLoop loop;
    QTimer poll;
    int waited = 0;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        waited += 10;
        if (condition() || waited >= timeoutMs)
            loop.quit();
    });
    if (condition())
        return true;
    poll.start(10);
    loop.exec();
    return condition();
}

} // namespace vintor_test
