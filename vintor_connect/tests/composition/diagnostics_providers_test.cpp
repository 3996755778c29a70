// The health checks as the program wires them: over the call controller and the diagnostics'
// platform that the composition root makes for every scope, on the fake engine and on its own.
#include "composition_world.h"
#include "features/call/call.h"
#include "features/diagnostics/diagnostics.h"

#include <QCoreApplication>

#include <vtest/await.h>

using namespace vintor;

namespace {

/// The state scope the diagnostics screens are shown in, as the program makes it.
class DiagnosticsScreens : public composition_world::CompositionWorld
{
};

} // namespace

// A line's registration says nothing about the sound devices: the checks it brings list them
// without rescanning (which reloads every sound card in the SIP engine), once for a burst, and
// only while someone watches the checks; asking again still rescans.
TEST_F(DiagnosticsScreens, CompositionRoot_RegistrationBurst_OneRecomputeWithoutRescanningDevices)
{
    // GIVEN the checks as the composition root wires them, over the fake engine
    StateScope scope;
    auto owned = std::make_unique<FakeSipEngine>();
    FakeSipEngine *sip = owned.get();
    sipEngineProvider.overrideWith(scope, std::move(owned));
    HealthChecksNotifier *checks = healthChecksProvider.read(scope);
    const auto listings = [&] { return sip->operationsNamed(QStringLiteral("audioDevices")); };
    // What is queued now (the watch looks at a burst once those events are taken in) is run.
    const auto taken = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    };

    // WHEN nobody watches them and lines register, nothing is listed
    sip->emitRegistration(QStringLiteral("l1"), RegistrationState::registered());
    ASSERT_TRUE(vtest::waitUntil([&] {
        return sipControllerProvider.read(scope)->state().isRegistered(QStringLiteral("l1"));
    }));
    taken();
    EXPECT_TRUE(listings().isEmpty());

    // WHEN a view starts watching: one computation, rescanning
    checks->watch();
    ASSERT_TRUE(
        vtest::waitUntil([&] { return checks->state().checks && !checks->state().computing; }));
    EXPECT_EQ(listings(), QStringList{QStringLiteral("audioDevices reload")});

    // WHEN a burst of registrations arrives: one computation, listing without a rescan
    sip->clearOperations();
    for (const char *line : {"l2", "l3", "l4"})
        sip->emitRegistration(QString::fromLatin1(line), RegistrationState::registering());
    ASSERT_TRUE(vtest::waitUntil([&] { return !listings().isEmpty(); }));
    ASSERT_TRUE(vtest::waitUntil([&] { return !checks->state().computing; }));
    taken();
    EXPECT_EQ(listings(), QStringList{QStringLiteral("audioDevices")});

    // AND asked again, the devices are rescanned
    sip->clearOperations();
    checks->refresh();
    ASSERT_TRUE(vtest::waitUntil([&] { return !listings().isEmpty(); }));
    EXPECT_EQ(listings(), QStringList{QStringLiteral("audioDevices reload")});
    checks->unwatch();
}

// The engine check asks liblinphone's engine itself, the program's own: whether its core is
// made and its thread runs, which an engine that tells nothing of itself would not say.
TEST_F(DiagnosticsScreens, CompositionRoot_EngineCheck_AsksLiblinphonesEngine)
{
    // GIVEN the program's scope with its own engine, not started yet
    auto scope = std::make_unique<StateScope>();
    const DiagnosticsSources sources = diagnosticsSources(*scope);
    // WHEN the check asks THEN the engine says its core is not made yet
    SipEngineHealth health = sources.engine();
    EXPECT_FALSE(health.created);
    EXPECT_FALSE(health.threadRunning);
    EXPECT_FALSE(health.closed);

    // WHEN the engine starts, as listing the sound devices makes it THEN its core and thread run
    vtest::await(sources.audioDevices());
    health = sources.engine();
    EXPECT_TRUE(health.created);
    EXPECT_TRUE(health.threadRunning);
    EXPECT_FALSE(health.closed);

    // WHEN the scope ends THEN no engine is left to ask
    scope.reset();
    health = sources.engine();
    EXPECT_TRUE(health.closed);
}
