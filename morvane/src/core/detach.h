#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <source_location>
#include <utility>

namespace morvane {

/// An error that escaped work nobody waits for: what the work was, the error's text and where
/// the work was started ("file.cpp:42"). C++ keeps no stack of a suspended coroutine, so the
/// place of its start stands in for one.
struct DetachedError
{
    QString what;
    QString error;
    QString startedAt;
};

/// Receives every escaped error. Until the application installs its own (its diagnostic log),
/// errors are printed as warnings.
using DetachedErrorSink = std::function<void(const DetachedError &)>;

/// Replaces the sink; an empty function restores the warning.
void setDetachedErrorSink(DetachedErrorSink sink);

/// Reports a thrown error of the detached work `what`, started at `where`, to the sink.
void reportDetachedError(const QString &what, const std::exception_ptr &thrown,
                         std::source_location where = std::source_location::current());

/// "file.cpp:42" of a place in the source.
[[nodiscard]] QString describePlace(const std::source_location &where);

namespace detach_detail {

template <typename T>
QCoro::Task<> runDetached(QCoro::Task<T> task, QString what, std::source_location where)
{
    try {
        co_await task;
    } catch (...) {
        reportDetachedError(what, std::current_exception(), where);
    }
}

} // namespace detach_detail

/// Lets `task` run to its end without waiting for it. An error that escapes it is never
/// swallowed: it reaches the sink with `what` (a few words naming the work) and the place of
/// the call.
template <typename T>
void detach(QCoro::Task<T> &&task, QString what,
            std::source_location where = std::source_location::current())
{
    // The wrapper keeps running after its handle goes out of scope.
    auto running = detach_detail::runDetached(std::move(task), std::move(what), where);
    Q_UNUSED(running);
}

} // namespace morvane
