// The call controller as the composition root builds it from the scope: over the scope's
// engine, with the automated calls and the lines' stored mute defaults.
#include "app/composition.h"
#include "fake_sip_engine.h"
#include "features/call/call.h"
#include "features/lines/lines.h"
#include "storage/morvane_storage.h"
#include <vtest/await.h>

#include <gtest/gtest.h>

using namespace vintor;

using vtest::await;
using vtest::waitUntil;

namespace {

SipAccount lineAccount(const QString &id, const QString &user)
{
    SipAccount::Fields f;
    f.id = id;
    f.domain = QStringLiteral("pbx.test");
    f.port = 5060;
    f.transport = SipTransport::udp;
    f.username = user;
    return SipAccount(std::move(f));
}

/// Delivers what the engine has queued (its events go out on a later turn of the event loop).
void settle()
{
    vtest::deliverQueued();
}

} // namespace

// --- Accessors -------------------------------------------------------------------------------

TEST(CallProviders, ControllerFromScope_UsesAutomatedCallsAndStoredMuteDefaults)
{
    MorvaneStorage::resetForTesting();
    // GIVEN a scope whose engine is the fake
    StateScope scope;
    auto owned = std::make_unique<FakeSipEngine>();
    FakeSipEngine &engine = *owned;
    sipEngineProvider.overrideWith(scope, std::move(owned));
    SipController *controller = sipControllerProvider.read(scope);
    EXPECT_EQ(controller, sipControllerProvider.read(scope));
    EXPECT_EQ(controller->engine(), &engine);
    ASSERT_TRUE(
        await(controller->connect(lineAccount(QStringLiteral("l1"), QStringLiteral("alice")),
                                  QStringLiteral("pw")))
            .isSuccess());
    ASSERT_TRUE(waitUntil([&] { return controller->state().isRegistered(QStringLiteral("l1")); }));
    // WHEN a call is marked automated and connects next to a user call
    const SipCall first =
        engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:200@pbx.test"));
    engine.setCallState(first.id(), CallState::connected);
    const SipCall machine =
        engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:300@pbx.test"));
    automatedCallsProvider.read(scope)->add(machine.id());
    engine.setCallState(machine.id(), CallState::connected);
    ASSERT_TRUE(waitUntil([&] { return controller->state().activeCalls().size() == 2; }));
    settle();
    // THEN it held nobody
    EXPECT_TRUE(engine.operationsNamed(QStringLiteral("setHold")).isEmpty());
    // WHEN the line's mute defaults are set and it dials
    await(callMuteDefaultsProvider.read(scope)->set(QStringLiteral("l1"),
                                                    CallMuteDefaults(true, false, false, false)));
    const auto placed = await(controller->call(QStringLiteral("100"), QStringLiteral("l1")));
    // THEN the dial held the user call only and muted the new call's microphone
    ASSERT_TRUE(placed.isSuccess());
    EXPECT_EQ(engine.operationsNamed(QStringLiteral("setHold")),
              (QStringList{QStringLiteral("setHold ") + first.id() + QStringLiteral(" true")}));
    EXPECT_EQ(
        engine.operationsNamed(QStringLiteral("setMute")),
        (QStringList{QStringLiteral("setMute ") + placed.value().id() + QStringLiteral(" true")}));
    EXPECT_TRUE(silentCallsProvider.read(scope)->ids().isEmpty());
    MorvaneStorage::resetForTesting();
}
