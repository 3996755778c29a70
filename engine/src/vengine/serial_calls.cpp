/*
 * Queues operations and answers them one by one from a single drain coroutine, which enqueue
 * starts when none is running and which ends with an empty queue.
 */
#include "vengine/serial_calls.h"

#include <QPointer>

namespace vengine {

SerialCalls::SerialCalls(QString failureCode, std::function<void(const QString &)> onFailure,
                         QObject *parent)
    : QObject(parent), _failureCode(std::move(failureCode)), _onFailure(std::move(onFailure))
{
}

void SerialCalls::enqueue(Operation operation, MethodResult result)
{
    _queue.push_back({std::move(operation), std::move(result)});
    if (!_draining)
        drain();
}

QCoro::Task<> SerialCalls::drain()
{
    QPointer<SerialCalls> self(this);
    _draining = true;
    while (self && !self->_queue.empty()) {
        // Moved into the coroutine's frame, so the operation's captures outlive its task and the
        // call can be answered even if this object is destroyed during the wait.
        Pending next = std::move(self->_queue.front());
        self->_queue.pop_front();
        try {
            // A named task: GCC 12 mishandles temporaries inside co_await expressions.
            auto operationTask = next.operation();
            const MethodOutcome outcome = co_await operationTask;
            next.result.answer(outcome);
        } catch (const std::exception &e) {
            const QString text = QString::fromUtf8(e.what());
            // self is tested again because the object may have gone while the operation ran.
            if (self && self->_onFailure)
                self->_onFailure(text);
            next.result.error(self ? self->_failureCode : QString(), text);
        }
    }
    if (self)
        self->_draining = false;
}

} // namespace vengine
