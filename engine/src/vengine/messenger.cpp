/*
 * Carries byte messages to the handler registered for a channel and brings back at most one
 * answer. send queues the message on the messenger's thread, where deliver looks up the handler,
 * so a handler set before that turn still gets it. The sink that deliver builds travels in a
 * MessageReply and calls onReply on the messenger's thread.
 */
#include "vengine/messenger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace vengine {

// Shared by all copies of one reply, so its destructor runs only when the last copy is gone.
struct MessageReply::State
{
    Sink sink;
    std::atomic_bool answered{false};
    ~State()
    {
        // A handler that dropped its reply without answering: the caller must not wait forever.
        if (!answered.exchange(true) && sink)
            sink(std::nullopt);
    }
};

MessageReply::MessageReply(Sink sink) : _state(std::make_shared<State>())
{
    _state->sink = std::move(sink);
}

void MessageReply::operator()(std::optional<QByteArray> answer) const
{
    // The atomic exchange lets the first answer win when copies are used from several threads;
    // later answers, and those on a default-constructed reply, are ignored.
    if (!_state || _state->answered.exchange(true))
        return;
    _state->sink(std::move(answer));
}

BinaryMessenger::BinaryMessenger(QObject *parent) : QObject(parent) {}

BinaryMessenger::~BinaryMessenger() = default;

void BinaryMessenger::setMessageHandler(const QString &channel, MessageHandler handler)
{
    if (handler)
        _handlers.insert(channel, std::make_shared<MessageHandler>(std::move(handler)));
    else
        _handlers.remove(channel);
}

bool BinaryMessenger::hasHandler(const QString &channel) const
{
    return _handlers.contains(channel);
}

void BinaryMessenger::send(const QString &channel, QByteArray message,
                           std::function<void(std::optional<QByteArray>)> onReply)
{
    QPointer<BinaryMessenger> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, channel, message = std::move(message), onReply = std::move(onReply)]() mutable {
            if (self)
                self->deliver(channel, message, std::move(onReply));
        },
        Qt::QueuedConnection);
}

void BinaryMessenger::deliver(const QString &channel, const QByteArray &message,
                              std::function<void(std::optional<QByteArray>)> onReply)
{
    QPointer<BinaryMessenger> self(this);
    // Answers may come from a worker thread; they are always handed back on this thread.
    auto sink = [self, onReply = std::move(onReply)](std::optional<QByteArray> answer) {
        // Once the messenger is gone the answer is dropped and onReply does not run.
        if (!self)
            return;
        // An answer given on the messenger's own thread reaches onReply at once, inside the
        // handler's call; one from another thread is queued.
        if (QThread::currentThread() == self->thread()) {
            if (onReply)
                onReply(std::move(answer));
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [onReply, answer = std::move(answer)]() mutable {
                if (onReply)
                    onReply(std::move(answer));
            },
            Qt::QueuedConnection);
    };
    MessageReply reply(std::move(sink));
    const auto it = _handlers.constFind(channel);
    if (it == _handlers.constEnd()) {
        reply(std::nullopt);
        return;
    }
    // Keep the handler alive even if it replaces itself while running.
    const std::shared_ptr<MessageHandler> handler = it.value();
    (*handler)(message, reply);
}

} // namespace vengine
