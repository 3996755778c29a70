#pragma once

// Runs a QCoro task to completion from a plain test body. QCoro 0.8's waitFor never returns for
// a task that ends with an exception, so the task is wrapped: its exception is caught inside a
// coroutine and rethrown here, after the event loop has finished with it.

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace vtest {

namespace detail {
template<typename T>
struct Captured
{
    std::optional<T> value;
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<Captured<T>> capture(QCoro::Task<T> task)
{
    Captured<T> out;
    try {
        out.value.emplace(co_await task);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

struct CapturedVoid
{
    std::exception_ptr error;
};

inline QCoro::Task<CapturedVoid> captureVoid(QCoro::Task<> task)
{
    CapturedVoid out;
    try {
        co_await task;
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}
} // namespace detail

template<typename T>
T await(QCoro::Task<T> task)
{
    auto wrapped = detail::capture<T>(std::move(task));
    auto captured = QCoro::waitFor(std::move(wrapped));
    if (captured.error)
        std::rethrow_exception(captured.error);
    return std::move(*captured.value);
}

inline void await(QCoro::Task<> task)
{
    auto wrapped = detail::captureVoid(std::move(task));
    if (auto captured = QCoro::waitFor(std::move(wrapped)); captured.error)
        std::rethrow_exception(captured.error);
}

} // namespace vtest
