// The hand-over from the core thread to the engine's thread: order, the bound per turn of the
// event loop, and what becomes of the calls left when the engine goes.
#include "core_event_inbox.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <vtest/await.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace vintor;

TEST(CoreEventInbox, ManyCallsFromAnotherThread_RunInOrderHereAFewATurnWithTimersBetween)
{
    // GIVEN an inbox of four calls a turn, and a timer that counts the loop's turns
    constexpr int perTurn = 4;
    constexpr int callCount = 50;
    CoreEventInbox inbox(perTurn);
    QObject context;
    int turn = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] { ++turn; });
    turns.start();
    // WHEN another thread posts fifty calls before this one turns its loop once
    std::vector<int> order;
    std::vector<int> turnOf;
    bool foreignThread = false;
    std::thread core([&] {
        for (int i = 0; i < callCount; ++i)
            inbox.post(&context, [&, i] {
                foreignThread |= QThread::currentThread() != qApp->thread();
                order.push_back(i);
                turnOf.push_back(turn);
            });
    });
    core.join();
    ASSERT_TRUE(vtest::waitUntil([&] { return int(order.size()) == callCount; }, 5000, 1));
    // THEN they all ran on this thread, in the order posted
    EXPECT_FALSE(foreignThread);
    for (int i = 0; i < callCount; ++i)
        EXPECT_EQ(order[i], i);
    // AND no turn ran more than four of them, the timer firing between each four and the next
    std::map<int, int> callsInTurn;
    for (int t : turnOf)
        ++callsInTurn[t];
    for (const auto &[t, count] : callsInTurn)
        EXPECT_LE(count, perTurn) << "turn " << t;
    EXPECT_GE(int(callsInTurn.size()), callCount / perTurn);
}

TEST(CoreEventInbox, CallForAGoneContext_IsSkippedTheOthersRun)
{
    CoreEventInbox inbox;
    QObject kept;
    auto gone = std::make_unique<QObject>();
    std::vector<QString> ran;
    inbox.post(&kept, [&] { ran.push_back(QStringLiteral("first")); });
    inbox.post(gone.get(), [&] { ran.push_back(QStringLiteral("gone")); });
    inbox.post(&kept, [&] { ran.push_back(QStringLiteral("last")); });
    gone.reset();
    ASSERT_TRUE(vtest::waitUntil([&] { return ran.size() >= 2; }, 2000, 1));
    vtest::deliverQueued();
    EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("last")}));
}

TEST(CoreEventInbox, ReleasedByItsOwner_OwnersCallsDroppedTheOthersStillDelivered)
{
    // GIVEN calls waiting for the owner and for an operation's caller
    auto owner = std::make_unique<QObject>();
    QObject caller;
    std::vector<QString> ran;
    {
        CoreEventInbox inbox;
        inbox.post(owner.get(), [&] { ran.push_back(QStringLiteral("event")); });
        inbox.post(&caller, [&] { ran.push_back(QStringLiteral("outcome")); });
        // WHEN the owner releases the inbox and both go before the loop turns
        inbox.releaseTo(owner.get());
    }
    owner.reset();
    // THEN the caller still gets its outcome, and the owner's event is gone
    ASSERT_TRUE(vtest::waitUntil([&] { return !ran.empty(); }, 2000, 1));
    vtest::deliverQueued();
    EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("outcome")}));
}

TEST(CoreEventInbox, OwnerDestroyedByOneOfItsCalls_TheTurnsOtherOutcomesStillDelivered)
{
    // GIVEN an inbox owned by an object, and a turn whose first call destroys that owner
    auto *owner = new QObject;
    auto *inbox = new CoreEventInbox(CoreEventInbox::defaultCallsPerTurn, owner);
    QObject caller;
    std::vector<QString> ran;
    inbox->post(owner, [&] {
        ran.push_back(QStringLiteral("destroys"));
        delete owner;
    });
    inbox->post(owner, [&] { ran.push_back(QStringLiteral("event")); });
    inbox->post(&caller, [&] { ran.push_back(QStringLiteral("outcome")); });
    // WHEN the loop turns THEN the owner's later call is dropped and the caller's still runs
    ASSERT_TRUE(vtest::waitUntil([&] { return ran.size() >= 2; }, 2000, 1));
    vtest::deliverQueued();
    EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("destroys"), QStringLiteral("outcome")}));
}

TEST(CoreEventInbox, PostedWhileTheCoreThreadHoldsIt_RunOnlyOnceItsWorkIsDone)
{
    // GIVEN a core thread inside a piece of its work, holding the inbox, that posts two calls
    // and then tells this thread through a plain queued call, sent after them
    CoreEventInbox inbox;
    QObject context;
    std::vector<QString> ran;
    std::atomic<bool> told{false};
    std::atomic<bool> workDone{false};
    std::thread core([&] {
        const CoreEventInbox::Held working(&inbox);
        {
            // Holds nest: the inner one ending wakes nothing.
            const CoreEventInbox::Held inner(&inbox);
            inbox.post(&context, [&] { ran.push_back(QStringLiteral("update")); });
        }
        inbox.post(&context, [&] { ran.push_back(QStringLiteral("outcome")); });
        QMetaObject::invokeMethod(
            &context, [&] { told = true; }, Qt::QueuedConnection);
        while (!workDone)
            std::this_thread::yield();
    });
    // WHEN this thread has run what was queued after the posts
    const bool heard = vtest::waitUntil([&] { return told.load(); }, 5000, 1);
    const std::vector<QString> beforeTheEnd = ran;
    // THEN none of them has run while the work goes on
    workDone = true;
    core.join();
    ASSERT_TRUE(heard);
    EXPECT_TRUE(beforeTheEnd.empty()) << beforeTheEnd.size() << " ran during the work";
    // AND once the work is done they run, in the order posted
    ASSERT_TRUE(vtest::waitUntil([&] { return ran.size() == 2; }, 5000, 1));
    EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("update"), QStringLiteral("outcome")}));
}
