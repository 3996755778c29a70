#pragma once

#include "vengine/export.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vengine {

/// Answers one message exactly once, from any thread; the answer is delivered on the
/// messenger's thread. An answer that is never given reaches the caller as "no handler".
class VENGINE_EXPORT MessageReply
{
public:
    using Sink = std::function<void(std::optional<QByteArray>)>;
    MessageReply() = default;
    explicit MessageReply(Sink sink);
    void operator()(std::optional<QByteArray> answer) const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

using MessageHandler = std::function<void(const QByteArray &message, MessageReply reply)>;

/// Named binary channels between the App library and the host's native side. Handlers run on
/// the messenger's (main) thread, always after the sender's current call has returned, so a
/// send never re-enters the sender. A message to a channel without handler is answered with
/// no answer at all (std::nullopt).
class VENGINE_EXPORT BinaryMessenger : public QObject
{
    Q_OBJECT
public:
    explicit BinaryMessenger(QObject *parent = nullptr);
    ~BinaryMessenger() override;

    /// Installs (or, with an empty handler, removes) the handler of a channel.
    void setMessageHandler(const QString &channel, MessageHandler handler);
    bool hasHandler(const QString &channel) const;

    /// Sends a message; `onReply` runs on the messenger's thread with the answer.
    void send(const QString &channel, QByteArray message,
              std::function<void(std::optional<QByteArray>)> onReply);

private:
    void deliver(const QString &channel, const QByteArray &message,
                 std::function<void(std::optional<QByteArray>)> onReply);

    QHash<QString, std::shared_ptr<MessageHandler>> _handlers;
};

} // namespace vengine
