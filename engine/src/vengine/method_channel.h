#pragma once

#include "vengine/export.h"
#include "vengine/messenger.h"
#include "vengine/standard_codec.h"

#include <QCoroTask>
#include <QPointer>

#include <exception>
#include <functional>

namespace vengine {

/// The error a caller sees when the other side has no handler for a call, or answered it as
/// not implemented.
class VENGINE_EXPORT MissingPluginException : public std::exception
{
public:
    MissingPluginException(QString channel, QString method);
    const char *what() const noexcept override { return _what.constData(); }
    QString channel() const { return _channel; }
    QString method() const { return _method; }

private:
    QString _channel;
    QString _method;
    QByteArray _what;
};

/// An error answered by the other side.
class VENGINE_EXPORT PlatformException : public std::exception
{
public:
    PlatformException(QString code, QString message, QVariant details = {});
    const char *what() const noexcept override { return _what.constData(); }
    QString code() const { return _code; }
    QString message() const { return _message; }
    QVariant details() const { return _details; }

private:
    QString _code;
    QString _message;
    QVariant _details;
    QByteArray _what;
};

/// The handler's side of one call: answer once with a value, an error or not-implemented.
/// May be answered from any thread. Dropping it unanswered counts as not implemented.
class VENGINE_EXPORT MethodResult
{
public:
    explicit MethodResult(MessageReply reply) : _reply(std::move(reply)) {}
    void success(const QVariant &value = {}) const;
    void error(const QString &code, const QString &message = {},
               const QVariant &details = {}) const;
    void notImplemented() const;
    void answer(const MethodOutcome &outcome) const;

private:
    MessageReply _reply;
};

using MethodCallHandler = std::function<void(const MethodCall &call, MethodResult result)>;

/// A named channel speaking the standard method codec over a messenger. The channel object is
/// a light handle: the messenger keeps the handler alive, and calls in flight survive the
/// channel object.
class VENGINE_EXPORT MethodChannel
{
public:
    MethodChannel(QString name, BinaryMessenger *messenger);

    QString name() const { return _name; }

    /// Installs the handler; an empty handler removes it.
    void setMethodCallHandler(MethodCallHandler handler) const;

    /// Calls a method; `done` runs on the messenger's thread.
    void invokeMethod(const QString &method, const QVariant &arguments,
                      std::function<void(MethodOutcome)> done) const;

    /// Awaitable call: the answer's value; throws MissingPluginException for a missing handler
    /// or a not-implemented answer, PlatformException for an error answer, CodecError for a
    /// value the codec cannot carry.
    QCoro::Task<QVariant> call(QString method, QVariant arguments = {}) const;

    /// Awaitable call that never throws for the answer's kind.
    QCoro::Task<MethodOutcome> invoke(QString method, QVariant arguments = {}) const;

private:
    QString _name;
    QPointer<BinaryMessenger> _messenger;
};

} // namespace vengine
