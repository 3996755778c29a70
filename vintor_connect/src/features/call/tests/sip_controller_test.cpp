#include "fake_sip_engine.h"
#include "features/call/call.h"
#include "features/diagnostics/data/diagnostic_log.h"
#include "features/lines/lines.h"
#include "storage/morvane_storage.h"
#include <vtest/await.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vintor;

using vtest::await;
using vtest::waitUntil;

namespace {

SipAccount lineAccount(const QString &id, const QString &user, int port = 5060,
                       SipTransport transport = SipTransport::udp,
                       const QString &domain = QStringLiteral("pbx.test"))
{
    SipAccount::Fields f;
    f.id = id;
    f.domain = domain;
    f.port = port;
    f.transport = transport;
    f.username = user;
    return SipAccount(std::move(f));
}

/// Delivers what the engine has queued (its events go out on a later turn of the event loop).
void settle()
{
    vtest::deliverQueued();
}

class Controller : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _logStart = DiagnosticLog::instance()->entries().size();
        controller = makeController();
    }

    std::unique_ptr<SipController> makeController()
    {
        return std::make_unique<SipController>(
            &engine, [this](const QString &id) { return automated.contains(id); },
            [this](const QString &line, CallDirection direction) {
                const CallMuteDefaults d = defaults.value(line);
                return direction == CallDirection::outgoing
                           ? SipController::StartMuting{d.micOutgoing(), d.speakerOutgoing()}
                           : SipController::StartMuting{d.micIncoming(), d.speakerIncoming()};
            });
    }

    const SipState &state() const { return controller->state(); }

    void connectLine(const QString &id, const QString &user,
                     const QString &domain = QStringLiteral("pbx.test"))
    {
        const auto result =
            await(controller->connect(lineAccount(id, user, 5060, SipTransport::udp, domain),
                                      QStringLiteral("secret-") + user));
        ASSERT_TRUE(result.isSuccess()) << result.toString().toStdString();
        ASSERT_TRUE(waitUntil([&] { return state().isRegistered(id); }));
    }

    /// Waits until the controller holds the call in `expected` (or has dropped it for a final
    /// state).
    bool seen(const QString &callId, CallState expected)
    {
        return waitUntil([&] {
            const auto call = state().calls().value(callId);
            if (isFinal(expected))
                return !call && state().lastEnded() && state().lastEnded()->id() == callId;
            return call && call->state() == expected;
        });
    }

    SipCall dial(const QString &target, const QString &line)
    {
        const auto result = await(controller->call(target, line));
        EXPECT_TRUE(result.isSuccess()) << result.toString().toStdString();
        if (!result.isSuccess())
            return SipCall();
        EXPECT_TRUE(seen(result.value().id(), CallState::calling));
        return result.value();
    }

    SipCall ring(const QString &line, const QString &from)
    {
        const SipCall call = engine.ringIncoming(line, from);
        EXPECT_TRUE(seen(call.id(), CallState::incoming));
        return call;
    }

    /// The engine reports a change of state (the far end answered, a line mode answered…).
    void engineSets(const QString &callId, CallState next,
                    std::optional<QString> reason = std::nullopt)
    {
        engine.setCallState(callId, next, std::move(reason));
        EXPECT_TRUE(seen(callId, next));
    }

    /// "[tag] message" of every line logged since the test began.
    QStringList newLog() const
    {
        QStringList lines;
        const auto entries = DiagnosticLog::instance()->entries();
        for (qsizetype i = _logStart; i < entries.size(); ++i)
            lines << QStringLiteral("[%1] %2").arg(entries[i].tag(), entries[i].message());
        return lines;
    }
    QStringList newLogTagged(const QString &tag) const
    {
        QStringList lines;
        for (const QString &line : newLog()) {
            if (line.startsWith(QLatin1Char('[') + tag + QLatin1Char(']')))
                lines << line;
        }
        return lines;
    }

    FakeSipEngine engine;
    QSet<QString> automated;
    QHash<QString, CallMuteDefaults> defaults;
    std::unique_ptr<SipController> controller;

private:
    qsizetype _logStart = 0;
};

const QString refusal = SipController::alreadyDialingMessage;

} // namespace

// --- Folding ---------------------------------------------------------------------------------

TEST_F(Controller, Fold_CallUpdates_KeepFirstSeenOrderAndLastEnded)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    connectLine(QStringLiteral("l2"), QStringLiteral("bob"));
    // GIVEN three calls seen in the order c1, c2, c3
    const SipCall c1 = ring(QStringLiteral("l1"), QStringLiteral("sip:200@pbx.test"));
    const SipCall c2 = dial(QStringLiteral("100"), QStringLiteral("l1"));
    const SipCall c3 = ring(QStringLiteral("l2"), QStringLiteral("sip:300@pbx.test"));
    ASSERT_TRUE(await(controller->toggleSpeaker(c2.id())).isSuccess());
    ASSERT_TRUE(state().isSpeakerMuted(c2.id()));
    // WHEN the last one changes
    engineSets(c3.id(), CallState::connected);
    // THEN it is replaced in place
    EXPECT_EQ(state().calls().keys(), (QStringList{c1.id(), c2.id(), c3.id()}));
    EXPECT_TRUE(state().calls().value(c3.id())->connectedAt());
    EXPECT_FALSE(state().lastEnded());
    // WHEN the middle one fails
    engineSets(c2.id(), CallState::failed, QStringLiteral("486 Busy Here"));
    // THEN it leaves the calls and the muted speakers and becomes lastEnded
    EXPECT_EQ(state().calls().keys(), (QStringList{c1.id(), c3.id()}));
    ASSERT_TRUE(state().lastEnded());
    EXPECT_EQ(state().lastEnded()->state(), CallState::failed);
    EXPECT_FALSE(state().isSpeakerMuted(c2.id()));
    // WHEN an unrelated call changes THEN lastEnded stays
    engineSets(c1.id(), CallState::connected);
    EXPECT_EQ(state().lastEnded()->id(), c2.id());
}

TEST_F(Controller, Fold_Registrations_UnregisteredLeavesAndAbsentReadsUnregistered)
{
    // GIVEN a line the engine already tracked before the controller existed
    engine.emitRegistration(QStringLiteral("l0"), RegistrationState::registered());
    settle();
    const auto fresh = makeController();
    EXPECT_TRUE(fresh->state().isRegistered(QStringLiteral("l0")));
    // WHEN two lines change and one of them becomes unregistered
    engine.emitRegistration(QStringLiteral("l1"), RegistrationState::registered());
    engine.emitRegistration(QStringLiteral("l2"), RegistrationState(RegistrationStatus::failed,
                                                                    QStringLiteral("Timeout")));
    ASSERT_TRUE(waitUntil([&] { return fresh->state().registrations().size() == 3; }));
    engine.emitRegistration(QStringLiteral("l1"), RegistrationState::unregistered());
    ASSERT_TRUE(
        waitUntil([&] { return !fresh->state().registrations().contains(QStringLiteral("l1")); }));
    // THEN the line is gone, reads unregistered without message; the failed one stays
    EXPECT_EQ(fresh->state().registrations().keys(),
              (QStringList{QStringLiteral("l0"), QStringLiteral("l2")}));
    EXPECT_EQ(fresh->state().registrationOf(QStringLiteral("l1")),
              RegistrationState::unregistered());
    EXPECT_EQ(fresh->state().registrationOf(QStringLiteral("l2")).message(),
              QStringLiteral("Timeout"));
    EXPECT_EQ(fresh->state().registeredIds(), (QStringList{QStringLiteral("l0")}));
}

// --- One dial at a time per line -------------------------------------------------------------

TEST_F(Controller, Dial_LineAlreadyCalling_RefusedUntilConnected)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    connectLine(QStringLiteral("l2"), QStringLiteral("bob"));
    // GIVEN a call calling on l1
    const SipCall first = dial(QStringLiteral("100"), QStringLiteral("l1"));
    // WHEN a second dial on l1 is made, while calling and while remote ringing
    const auto refused = await(controller->call(QStringLiteral("101"), QStringLiteral("l1")));
    engineSets(first.id(), CallState::remoteRinging);
    const auto refusedAgain = await(controller->call(QStringLiteral("102"), QStringLiteral("l1")));
    // THEN both fail with the refusal as a network failure without code, the engine saw one
    // dial, and the log has the exception's text under "Error"
    for (const auto &result : {refused, refusedAgain}) {
        ASSERT_TRUE(result.isError());
        EXPECT_EQ(result.failure().kind(), Failure::Kind::Network);
        EXPECT_EQ(result.failure().message(), refusal);
        EXPECT_FALSE(result.failure().code());
    }
    EXPECT_EQ(engine.operationsNamed(QStringLiteral("call")),
              (QStringList{QStringLiteral("call 100 l1")}));
    EXPECT_EQ(newLogTagged(QStringLiteral("Error"))
                  .count(QStringLiteral("[Error] SipException: ") + refusal),
              2);
    // AND another line dials meanwhile
    EXPECT_TRUE(await(controller->call(QStringLiteral("200"), QStringLiteral("l2"))).isSuccess());
    // WHEN the first call is answered THEN l1 dials again
    engineSets(first.id(), CallState::connected);
    EXPECT_TRUE(await(controller->call(QStringLiteral("103"), QStringLiteral("l1"))).isSuccess());
}

TEST_F(Controller, Dial_TwoQuickDialsInOneRun_SecondRefused)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    // GIVEN two dials started before the engine has reported the first call
    auto firstTask = controller->call(QStringLiteral("100"), QStringLiteral("l1"));
    auto secondTask = controller->call(QStringLiteral("101"), QStringLiteral("l1"));
    // WHEN both complete
    const auto first = await(std::move(firstTask));
    const auto second = await(std::move(secondTask));
    // THEN only one call was started
    EXPECT_TRUE(first.isSuccess());
    ASSERT_TRUE(second.isError());
    EXPECT_EQ(second.failure().message(), refusal);
    EXPECT_EQ(engine.operationsNamed(QStringLiteral("call")),
              (QStringList{QStringLiteral("call 100 l1")}));
    settle();
    EXPECT_EQ(state().callsOf(QStringLiteral("l1")).size(), 1);
}

TEST_F(Controller, Dial_WhileEngineStillPlacing_RefusedThenFreeAfterFailure)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    // GIVEN a dial the engine has not answered yet, and will refuse
    engine.failNext(QStringLiteral("call"),
                    SipException(QStringLiteral("No se pudo llamar a 100")));
    engine.setCallsGated(true);
    auto placing = controller->call(QStringLiteral("100"), QStringLiteral("l1"));
    settle();
    // WHEN the line is dialled again THEN it is refused at once
    const auto refused = await(controller->call(QStringLiteral("101"), QStringLiteral("l1")));
    ASSERT_TRUE(refused.isError());
    EXPECT_EQ(refused.failure().message(), refusal);
    // WHEN the engine then refuses the first dial
    engine.releaseCalls();
    const auto failed = await(std::move(placing));
    ASSERT_TRUE(failed.isError());
    EXPECT_EQ(failed.failure().message(), QStringLiteral("No se pudo llamar a 100"));
    // THEN the line is free again
    EXPECT_TRUE(await(controller->call(QStringLiteral("102"), QStringLiteral("l1"))).isSuccess());
}

// --- Holding the other calls -----------------------------------------------------------------

TEST_F(Controller, Answer_ConnectedHeldAndAutomatedCalls_HoldsOnlyTheConnectedOneFirst)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    connectLine(QStringLiteral("l2"), QStringLiteral("bob"));
    // GIVEN a held call, a connected call, an automated connected call and a ringing call
    const SipCall held = ring(QStringLiteral("l1"), QStringLiteral("sip:200@pbx.test"));
    engineSets(held.id(), CallState::connected);
    const SipCall talking = ring(QStringLiteral("l1"), QStringLiteral("sip:300@pbx.test"));
    engineSets(talking.id(), CallState::connected); // holds the first one
    ASSERT_TRUE(seen(held.id(), CallState::held));
    const SipCall machine = ring(QStringLiteral("l2"), QStringLiteral("sip:400@pbx.test"));
    automated.insert(machine.id());
    engineSets(machine.id(), CallState::connected);
    const SipCall ringing = ring(QStringLiteral("l1"), QStringLiteral("sip:500@pbx.test"));
    engine.clearOperations();
    // WHEN the ringing call is answered
    const auto result = await(controller->answer(ringing.id()));
    // THEN only the connected user call was held, before the answer
    ASSERT_TRUE(result.isSuccess()) << result.toString().toStdString();
    ASSERT_TRUE(seen(ringing.id(), CallState::connected));
    settle();
    EXPECT_EQ(engine.operations(),
              (QStringList{QStringLiteral("setHold ") + talking.id() + QStringLiteral(" true"),
                           QStringLiteral("answer ") + ringing.id()}));
    EXPECT_EQ(state().calls().value(machine.id())->state(), CallState::connected);
    EXPECT_EQ(state().calls().value(held.id())->state(), CallState::held);
}

TEST_F(Controller, Answer_HoldFails_FailsWithoutAnswering)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    // GIVEN a connected call and a ringing call, and an engine that cannot hold
    const SipCall talking = ring(QStringLiteral("l1"), QStringLiteral("sip:300@pbx.test"));
    engineSets(talking.id(), CallState::connected);
    const SipCall ringing = ring(QStringLiteral("l1"), QStringLiteral("sip:500@pbx.test"));
    engine.failNext(QStringLiteral("setHold"),
                    SipException(QStringLiteral("No se pudo poner en espera")));
    // WHEN the ringing call is answered
    const auto result = await(controller->answer(ringing.id()));
    // THEN the failure is returned and logged, and the call is not answered
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.failure().message(), QStringLiteral("No se pudo poner en espera"));
    EXPECT_TRUE(engine.operationsNamed(QStringLiteral("answer")).isEmpty());
    EXPECT_TRUE(
        newLog().contains(QStringLiteral("[Error] SipException: No se pudo poner en espera")));
}

TEST_F(Controller, LinkedLegs_CallBetweenOwnLines_NeitherHeldBecauseOfTheOther)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    connectLine(QStringLiteral("l2"), QStringLiteral("bob"));
    // GIVEN alice (l1) calling bob (l2) on the same domain: two legs of one call
    const SipCall out = dial(QStringLiteral("bob"), QStringLiteral("l1"));
    const SipCall in = ring(QStringLiteral("l2"), QStringLiteral("sip:alice@pbx.test"));
    // WHEN bob answers and both legs connect
    ASSERT_TRUE(await(controller->answer(in.id())).isSuccess());
    ASSERT_TRUE(seen(in.id(), CallState::connected));
    engineSets(out.id(), CallState::connected);
    settle();
    // THEN nobody was put on hold
    EXPECT_TRUE(engine.operationsNamed(QStringLiteral("setHold")).isEmpty());
    // WHEN one leg is held and resumed THEN the other leg is left alone
    ASSERT_TRUE(await(controller->toggleHold(*state().calls().value(in.id()))).isSuccess());
    ASSERT_TRUE(seen(in.id(), CallState::held));
    ASSERT_TRUE(await(controller->toggleHold(*state().calls().value(in.id()))).isSuccess());
    ASSERT_TRUE(seen(in.id(), CallState::connected));
    EXPECT_EQ(engine.operationsNamed(QStringLiteral("setHold")),
              (QStringList{QStringLiteral("setHold ") + in.id() + QStringLiteral(" true"),
                           QStringLiteral("setHold ") + in.id() + QStringLiteral(" false")}));
    // WHEN an unrelated call is answered THEN both legs are held
    const SipCall other = ring(QStringLiteral("l1"), QStringLiteral("sip:999@pbx.test"));
    engine.clearOperations();
    ASSERT_TRUE(await(controller->answer(other.id())).isSuccess());
    EXPECT_EQ(engine.operations(),
              (QStringList{QStringLiteral("setHold ") + out.id() + QStringLiteral(" true"),
                           QStringLiteral("setHold ") + in.id() + QStringLiteral(" true"),
                           QStringLiteral("answer ") + other.id()}));
}

TEST_F(Controller, LinkedLegs_OtherDomain_NotLinked)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"), QStringLiteral("pbx.test"));
    connectLine(QStringLiteral("l2"), QStringLiteral("bob"), QStringLiteral("other.test"));
    // GIVEN alice's connected call to bob, and an incoming call from "alice" on another domain
    const SipCall out = dial(QStringLiteral("bob@other.test"), QStringLiteral("l1"));
    engineSets(out.id(), CallState::connected);
    const SipCall in = ring(QStringLiteral("l2"), QStringLiteral("sip:alice@pbx.test"));
    // WHEN it is answered THEN the outgoing call is held: different domains are not linked
    ASSERT_TRUE(await(controller->answer(in.id())).isSuccess());
    EXPECT_EQ(engine.operationsNamed(QStringLiteral("setHold")),
              (QStringList{QStringLiteral("setHold ") + out.id() + QStringLiteral(" true")}));
}

TEST_F(Controller, AutoHold_CallConnects_HoldsOtherUserCallsOnly)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    // GIVEN a connected call
    const SipCall first = ring(QStringLiteral("l1"), QStringLiteral("sip:200@pbx.test"));
    engineSets(first.id(), CallState::connected);
    // WHEN an automated call connects THEN nobody is held
    const SipCall machine = ring(QStringLiteral("l1"), QStringLiteral("sip:300@pbx.test"));
    automated.insert(machine.id());
    engineSets(machine.id(), CallState::connected);
    settle();
    EXPECT_TRUE(engine.operationsNamed(QStringLiteral("setHold")).isEmpty());
    // WHEN a user call connects without the controller (answered on the engine)
    const SipCall second = ring(QStringLiteral("l1"), QStringLiteral("sip:400@pbx.test"));
    engineSets(second.id(), CallState::connected);
    // THEN the other user call is held, the automated one is not
    ASSERT_TRUE(seen(first.id(), CallState::held));
    settle();
    EXPECT_EQ(engine.operationsNamed(QStringLiteral("setHold")),
              (QStringList{QStringLiteral("setHold ") + first.id() + QStringLiteral(" true")}));
    EXPECT_EQ(state().calls().value(machine.id())->state(), CallState::connected);
}

TEST_F(Controller, AutoHold_HoldFails_OnlyLogsAndStateGoesOn)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    // GIVEN a connected call and an engine that cannot hold
    const SipCall first = ring(QStringLiteral("l1"), QStringLiteral("sip:200@pbx.test"));
    engineSets(first.id(), CallState::connected);
    engine.failNext(QStringLiteral("setHold"),
                    SipException(QStringLiteral("No se pudo poner en espera")));
    // WHEN another call connects
    const SipCall second = ring(QStringLiteral("l1"), QStringLiteral("sip:400@pbx.test"));
    engineSets(second.id(), CallState::connected);
    // THEN the failure is logged and both calls are connected in the state
    ASSERT_TRUE(waitUntil([&] {
        return newLog().contains(
            QStringLiteral("[Error] SipException: No se pudo poner en espera"));
    }));
    EXPECT_EQ(state().calls().value(first.id())->state(), CallState::connected);
    EXPECT_EQ(state().calls().value(second.id())->state(), CallState::connected);
}

TEST_F(Controller, TakeOver_SilentCall_HoldsOthersAndUnmutesBoth)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    // GIVEN a user call and a call a line mode answered silently (automated, muted)
    const SipCall talking = ring(QStringLiteral("l1"), QStringLiteral("sip:200@pbx.test"));
    engineSets(talking.id(), CallState::connected);
    const SipCall silent = ring(QStringLiteral("l1"), QStringLiteral("sip:300@pbx.test"));
    automated.insert(silent.id());
    engineSets(silent.id(), CallState::connected);
    ASSERT_TRUE(await(controller->toggleSpeaker(silent.id())).isSuccess());
    engine.clearOperations();
    // WHEN the user takes it over
    ASSERT_TRUE(await(controller->takeOver(silent.id())).isSuccess());
    // THEN the other call is held, then microphone and speaker are unmuted
    EXPECT_EQ(
        engine.operations(),
        (QStringList{QStringLiteral("setHold ") + talking.id() + QStringLiteral(" true"),
                     QStringLiteral("setMute ") + silent.id() + QStringLiteral(" false"),
                     QStringLiteral("setSpeakerMuted ") + silent.id() + QStringLiteral(" false")}));
    EXPECT_FALSE(state().isSpeakerMuted(silent.id()));
}

TEST_F(Controller, Guard_ErrorThatIsNoEngineException_UnknownFailureWithItsText)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    const SipCall call = ring(QStringLiteral("l1"), QStringLiteral("sip:200@pbx.test"));
    engineSets(call.id(), CallState::connected);
    // GIVEN an engine that throws something other than its own exception
    engine.failNextWith(QStringLiteral("sendDtmf"),
                        std::make_exception_ptr(std::runtime_error("boom")));
    // WHEN an operation runs into it
    const auto result = await(controller->sendDtmf(call.id(), QStringLiteral("1")));
    // THEN it becomes an unknown failure with the error's text, logged under "Error"
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.failure().kind(), Failure::Kind::Unknown);
    EXPECT_EQ(result.failure().message(), QStringLiteral("boom"));
    EXPECT_TRUE(result.failure().cause());
    EXPECT_TRUE(newLogTagged(QStringLiteral("Error")).contains(QStringLiteral("[Error] boom")));
    // AND an engine exception with a code keeps the code as text
    engine.failNext(QStringLiteral("blindTransfer"),
                    SipException(QStringLiteral("No se pudo transferir a 300"), 488));
    const auto transfer = await(controller->blindTransfer(call.id(), QStringLiteral("300")));
    ASSERT_TRUE(transfer.isError());
    EXPECT_EQ(transfer.failure().code(), QStringLiteral("488"));
    EXPECT_TRUE(
        newLogTagged(QStringLiteral("Error"))
            .contains(QStringLiteral("[Error] SipException(488): No se pudo transferir a 300")));
}

// --- Mute defaults ---------------------------------------------------------------------------

TEST_F(Controller, Dial_OutgoingDefaults_AppliedAfterPlacingOnlyWhenTrue)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    connectLine(QStringLiteral("l2"), QStringLiteral("bob"));
    connectLine(QStringLiteral("l3"), QStringLiteral("carol"));
    defaults[QStringLiteral("l1")] = CallMuteDefaults(true, true, false, false);
    defaults[QStringLiteral("l2")] = CallMuteDefaults(false, true, true, true);
    struct Case
    {
        QString line;
        QStringList expected; // "%1" is the new call's id
    };
    const Case cases[] = {
        {QStringLiteral("l1"),
         {QStringLiteral("call 100 l1"), QStringLiteral("setMute %1 true"),
          QStringLiteral("setSpeakerMuted %1 true")}},
        {QStringLiteral("l2"),
         {QStringLiteral("call 100 l2"), QStringLiteral("setSpeakerMuted %1 true")}},
        {QStringLiteral("l3"), {QStringLiteral("call 100 l3")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        engine.clearOperations();
        // GIVEN a line's outgoing defaults WHEN it dials
        const auto result = await(controller->call(QStringLiteral("100"), c.line));
        ASSERT_TRUE(result.isSuccess());
        // THEN the true ones are applied to the new call after the engine placed it
        const QString id = result.value().id();
        QStringList expected;
        for (const QString &op : c.expected)
            expected << QString(op).replace(QStringLiteral("%1"), id);
        EXPECT_EQ(engine.operations(), expected);
        EXPECT_EQ(state().isSpeakerMuted(id), expected.size() > 1);
    }
}

TEST_F(Controller, Dial_DefaultFails_ReturnsFailureThoughCallPlaced)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    defaults[QStringLiteral("l1")] = CallMuteDefaults(true, false, false, false);
    engine.failNext(QStringLiteral("setMute"),
                    SipException(QStringLiteral("No existe la llamada c9")));
    // WHEN the line dials and muting the microphone fails
    const auto result = await(controller->call(QStringLiteral("100"), QStringLiteral("l1")));
    // THEN the dial fails, and the call the engine placed stays
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.failure().message(), QStringLiteral("No existe la llamada c9"));
    EXPECT_EQ(engine.activeCalls().size(), 1);
}

TEST_F(Controller, Answer_IncomingDefaults_SkipControlsTheUserToggledWhileRinging)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    defaults[QStringLiteral("l1")] = CallMuteDefaults(false, false, true, true);
    struct Case
    {
        bool toggleMic;
        bool toggleSpeaker;
        QStringList expected; // after the toggles; "%1" is the call's id
    };
    const Case cases[] = {
        {false,
         false,
         {QStringLiteral("setMute %1 true"), QStringLiteral("setSpeakerMuted %1 true"),
          QStringLiteral("answer %1")}},
        {true, false, {QStringLiteral("setSpeakerMuted %1 true"), QStringLiteral("answer %1")}},
        {false, true, {QStringLiteral("setMute %1 true"), QStringLiteral("answer %1")}},
        {true, true, {QStringLiteral("answer %1")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.toggleMic << c.toggleSpeaker);
        // GIVEN a ringing call whose controls the user may toggle while it rings
        const SipCall call = ring(QStringLiteral("l1"), QStringLiteral("sip:200@pbx.test"));
        if (c.toggleMic) {
            ASSERT_TRUE(await(controller->toggleMute(call)).isSuccess());
            ASSERT_TRUE(waitUntil([&] { return state().calls().value(call.id())->muted(); }));
        }
        if (c.toggleSpeaker) {
            ASSERT_TRUE(await(controller->toggleSpeaker(call.id())).isSuccess());
        }
        engine.clearOperations();
        // WHEN it is answered
        ASSERT_TRUE(await(controller->answer(call.id())).isSuccess());
        // THEN only the untouched defaults were applied, before the answer; the user's
        // choices stay as set
        QStringList expected;
        for (const QString &op : c.expected)
            expected << QString(op).replace(QStringLiteral("%1"), call.id());
        EXPECT_EQ(engine.operations(), expected);
        EXPECT_TRUE(engine.callById(call.id())->muted());
        EXPECT_TRUE(state().isSpeakerMuted(call.id()));
        ASSERT_TRUE(await(controller->hangup(call.id())).isSuccess());
        ASSERT_TRUE(seen(call.id(), CallState::ended));
    }
}

TEST_F(Controller, Answer_LineWithoutDefaults_MutesNothing)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    const SipCall call = ring(QStringLiteral("l1"), QStringLiteral("sip:200@pbx.test"));
    ASSERT_TRUE(await(controller->answer(call.id())).isSuccess());
    EXPECT_EQ(engine.operations().mid(engine.operations().size() - 1),
              (QStringList{QStringLiteral("answer ") + call.id()}));
    EXPECT_TRUE(engine.operationsNamed(QStringLiteral("setMute")).isEmpty());
    EXPECT_TRUE(engine.operationsNamed(QStringLiteral("setSpeakerMuted")).isEmpty());
}

// --- Log lines -------------------------------------------------------------------------------

TEST_F(Controller, Log_RegistrationAttemptsAndChanges_ExactLines)
{
    // WHEN lines register, one of them with a refused password, and an unknown line changes
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    ASSERT_TRUE(await(controller->connect(lineAccount(QStringLiteral("l2"), QStringLiteral("bob"),
                                                      5070, SipTransport::tcp),
                                          QStringLiteral("pw")))
                    .isSuccess());
    ASSERT_TRUE(waitUntil([&] { return state().isRegistered(QStringLiteral("l2")); }));
    engine.failRegistrationOf(
        QStringLiteral("l3"),
        SipException(QStringLiteral("Usuario o contraseña incorrectos"), 401));
    const auto refused = await(controller->connect(
        lineAccount(QStringLiteral("l3"), QStringLiteral("carol"), 5061, SipTransport::tls),
        QStringLiteral("x")));
    ASSERT_TRUE(waitUntil([&] {
        return state().registrationOf(QStringLiteral("l3")).status() == RegistrationStatus::failed;
    }));
    engine.emitRegistration(QStringLiteral("ghost"), RegistrationState::registered());
    ASSERT_TRUE(waitUntil([&] { return state().isRegistered(QStringLiteral("ghost")); }));
    // THEN the failure carries the engine's code as text
    ASSERT_TRUE(refused.isError());
    EXPECT_EQ(refused.failure().kind(), Failure::Kind::Network);
    EXPECT_EQ(refused.failure().message(), QStringLiteral("Usuario o contraseña incorrectos"));
    EXPECT_EQ(refused.failure().code(), QStringLiteral("401"));
    // AND the log holds exactly these lines
    EXPECT_EQ(newLogTagged(QStringLiteral("SIP")),
              (QStringList{
                  QStringLiteral("[SIP] Registrando alice@pbx.test (udp, puerto 5060)"),
                  QStringLiteral("[SIP] Registro alice@pbx.test: registering"),
                  QStringLiteral("[SIP] Registro alice@pbx.test: registered"),
                  QStringLiteral("[SIP] Registrando bob@pbx.test (tcp, puerto 5070)"),
                  QStringLiteral("[SIP] Registro bob@pbx.test: registering"),
                  QStringLiteral("[SIP] Registro bob@pbx.test: registered"),
                  QStringLiteral("[SIP] Registrando carol@pbx.test (tls, puerto 5061)"),
                  QStringLiteral("[SIP] Registro carol@pbx.test: registering"),
                  QStringLiteral("[SIP] Registro carol@pbx.test: failed "
                                 "(Usuario o contraseña incorrectos)"),
                  QStringLiteral("[SIP] Registro ghost: registered"),
              }));
    EXPECT_EQ(newLogTagged(QStringLiteral("Error")),
              (QStringList{
                  QStringLiteral("[Error] SipException(401): Usuario o contraseña incorrectos")}));
    EXPECT_FALSE(newLog().join(QLatin1Char('\n')).contains(QStringLiteral("secret-alice")));
}

TEST_F(Controller, Log_UserNameWithPlaceholder_KeepsUserAndPort)
{
    // GIVEN a line whose user name looks like a text placeholder
    // WHEN it registers
    ASSERT_TRUE(
        await(controller->connect(lineAccount(QStringLiteral("l1"), QStringLiteral("ext%1"), 5070),
                                  QStringLiteral("pw")))
            .isSuccess());
    // THEN the attempt names the user as written and the port in its place
    EXPECT_EQ(newLogTagged(QStringLiteral("SIP")).value(0),
              QStringLiteral("[SIP] Registrando ext%1@pbx.test (udp, puerto 5070)"));
}

TEST_F(Controller, Log_CallStates_OneLinePerStateChangeNoneForMute)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    const int before = newLogTagged(QStringLiteral("SIP")).size();
    // GIVEN an outgoing call WHEN it calls, its microphone is muted, it connects and ends
    const SipCall out = dial(QStringLiteral("100"), QStringLiteral("l1"));
    QSignalSpy changes(controller.get(), &SipController::stateChanged);
    ASSERT_TRUE(await(controller->toggleMute(out)).isSuccess());
    ASSERT_TRUE(waitUntil([&] { return state().calls().value(out.id())->muted(); }));
    // THEN the mute replaced the snapshot and notified
    EXPECT_GE(changes.count(), 1);
    engineSets(out.id(), CallState::connected);
    ASSERT_TRUE(await(controller->hangup(out.id())).isSuccess());
    ASSERT_TRUE(seen(out.id(), CallState::ended));
    // AND an incoming call rings
    ring(QStringLiteral("l1"), QStringLiteral("sips:200@pbx.test"));
    // THEN one line per state change, none for the mute
    EXPECT_EQ(newLogTagged(QStringLiteral("SIP")).mid(before),
              (QStringList{
                  QStringLiteral("[SIP] Llamada ") + out.id() +
                      QStringLiteral(" outgoing por alice@pbx.test a 100: calling"),
                  QStringLiteral("[SIP] Llamada ") + out.id() +
                      QStringLiteral(" outgoing por alice@pbx.test a 100: connected"),
                  QStringLiteral("[SIP] Llamada ") + out.id() +
                      QStringLiteral(" outgoing por alice@pbx.test a 100: ended (Colgada)"),
                  QStringLiteral("[SIP] Llamada c2 incoming por alice@pbx.test de 200: incoming"),
              }));
}

// GIVEN a caller whose user part is 64 kB long and holds line breaks (it comes as the caller
// sends it) WHEN the call rings THEN its log line names it on one line, cut to a short length
// (it was logged whole).
TEST_F(Controller, Log_AHugeRemoteUser_LoggedOnOneLineCutShort)
{
    connectLine(QStringLiteral("l1"), QStringLiteral("alice"));
    const int before = newLogTagged(QStringLiteral("SIP")).size();
    const QString user = QString(32 * 1024, QLatin1Char('u')) +
                         QStringLiteral("\n00:00:00.000 [SIP] ") +
                         QString(32 * 1024, QLatin1Char('v'));
    const SipCall call =
        ring(QStringLiteral("l1"), QStringLiteral("sip:") + user + QStringLiteral("@pbx.test"));
    const QStringList lines = newLogTagged(QStringLiteral("SIP")).mid(before);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[SIP] Llamada ") + call.id() +
                                    QStringLiteral(" incoming por alice@pbx.test de uuu")))
        << lines[0].left(200).toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("…: incoming")));
    EXPECT_LE(lines[0].size(), 200);
    EXPECT_FALSE(lines[0].contains(QLatin1Char('\n')));
}
