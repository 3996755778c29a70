#pragma once

#include "vengine/export.h"
#include "vengine/method_channel.h"

#include <QCoroTask>
#include <QObject>

#include <deque>
#include <functional>

namespace vengine {

/// Runs a plug-in's asynchronous channel calls one at a time, in the order they arrived, and
/// answers each with its outcome. An operation that throws is answered with `failureCode` and
/// the exception's text, after `onFailure` has seen that text (for the plug-in's log).
class VENGINE_EXPORT SerialCalls : public QObject
{
    Q_OBJECT
public:
    using Operation = std::function<QCoro::Task<MethodOutcome>()>;

    SerialCalls(QString failureCode, std::function<void(const QString &)> onFailure,
                QObject *parent = nullptr);

    void enqueue(Operation operation, MethodResult result);

private:
    struct Pending
    {
        Operation operation;
        MethodResult result;
    };

    QCoro::Task<> drain();

    QString _failureCode;
    std::function<void(const QString &)> _onFailure;
    std::deque<Pending> _queue;
    bool _draining = false;
};

} // namespace vengine
