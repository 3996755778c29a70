#pragma once

#include "failure.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

// `Success` is also a macro of Xlib.
#include "core/foreign_macros_push.h"

namespace morvane {

/// The successful case of a `Result`: the value the operation produced.
template <typename T> struct Success
{
    T value;
};

/// The successful case of an operation that yields no value.
template <> struct Success<void>
{
};

Success()->Success<void>;

/// The failed case of a `Result`: why the operation failed.
struct Error
{
    Failure failure;
};

namespace result_detail {

template <typename T> struct IsOptional : std::false_type
{
};
template <typename U> struct IsOptional<std::optional<U>> : std::true_type
{
};

template <typename T>
concept HasToStringMember = requires(const T &v)
{
    {
        v.toString()
        } -> std::convertible_to<QString>;
};

template <typename T>
concept Iterable = requires(const T &v)
{
    v.begin();
    v.end();
};

} // namespace result_detail

/// Text form of a value as results print it: null for an empty optional or pointer, the text
/// itself for texts, the value's own `toString()` where it has one.
template <typename T> QString resultValueText(const T &value)
{
    using namespace result_detail;
    if constexpr (IsOptional<T>::value) {
        return value ? resultValueText(*value) : QStringLiteral("null");
    } else if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return QString::fromStdString(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_arithmetic_v<T>) {
        return QString::number(value);
    } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
        if constexpr (std::is_null_pointer_v<T>)
            return QStringLiteral("null");
        else
            return value ? QStringLiteral("Instance of object") : QStringLiteral("null");
    } else if constexpr (HasToStringMember<T>) {
        return value.toString();
    } else if constexpr (Iterable<T>) {
        QStringList items;
        for (const auto &item : value)
            items.append(resultValueText(item));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    } else {
        return QStringLiteral("Instance of value");
    }
}

/// The outcome of an operation that can fail: exactly one of `Success` (with a value, or none
/// for `Result<void>`) and `Error` (with a `Failure`).
template <typename T> class [[nodiscard]] Result
{
public:
    using ValueType = T;

    Result(Success<T> success) : _state(std::move(success)) {}
    Result(Error error) : _state(std::move(error)) {}

    template <typename U = T>
    requires(!std::is_void_v<U>) static Result ok(U value)
    {
        return Result(Success<T>{std::move(value)});
    }
    static Result ok() requires std::is_void_v<T> { return Result(Success<void>{}); }
    static Result err(Failure failure) { return Result(Error{std::move(failure)}); }

    [[nodiscard]] bool isSuccess() const { return _state.index() == 0; }
    [[nodiscard]] bool isError() const { return _state.index() == 1; }

    /// The value of a `Success`; must not be called on an `Error`.
    template <typename U = T>
    requires(!std::is_void_v<U>) [[nodiscard]] const U &value() const
    {
        return std::get<0>(_state).value;
    }
    /// The failure of an `Error`; must not be called on a `Success`.
    [[nodiscard]] const Failure &failure() const { return std::get<1>(_state).failure; }

    /// The value of a `Success`, else nothing. A `Success` whose value is itself an empty
    /// optional also gives nothing.
    template <typename U = T>
    requires(!std::is_void_v<U>) [[nodiscard]] auto valueOrNull() const
    {
        if constexpr (result_detail::IsOptional<U>::value) {
            return isSuccess() ? value() : U{};
        } else {
            return isSuccess() ? std::optional<U>(value()) : std::optional<U>();
        }
    }

    /// Calls exactly one handler, once: `success` with the value (with nothing for
    /// `Result<void>`), or `failure` with the failure; returns what it returned.
    template <typename OnSuccess, typename OnFailure>
    decltype(auto) when(OnSuccess &&success, OnFailure &&failure) const
    {
        if (isError())
            return std::invoke(std::forward<OnFailure>(failure), this->failure());
        if constexpr (std::is_void_v<T>)
            return std::invoke(std::forward<OnSuccess>(success));
        else
            return std::invoke(std::forward<OnSuccess>(success), value());
    }

    /// "Result.ok(<value>)" or "Result.err(<failure>)".
    [[nodiscard]] QString toString() const
    {
        if (isError())
            return QStringLiteral("Result.err(") + failure().toString() + QLatin1Char(')');
        if constexpr (std::is_void_v<T>)
            return QStringLiteral("Result.ok(null)");
        else
            return QStringLiteral("Result.ok(") + resultValueText(value()) + QLatin1Char(')');
    }

    friend bool operator==(const Result &a, const Result &b) requires(std::is_void_v<T> ||
                                                                      std::equality_comparable<T>)
    {
        if (a._state.index() != b._state.index())
            return false;
        if (a.isError())
            return a.failure() == b.failure();
        if constexpr (std::is_void_v<T>)
            return true;
        else
            return a.value() == b.value();
    }

private:
    std::variant<Success<T>, Error> _state;
};

/// A `Success` hashes as its value, an `Error` as its failure.
template <typename T> size_t qHash(const Result<T> &result, size_t seed = 0)
{
    using ::qHash; // Qt's overloads for plain values
    if (result.isError())
        return qHash(result.failure(), seed);
    if constexpr (std::is_void_v<T>)
        return seed;
    else
        return qHash(result.value(), seed);
}

/// Text form of a thrown object: a `Failure`'s text form, a standard exception's `what()`, a
/// thrown text or number as itself.
QString describeThrown(const std::exception_ptr &thrown);

/// The thrown object as a `Failure` when it is one (for error mappers that pass a
/// `KeychainFailure` through unchanged), else nothing.
std::optional<Failure> thrownFailure(const std::exception_ptr &thrown);

/// Maps what an operation threw to the failure of its `Error`.
using GuardErrorMapper = std::function<Failure(const std::exception_ptr &thrown)>;

namespace result_detail {

template <typename T> struct TaskValue
{
    using type = T;
    static constexpr bool isTask = false;
};
template <typename T> struct TaskValue<QCoro::Task<T>>
{
    using type = T;
    static constexpr bool isTask = true;
};

template <typename Op> using GuardedValue = typename TaskValue<std::invoke_result_t<Op &>>::type;

} // namespace result_detail

/// Runs `operation` (a callable returning a `QCoro::Task`, or a plain value) and turns anything
/// it throws — before its first suspension or after — into an `Error`. Without `onError` the
/// failure is an `UnknownFailure` with the thrown object's text form and the object as cause.
/// `onError` itself is not guarded: what it throws fails the returned task.
template <typename Op>
QCoro::Task<Result<result_detail::GuardedValue<Op>>> runGuarded(Op operation,
                                                                GuardErrorMapper onError = {})
{
    using T = result_detail::GuardedValue<Op>;
    constexpr bool isTask = result_detail::TaskValue<std::invoke_result_t<Op &>>::isTask;
    std::exception_ptr thrown;
    try {
        if constexpr (std::is_void_v<T>) {
            // The task and the value are named locals: GCC 12 destroys temporaries inside a
            // co_await expression twice.
            if constexpr (isTask) {
                auto task = operation();
                co_await task;
            } else {
                operation();
            }
            co_return Result<T>(Success<void>{});
        } else {
            if constexpr (isTask) {
                auto task = operation();
                T value = co_await task;
                co_return Result<T>(Success<T>{std::move(value)});
            } else {
                co_return Result<T>(Success<T>{operation()});
            }
        }
    } catch (...) {
        thrown = std::current_exception();
    }
    if (onError)
        co_return Result<T>(Error{onError(thrown)});
    co_return Result<T>(Error{UnknownFailure(describeThrown(thrown), std::nullopt, thrown)});
}

} // namespace morvane

#include "core/foreign_macros_pop.h"
