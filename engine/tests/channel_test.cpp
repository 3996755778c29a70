/*
 * Runs method calls through a MethodChannel whose caller and handler are the same object in one
 * process. A call is encoded, queued on the messenger and handed to the handler, which answers
 * through its MethodResult; the caller then gets a value, an exception or a MethodOutcome,
 * depending on which method it used. Handlers run from the event loop, so a test has to await or
 * process events before it can see their effect.
 */
#include "vengine/method_channel.h"

#include <QCoroTask>
#include <QSize>
#include <QThread>
#include <QTimer>
#include <vtest/await.h>

#include <gtest/gtest.h>

using namespace vengine;

namespace {

using vtest::await;

class ChannelTest : public ::testing::Test
{
protected:
    BinaryMessenger messenger;
    // Holds the messenger's address, so it is declared after it and destroyed before it.
    MethodChannel channel{QStringLiteral("test/channel"), &messenger};
};

} // namespace

TEST_F(ChannelTest, Call_HandlerAnswers_ValueIsACopy)
{
    // GIVEN a handler that keeps what it got and changes it
    QVariantList seen;
    channel.setMethodCallHandler([&seen](const MethodCall &call, MethodResult result) {
        QVariantList args = call.arguments.toList();
        seen = args;
        // The append detaches `args` from `seen`, so `seen` stays at one item while the answer has
        // two.
        args.append(QStringLiteral("added"));
        result.success(args);
    });
    QVariantList mine{QStringLiteral("a")};
    // WHEN called
    const QVariant answer = await(channel.call(QStringLiteral("echo"), mine));
    // THEN the caller's value is unchanged and the answer is the handler's own copy
    EXPECT_EQ(mine.size(), 1);
    EXPECT_EQ(seen, QVariantList{QStringLiteral("a")});
    EXPECT_EQ(answer.toList().size(), 2);
}

TEST_F(ChannelTest, Call_NotImplementedOrNoHandler_ThrowsMissingPlugin)
{
    // GIVEN no handler at all
    EXPECT_THROW(await(channel.call(QStringLiteral("x"))), MissingPluginException);
    // GIVEN a handler answering not implemented, and one that drops its result
    channel.setMethodCallHandler([](const MethodCall &call, MethodResult result) {
        // Returning lets go of the result unanswered. That has to count as not implemented, or the
        // caller would wait forever.
        if (call.method == QLatin1String("drop"))
            return;
        result.notImplemented();
    });
    EXPECT_THROW(await(channel.call(QStringLiteral("x"))), MissingPluginException);
    EXPECT_THROW(await(channel.call(QStringLiteral("drop"))), MissingPluginException);
    // invoke() reports the same case as an outcome, where call() throws.
    const auto outcome = await(channel.invoke(QStringLiteral("x")));
    EXPECT_EQ(outcome.kind, MethodOutcome::Kind::NotImplemented);
}

TEST_F(ChannelTest, Call_ErrorAnswer_ThrowsPlatformExceptionWithFields)
{
    channel.setMethodCallHandler([](const MethodCall &, MethodResult result) {
        result.error(QStringLiteral("bad"), QStringLiteral("Mal"), 7);
    });
    try {
        await(channel.call(QStringLiteral("x")));
        FAIL() << "expected an error";
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("bad"));
        EXPECT_EQ(e.message(), QStringLiteral("Mal"));
        EXPECT_EQ(e.details().toLongLong(), 7);
    }
}

TEST_F(ChannelTest, Call_UnsupportedArgument_ThrowsCodecError)
{
    // No handler is set, so a call that got past the encoding would end in MissingPluginException
    // instead.
    EXPECT_THROW(await(channel.call(QStringLiteral("x"), QVariant::fromValue(QSize(1, 2)))),
                 CodecError);
}

TEST_F(ChannelTest, Reply_FromWorkerThread_DeliveredOnMessengerThread)
{
    // GIVEN a handler that answers from another thread, twice (the second is ignored)
    std::unique_ptr<QThread> worker;
    channel.setMethodCallHandler([&worker](const MethodCall &, MethodResult result) {
        // The result is captured by value because the handler returns, and its parameter ends,
        // while the thread may still be running.
        worker.reset(QThread::create([result] {
            result.success(1);
            result.success(2);
        }));
        worker->start();
    });
    QThread *answeredOn = nullptr;
    QVariant value;
    bool done = false;
    channel.invokeMethod(QStringLiteral("x"), {}, [&](MethodOutcome o) {
        answeredOn = QThread::currentThread();
        value = o.value;
        done = true;
    });
    // Turning this thread's event loop is what lets the answer arrive, since the messenger lives
    // here.
    vtest::waitUntil([&] { return done; }, 2000);
    // Joins the thread before `worker` goes out of scope, as destroying a running QThread aborts
    // the process.
    worker->wait();
    ASSERT_TRUE(done);
    EXPECT_EQ(answeredOn, messenger.thread());
    EXPECT_EQ(value.toLongLong(), 1);
}

TEST_F(ChannelTest, Send_NeverReentersCaller)
{
    bool handled = false;
    channel.setMethodCallHandler([&handled](const MethodCall &, MethodResult result) {
        handled = true;
        result.success();
    });
    channel.invokeMethod(QStringLiteral("x"), {}, [](MethodOutcome) {});
    // Still false right after the call: the handler is queued, so a caller never finds it running
    // inside its own call.
    EXPECT_FALSE(handled);
    QCoreApplication::processEvents();
    EXPECT_TRUE(handled);
}
