/*
 * Turns method calls and their outcomes into channel messages and back. A call is encoded in
 * invokeMethod, decoded in the lambda that setMethodCallHandler installs, answered through
 * MethodResult, and decoded again before done runs. invoke wraps that callback in a coroutine, and
 * call builds on invoke by turning error and not-implemented outcomes into exceptions. The
 * messenger holds the installed handler, so the channel object itself may go away.
 */
#include "vengine/method_channel.h"

#include <coroutine>

namespace vengine {

MissingPluginException::MissingPluginException(QString channel, QString method)
    : _channel(std::move(channel)), _method(std::move(method))
{
    // Kept as bytes in the exception, so that the pointer what() returns stays valid as long as
    // the exception does. Both arguments go to one arg() call, so a "%2" inside the method name is
    // not replaced by the channel.
    _what = QStringLiteral("No implementation found for method %1 on channel %2")
                .arg(_method, _channel)
                .toUtf8();
}

PlatformException::PlatformException(QString code, QString message, QVariant details)
    : _code(std::move(code)), _message(std::move(message)), _details(std::move(details))
{
    _what = QStringLiteral("PlatformException(%1, %2)").arg(_code, _message).toUtf8();
}

void MethodResult::success(const QVariant &value) const
{
    answer(MethodOutcome::success(value));
}

void MethodResult::error(const QString &code, const QString &message, const QVariant &details) const
{
    answer(MethodOutcome::error(code, message, details));
}

void MethodResult::notImplemented() const
{
    answer(MethodOutcome::notImplemented());
}

// Encodes the outcome and sends it, so each of the three answering methods ends here. A value that
// the codec refuses becomes a "codec_error" answer, which holds only strings and a null and
// therefore can be encoded; the caller gets an error instead of silence.
void MethodResult::answer(const MethodOutcome &outcome) const
{
    QByteArray bytes;
    try {
        bytes = StandardMethodCodec::encodeOutcome(outcome);
    } catch (const CodecError &e) {
        bytes = StandardMethodCodec::encodeOutcome(
            MethodOutcome::error(QStringLiteral("codec_error"), QString::fromUtf8(e.what())));
    }
    _reply(std::move(bytes));
}

MethodChannel::MethodChannel(QString name, BinaryMessenger *messenger)
    : _name(std::move(name)), _messenger(messenger)
{
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (!_messenger)
        return;
    if (!handler) {
        _messenger->setMessageHandler(_name, {});
        return;
    }
    _messenger->setMessageHandler(_name, [handler = std::move(handler)](const QByteArray &message,
                                                                        MessageReply reply) {
        MethodCall call;
        try {
            // A message that cannot be decoded is answered here and the handler is not called.
            call = StandardMethodCodec::decodeMethodCall(message);
        } catch (const CodecError &e) {
            MethodResult(reply).error(QStringLiteral("codec_error"), QString::fromUtf8(e.what()));
            return;
        }
        handler(call, MethodResult(reply));
    });
}

void MethodChannel::invokeMethod(const QString &method, const QVariant &arguments,
                                 std::function<void(MethodOutcome)> done) const
{
    // Encoding happens here, on the caller's side, so the value the caller keeps and the value
    // the handler gets are separate copies.
    QByteArray message = StandardMethodCodec::encodeMethodCall({method, arguments});
    // Reached only after encoding, so unsupported arguments throw to the caller even without a
    // messenger. In that case done runs before this call returns, not on a later turn.
    if (!_messenger) {
        if (done)
            done(MethodOutcome::notImplemented());
        return;
    }
    _messenger->send(_name, std::move(message),
                     [done = std::move(done)](std::optional<QByteArray> answer) {
                         if (!done)
                             return;
                         // No answer at all and an empty answer both end as not implemented;
                         // decodeOutcome handles the empty one.
                         if (!answer) {
                             done(MethodOutcome::notImplemented());
                             return;
                         }
                         try {
                             done(StandardMethodCodec::decodeOutcome(*answer));
                         } catch (const CodecError &e) {
                             done(MethodOutcome::error(QStringLiteral("codec_error"),
                                                       QString::fromUtf8(e.what())));
                         }
                     });
}

namespace {

// Lets a coroutine wait for the callback of invokeMethod. It lives in the waiting coroutine's
// frame, so the captured this stays valid until the resume.
struct OutcomeAwaiter
{
    const MethodChannel *channel;
    QString method;
    QVariant arguments;
    MethodOutcome outcome;

    bool await_ready() const noexcept { return false; }
    // A value the codec cannot carry throws from here, which resumes the caller with it.
    void await_suspend(std::coroutine_handle<> handle)
    {
        channel->invokeMethod(method, arguments, [this, handle](MethodOutcome o) {
            outcome = std::move(o);
            // Must stay the last step: the resumed coroutine may finish and destroy this awaiter
            // before resume() returns.
            handle.resume();
        });
    }
    MethodOutcome await_resume() { return std::move(outcome); }
};

} // namespace

QCoro::Task<MethodOutcome> MethodChannel::invoke(QString method, QVariant arguments) const
{
    // Copy the handle: the awaiting coroutine may outlive this channel object. The awaiter is a
    // named local: GCC 12 mishandles temporaries inside co_await expressions.
    const MethodChannel self = *this;
    OutcomeAwaiter awaiter{&self, std::move(method), std::move(arguments), {}};
    MethodOutcome outcome = co_await awaiter;
    co_return outcome;
}

QCoro::Task<QVariant> MethodChannel::call(QString method, QVariant arguments) const
{
    // Copied before the wait, because the channel object may be gone when the coroutine resumes.
    // For the same reason nothing after co_await reads a member.
    const QString channelName = _name;
    // The method name is copied, not moved, since the exception at the end still needs it.
    auto pending = invoke(method, std::move(arguments));
    const MethodOutcome outcome = co_await pending;
    switch (outcome.kind) {
    case MethodOutcome::Kind::Success:
        co_return outcome.value;
    case MethodOutcome::Kind::Error:
        throw PlatformException(outcome.code, outcome.message, outcome.details);
    case MethodOutcome::Kind::NotImplemented:
        break;
    }
    throw MissingPluginException(channelName, method);
}

} // namespace vengine
