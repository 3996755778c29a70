#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <utility>

namespace morvane {

/// Receives an error that escaped work nobody waits for: what the work was, and the error's
/// text. Until the application installs its own (its diagnostic log), errors are printed as
/// warnings.
using DetachedErrorSink = std::function<void(const QString &what, const QString &error)>;

/// Replaces the sink; an empty function restores the warning.
void setDetachedErrorSink(DetachedErrorSink sink);

/// Reports a thrown error of the detached work `what` to the sink.
void reportDetachedError(const QString &what, const std::exception_ptr &thrown);

namespace detach_detail {

template <typename T> QCoro::Task<> runDetached(QCoro::Task<T> task, QString what)
{
    try {
        co_await task;
    } catch (...) {
        reportDetachedError(what, std::current_exception());
    }
}

} // namespace detach_detail

/// Lets `task` run to its end without waiting for it. An error that escapes it is never
/// swallowed: it reaches the sink with `what` (a few words naming the work).
template <typename T> void detach(QCoro::Task<T> &&task, QString what)
{
    // The wrapper keeps running after its handle goes out of scope.
    auto running = detach_detail::runDetached(std::move(task), std::move(what));
    Q_UNUSED(running);
}

} // namespace morvane
