/*
 * Checks how a ChannelClient turns the answer to a channel call into either a plain value or an
 * exception of the client's own error type. Each test sets a MethodChannel handler in the role of
 * the plug-in, calls through a client on the same channel name and awaits the task, which is where
 * a failure is thrown. The two sides meet only through that name and the messenger, so both have
 * to match. A client given no messenger uses the running Engine, so the results also depend on
 * whether one exists in the process.
 */
#include "vengine/channel_client.h"
#include "vengine/engine.h"

#include <QCoroTask>
#include <vtest/await.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace vengine;

namespace {

using vtest::await;

/// A client's own error: what the tests read of each failure.
class ClientError : public std::runtime_error
{
public:
    // Inside the parentheses `code` and `message` mean the parameters, not the fields of the same
    // name. The base class takes its own UTF-8 copy for what(), while the fields keep the QStrings
    // the tests compare.
    ClientError(QString code, const QString &message)
        : std::runtime_error(message.toStdString()), code(std::move(code)), message(message)
    {
    }
    QString code;
    QString message;
};

using Client = ChannelClient<ClientError>;

const QString channelName = QStringLiteral("test/client");

Client::Failures failures()
{
    // The order matters, as all four are strings: the code when nobody answers, the text when
    // there is no messenger, the start of the text for an unanswered method, and the code for an
    // error that has none. The method name is put straight after the third, hence its trailing
    // space: calling "other" gives "The test plug-in does not answer other".
    return {QStringLiteral("test_unavailable"), QStringLiteral("No test channel"),
            QStringLiteral("The test plug-in does not answer "), QStringLiteral("test_error")};
}

struct Answer
{
    QVariant value;
    std::optional<ClientError> error;
};

// Folds both endings of a call into one value, so a table of cases can check them without a try
// block each. An exception of another type is not caught here and fails the test.
Answer answerOf(const Client &client, const QString &method)
{
    try {
        return {await(client.call(method, QVariantMap{{QStringLiteral("k"), 1}})), std::nullopt};
    } catch (const ClientError &error) {
        return {{}, error};
    }
}

} // namespace

TEST(ChannelClient, EachAnswerOrMissingChannel_ValueOrTheClientsError)
{
    // GIVEN a plug-in that answers each method its own way
    BinaryMessenger messenger;
    const MethodChannel plugin(channelName, &messenger);
    plugin.setMethodCallHandler([](const MethodCall &call, MethodResult result) {
        if (call.method == QLatin1String("echo"))
            result.success(call.arguments);
        else if (call.method == QLatin1String("refuse"))
            result.error(QStringLiteral("locked"), QStringLiteral("it is locked"));
        else if (call.method == QLatin1String("fail"))
            result.error(QString(), QStringLiteral("it broke"));
        else
            result.notImplemented();
    });
    // The clients differ only in their messenger: one with a handler, one that nobody listens on,
    // none at all, and one destroyed before the call.
    const Client client(channelName, &messenger, failures());
    BinaryMessenger empty;
    const Client withoutPlugin(channelName, &empty, failures());
    const Client withoutEngine(channelName, nullptr, failures());
    auto gone = std::make_unique<BinaryMessenger>();
    const Client messengerGone(channelName, gone.get(), failures());
    // The client was built while the messenger lived and is called after its end, so it has to
    // notice the loss rather than follow the old pointer.
    gone.reset();
    // With an engine left running, the client without a messenger would call over it and the "No
    // test channel" case would no longer hold.
    ASSERT_EQ(Engine::instance(), nullptr);

    struct Case
    {
        const char *what;
        // A reference, so the clients above must outlive the table.
        const Client &client;
        QString method;
        QString code;
        QString message;
    };
    const Case cases[] = {
        {"an error answer keeps its code", client, QStringLiteral("refuse"),
         QStringLiteral("locked"), QStringLiteral("it is locked")},
        {"an error answer without a code", client, QStringLiteral("fail"),
         QStringLiteral("test_error"), QStringLiteral("it broke")},
        {"a method the plug-in does not know", client, QStringLiteral("other"),
         QStringLiteral("test_unavailable"),
         QStringLiteral("The test plug-in does not answer other")},
        {"no plug-in on the channel", withoutPlugin, QStringLiteral("echo"),
         QStringLiteral("test_unavailable"),
         QStringLiteral("The test plug-in does not answer echo")},
        {"no engine in the process", withoutEngine, QStringLiteral("echo"),
         QStringLiteral("test_unavailable"), QStringLiteral("No test channel")},
        {"its messenger is gone", messengerGone, QStringLiteral("echo"),
         QStringLiteral("test_unavailable"), QStringLiteral("No test channel")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = answerOf(c.client, c.method);
        // Stops the test here, because the next lines read the optional and it must hold an error.
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->code, c.code);
        EXPECT_EQ(answer.error->message, c.message);
    }
    // AND a success is the plug-in's value
    const Answer echoed = answerOf(client, QStringLiteral("echo"));
    EXPECT_FALSE(echoed.error);
    EXPECT_EQ(echoed.value.toMap().value(QStringLiteral("k")).toInt(), 1);
}

TEST(ChannelClient, WithoutAMessenger_CallsOverTheRunningEngine)
{
    // GIVEN an engine whose messenger has the plug-in, and a client given no messenger
    Engine engine;
    // The engine is declared first and so destroyed last, after the channel that uses its
    // messenger.
    const MethodChannel plugin(channelName, engine.messenger());
    plugin.setMethodCallHandler(
        [](const MethodCall &, MethodResult result) { result.success(QStringLiteral("yes")); });
    const Client client(channelName, nullptr, failures());
    // WHEN it calls THEN the engine's plug-in answers
    const Answer answer = answerOf(client, QStringLiteral("ask"));
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(answer.value.toString(), QStringLiteral("yes"));
}

TEST(ChannelClient, ClientGoneWhileTheCallWaits_AnswerStillArrives)
{
    // GIVEN a plug-in that answers an error later
    BinaryMessenger messenger;
    const MethodChannel plugin(channelName, &messenger);
    std::optional<MethodResult> pending;
    // The handler returns without answering, and the copy in `pending` keeps the call open. If no
    // copy were kept, the call would end as not implemented.
    plugin.setMethodCallHandler(
        [&pending](const MethodCall &, MethodResult result) { pending.emplace(result); });
    auto client = std::make_unique<Client>(channelName, &messenger, failures());
    // WHEN the client goes before the answer comes
    auto calling = client->call(QStringLiteral("slow"), {});
    // The request is still queued at this point: the handler first runs when waitUntil turns the
    // event loop.
    client.reset();
    vtest::waitUntil([&] { return pending.has_value(); });
    ASSERT_TRUE(pending);
    // The empty code must be replaced by the client's fallback "test_error", so the waiting call
    // still needs that text after the client itself has been destroyed.
    pending->error(QString(), QStringLiteral("late"));
    // THEN the caller still gets the error as the client words it
    try {
        await(std::move(calling));
        ADD_FAILURE() << "the call succeeded";
    } catch (const ClientError &error) {
        EXPECT_EQ(error.code, QStringLiteral("test_error"));
    }
}
