#pragma once

#include "vengine/export.h"
#include "vengine/method_channel.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <utility>

namespace vengine {

/// The messenger a client calls over: the one it was given (none once that one is gone), or
/// else the running engine's, looked up at each call (none without an engine).
class VENGINE_EXPORT ClientMessenger
{
public:
    explicit ClientMessenger(BinaryMessenger *messenger);

    [[nodiscard]] BinaryMessenger *get() const;

private:
    bool _own;
    QPointer<BinaryMessenger> _messenger;
};

/// The calling side of one plug-in channel, for a client that reports every failure as its own
/// `Error` (constructible from a code and a message). Given a messenger it calls over that one;
/// given none, over the running engine's, looked up at each call.
template <typename Error> class ChannelClient
{
public:
    /// How the client words the failures of a call.
    struct Failures
    {
        /// The code when there is no channel or no plug-in answers on it.
        QString unavailable;
        /// The message when there is no messenger to call over.
        QString noChannel;
        /// The message, the method's name appended, when no plug-in answers the method.
        QString noAnswer;
        /// The code of an error answer that names none.
        QString error;
    };

    ChannelClient(QString channel, BinaryMessenger *messenger, Failures failures)
        : _channel(std::move(channel)), _messenger(messenger), _failures(std::move(failures))
    {
    }

    /// The answer's value; throws `Error` for no channel, an error answer (its code and
    /// message) or no plug-in answering, and `CodecError` for a value the codec cannot carry.
    QCoro::Task<QVariant> call(QString method, QVariant arguments) const
    {
        // Everything the answer needs is copied first: the client may go while a call waits.
        const Failures failures = _failures;
        BinaryMessenger *messenger = _messenger.get();
        if (!messenger)
            throw Error(failures.unavailable, failures.noChannel);
        const MethodChannel channel(_channel, messenger);
        try {
            auto calling = channel.call(method, std::move(arguments));
            QVariant value = co_await calling;
            co_return value;
        } catch (const PlatformException &answered) {
            throw Error(answered.code().isEmpty() ? failures.error : answered.code(),
                        answered.message());
        } catch (const MissingPluginException &) {
            throw Error(failures.unavailable, failures.noAnswer + method);
        }
    }

private:
    QString _channel;
    ClientMessenger _messenger;
    Failures _failures;
};

} // namespace vengine
