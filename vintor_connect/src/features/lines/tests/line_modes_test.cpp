#include "accounts_test_support.h"
#include "fake_sip_engine.h"
#include "features/audio/data/audio_files.h"
#include "features/autoanswer/autoanswer.h"
#include "features/history/history.h"
#include "features/lines/lines.h"
#include "storage/morvane_storage.h"
#include <vtest/await.h>

#include <gtest/gtest.h>

using namespace vintor;
using namespace accounts_test;
using Json = MorvaneJson;

namespace {

class LineModes : public ShippedConfigTest
{
protected:
    FakeSipEngine engine;
    std::unique_ptr<LineModesNotifier> modes;
    std::unique_ptr<AutoAnswerNotifier> autoAnswer;
    std::unique_ptr<GreetingsNotifier> greetings;
    std::unique_ptr<AutoAnswerOneAtATimeNotifier> oneAtATime;
    std::unique_ptr<CallHistoryNotifier> history;
    CallIdSet automated;
    CallIdSet silent;
    std::unique_ptr<LineModesService> service;

    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        modes = std::make_unique<LineModesNotifier>();
        autoAnswer = std::make_unique<AutoAnswerNotifier>();
        greetings = std::make_unique<GreetingsNotifier>();
        oneAtATime = std::make_unique<AutoAnswerOneAtATimeNotifier>();
        history = std::make_unique<CallHistoryNotifier>(engine);
        ASSERT_TRUE(vtest::waitUntil([&] {
            return modes->isLoaded() && autoAnswer->isLoaded() && greetings->isLoaded() &&
                   oneAtATime->isLoaded() && history->isLoaded();
        }));
        service = std::make_unique<LineModesService>(LineModesService::Sources{
            engine, sources(), *oneAtATime, *history, automated, silent, nullptr});
    }
    void TearDown() override
    {
        service.reset();
        ShippedConfigTest::TearDown();
    }
    LineModeSources sources() { return LineModeSources{*modes, *autoAnswer, *greetings}; }
    /// Operations of the engine so far that concern the call.
    QStringList operationsOn(const QString &callId)
    {
        QStringList found;
        for (const QString &op : engine.operations()) {
            if (op.split(QLatin1Char(' ')).value(1) == callId)
                found << op;
        }
        return found;
    }
    void settle() { storage_test::processEvents(); }
    void saveGreeting()
    {
        vtest::await(greetings->save(
            Greeting{QStringLiteral("gr-1"), QStringLiteral("Hola"), newGreetingPath(), {}}));
    }
};

} // namespace

TEST_F(LineModes, DoNotDisturb_DeclinesSilentlyEvenWhenBusyAndMarksHistory)
{
    vtest::await(oneAtATime->set(true));
    vtest::await(modes->set(QStringLiteral("l1"), LineMode::doNotDisturb));
    const SipCall other = engine.ringIncoming(QStringLiteral("l2"), QStringLiteral("sip:300@pbx"));
    engine.setCallState(other.id(), CallState::connected);
    const SipCall call = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:200@pbx"));
    ASSERT_TRUE(vtest::waitUntil([&] { return !operationsOn(call.id()).isEmpty(); }));
    EXPECT_EQ(operationsOn(call.id()),
              QStringList{QStringLiteral("hangup ") + call.id() + QStringLiteral(" silent")});
    EXPECT_FALSE(automated.contains(call.id()));
    ASSERT_TRUE(vtest::waitUntil([&] {
        return !history->state().isEmpty() && history->state().front().callId() == call.id();
    }));
    EXPECT_EQ(history->state().front().autoHandled(), AutoHandled::doNotDisturb);
}

TEST_F(LineModes, OneAtATime_HeldCallKeepsAutoAnswerBackButRingingDoesNot)
{
    vtest::await(oneAtATime->set(true));
    vtest::await(modes->set(QStringLiteral("auto"), LineMode::autoAnswer));
    const SipCall ringingElsewhere =
        engine.ringIncoming(QStringLiteral("l2"), QStringLiteral("sip:1@pbx"));
    const SipCall first = engine.ringIncoming(QStringLiteral("auto"), QStringLiteral("sip:2@pbx"));
    ASSERT_TRUE(vtest::waitUntil([&] { return !operationsOn(first.id()).isEmpty(); }));
    EXPECT_EQ(operationsOn(first.id()), QStringList{QStringLiteral("answer ") + first.id()});
    EXPECT_TRUE(automated.contains(first.id()));

    engine.setCallState(first.id(), CallState::held);
    settle();
    const SipCall second = engine.ringIncoming(QStringLiteral("auto"), QStringLiteral("sip:3@pbx"));
    settle();
    engine.emitCall(*engine.callById(second.id())); // the same ringing call again
    settle();
    engine.setCallState(first.id(), CallState::ended);
    settle();
    engine.emitCall(*engine.callById(second.id()));
    settle();
    EXPECT_TRUE(operationsOn(second.id()).isEmpty());
    EXPECT_FALSE(automated.contains(first.id()));
    Q_UNUSED(ringingElsewhere);
}

// The engine answers the lines that answer by themselves as their calls arrive; it is told
// which they are whenever a mode or the one-at-a-time switch changes, and only those: the
// other modes that answer (answer and hang up, silent answer) keep acting from here.
TEST_F(LineModes, AutoAnswerLines_FollowTheModesAndTheOneAtATimeSwitch)
{
    EXPECT_EQ(engine.autoAnswerLines(), AutoAnswerLines{});
    vtest::await(modes->set(QStringLiteral("l1"), LineMode::autoAnswer));
    vtest::await(modes->set(QStringLiteral("l2"), LineMode::silentAnswer));
    vtest::await(modes->set(QStringLiteral("l3"), LineMode::autoAnswer));
    ASSERT_TRUE(vtest::waitUntil([&] { return engine.autoAnswerLines().lineIds.size() == 2; }));
    EXPECT_EQ(engine.autoAnswerLines(),
              (AutoAnswerLines{{QStringLiteral("l1"), QStringLiteral("l3")}, false}));
    vtest::await(oneAtATime->set(true));
    ASSERT_TRUE(vtest::waitUntil([&] { return engine.autoAnswerLines().oneAtATime; }));
    vtest::await(modes->set(QStringLiteral("l1"), LineMode::normal));
    ASSERT_TRUE(vtest::waitUntil([&] { return engine.autoAnswerLines().lineIds.size() == 1; }));
    EXPECT_EQ(engine.autoAnswerLines(), (AutoAnswerLines{{QStringLiteral("l3")}, true}));
    // AND a service made over stored modes tells the engine at once
    service.reset();
    vtest::await(engine.setAutoAnswerLines({}));
    service = std::make_unique<LineModesService>(LineModesService::Sources{
        engine, sources(), *oneAtATime, *history, automated, silent, nullptr});
    ASSERT_TRUE(vtest::waitUntil([&] { return engine.autoAnswerLines().lineIds.size() == 1; }));
    EXPECT_EQ(engine.autoAnswerLines(), (AutoAnswerLines{{QStringLiteral("l3")}, true}));
}

// The program makes the call controller (and the views that follow it) before this service:
// an answer the line's mode gives must still be on its way before any of them is told of the
// ringing call, so that it never waits behind them.
TEST_F(LineModes, AutomaticAnswers_AskedBeforeTheControllerSeesTheCall)
{
    for (const LineMode mode :
         {LineMode::autoAnswer, LineMode::autoHangup, LineMode::silentAnswer}) {
        SCOPED_TRACE(memberName(mode).toStdString());
        // GIVEN the controller made first, as the composition does, then the service
        service.reset();
        SipController controller(
            &engine, [](const QString &) { return false; },
            [](const QString &, CallDirection) { return SipController::StartMuting(); });
        service = std::make_unique<LineModesService>(LineModesService::Sources{
            engine, sources(), *oneAtATime, *history, automated, silent, &controller});
        vtest::await(modes->set(QStringLiteral("l1"), mode));
        engine.clearOperations();
        std::optional<QStringList> seenByController;
        QObject::connect(&controller, &SipController::stateChanged, &controller, [&] {
            if (!seenByController && !controller.state().ringingCalls().isEmpty())
                seenByController = engine.operationsNamed(QStringLiteral("answer"));
        });
        // WHEN a call rings on the line
        const SipCall call = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:2@pbx"));
        ASSERT_TRUE(vtest::waitUntil([&] { return seenByController.has_value(); }));
        // THEN the answer was asked for before the controller took the call in
        EXPECT_EQ(*seenByController, QStringList{QStringLiteral("answer ") + call.id()});
        settle();
        if (engine.callById(call.id())) // answer-and-hang-up ended it already
            engine.setCallState(call.id(), CallState::ended);
        settle();
        service.reset();
    }
}

TEST_F(LineModes, AutoHangup_HangsUpOnConnectOnlyWhileTheCallerStays)
{
    vtest::await(modes->set(QStringLiteral("l1"), LineMode::autoHangup));
    const SipCall call = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:2@pbx"));
    ASSERT_TRUE(vtest::waitUntil([&] { return operationsOn(call.id()).size() == 3; }));
    EXPECT_EQ(operationsOn(call.id()),
              (QStringList{QStringLiteral("answer ") + call.id(),
                           QStringLiteral("setSpeakerMuted ") + call.id() + QStringLiteral(" true"),
                           QStringLiteral("hangup ") + call.id() + QStringLiteral(" silent")}));
    ASSERT_TRUE(vtest::waitUntil([&] {
        return !history->state().isEmpty() &&
               history->state().front().autoHandled() == AutoHandled::autoHangup;
    }));

    // A caller who leaves before the answer connects is never hung up by the service.
    engine.setLatency(std::chrono::milliseconds(100));
    const SipCall left = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:4@pbx"));
    settle();
    engine.setCallState(left.id(), CallState::ended, QStringLiteral("487"));
    vtest::runFor(300); // the answer's late completion hangs nothing up meanwhile
    for (const QString &op : operationsOn(left.id()))
        EXPECT_FALSE(op.startsWith(QStringLiteral("hangup"))) << op.toStdString();
}

TEST_F(LineModes, SilentAnswer_MutedBothWaysAndShownApartUntilTheEnd)
{
    vtest::await(modes->set(QStringLiteral("l1"), LineMode::silentAnswer));
    const SipCall call = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:2@pbx"));
    ASSERT_TRUE(vtest::waitUntil([&] { return operationsOn(call.id()).size() == 3; }));
    EXPECT_EQ(
        operationsOn(call.id()),
        (QStringList{QStringLiteral("answer ") + call.id(),
                     QStringLiteral("setMute ") + call.id() + QStringLiteral(" true"),
                     QStringLiteral("setSpeakerMuted ") + call.id() + QStringLiteral(" true")}));
    EXPECT_TRUE(silent.contains(call.id()));
    EXPECT_TRUE(automated.contains(call.id()));
    engine.setCallState(call.id(), CallState::ended);
    settle();
    EXPECT_FALSE(silent.contains(call.id()));
    EXPECT_FALSE(automated.contains(call.id()));

    // An outgoing call never triggers a mode.
    SipCall::Fields f;
    f.id = QStringLiteral("out");
    f.accountId = QStringLiteral("l1");
    f.direction = CallDirection::outgoing;
    f.state = CallState::incoming; // even in a state that reads as ringing
    f.remoteUri = QStringLiteral("sip:200@pbx");
    f.startedAt = QDateTime::currentDateTime();
    const SipCall out(f);
    engine.emitCall(out);
    settle();
    EXPECT_EQ(operationsOn(out.id()).size(), 0);
}

TEST_F(LineModes, EffectiveModeAndSetLineMode)
{
    // The answering machine is refused without a greeting.
    EXPECT_FALSE(
        vtest::await(setLineMode(sources(), QStringLiteral("l1"), LineMode::answeringMachine)));
    EXPECT_FALSE(autoAnswer->has(QStringLiteral("l1")));

    vtest::await(setLineMode(sources(), QStringLiteral("l1"), LineMode::doNotDisturb));
    saveGreeting();
    EXPECT_TRUE(
        vtest::await(setLineMode(sources(), QStringLiteral("l1"), LineMode::answeringMachine)));
    EXPECT_FALSE(modes->state().contains(QStringLiteral("l1")));
    EXPECT_TRUE(autoAnswer->of(QStringLiteral("l1")).enabled);
    EXPECT_EQ(lineMode(sources(), QStringLiteral("l1")), LineMode::answeringMachine);

    // An explicit mode wins over the enabled answering machine and switches it off.
    EXPECT_TRUE(vtest::await(setLineMode(sources(), QStringLiteral("l1"), LineMode::doNotDisturb)));
    EXPECT_FALSE(autoAnswer->of(QStringLiteral("l1")).enabled);
    vtest::await(autoAnswer->save(QStringLiteral("l1"),
                                  autoAnswer->of(QStringLiteral("l1")).copyWith(true)));
    EXPECT_EQ(lineMode(sources(), QStringLiteral("l1")), LineMode::doNotDisturb);

    // Without any greeting an enabled answering machine counts as normal.
    vtest::await(modes->set(QStringLiteral("l1"), LineMode::normal));
    EXPECT_EQ(lineMode(sources(), QStringLiteral("l1")), LineMode::answeringMachine);
    vtest::await(greetings->remove(QStringLiteral("gr-1")));
    EXPECT_EQ(lineMode(sources(), QStringLiteral("l1")), LineMode::normal);
    EXPECT_TRUE(autoAnswer->of(QStringLiteral("l1")).enabled);

    // Stored as {line: member name}; an answering-machine entry is never stored.
    vtest::await(modes->set(QStringLiteral("l2"), LineMode::silentAnswer));
    const auto stored = vtest::await(MorvaneStorage::getJson(LineModesNotifier::storageKey));
    EXPECT_EQ(*stored, Json::parse(R"({"l2":"silentAnswer"})"));
}
