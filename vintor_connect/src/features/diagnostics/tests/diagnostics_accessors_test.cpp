// The health checks' accessors in a program without the composition: what the platform gives
// them (the log, the report's save dialog, the engine's health) is refused until a value is
// installed, and the engine check asks the platform about the scope's engine.
#include "features/diagnostics/diagnostics.h"
#include "scope_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vintor;

namespace {

class DiagnosticsAccessors : public scope_world::ScopeWorld
{
protected:
    /// The platform as a test gives it: the process's log, a save dialog the user cancels, and
    /// `engineHealth` when one is set.
    void overrideProviders(StateScope &scope) override
    {
        diagnosticsPlatformProvider.overrideWith(
            scope, std::make_unique<DiagnosticsPlatform>(DiagnosticsPlatform{
                       .log = DiagnosticLog::instance(),
                       .chooseSavePath = [](QString) -> QCoro::Task<std::optional<QString>> {
                           co_return std::nullopt;
                       },
                       .engineHealth = engineHealth}));
    }

    std::function<SipEngineHealth(const SipEngine &)> engineHealth;
};

} // namespace

TEST(DiagnosticsAccessorsDeathTest, NoPlatformInstalled_ChecksRead_EndSayingSo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // GIVEN a scope of a program without the composition, with an engine and the lines' store
    // but no diagnostics platform WHEN the health checks are read THEN the program ends, saying so
    EXPECT_DEATH(
        {
            StateScope scope;
            sipEngineProvider.overrideWith(scope, std::make_unique<FakeSipEngine>());
            accountRepositoryProvider.overrideWith(
                scope,
                std::make_unique<AccountRepository>(std::make_shared<PasswordVault>(
                    std::make_shared<MemorySecretStore>(), std::make_shared<MemorySecretStore>(),
                    []() -> QCoro::Task<bool> { co_return false; },
                    [](bool) -> QCoro::Task<void> { co_return; })));
            healthChecksProvider.read(scope);
        },
        "No diagnostics platform in this state scope");
}

TEST_F(DiagnosticsAccessors, EngineCheck_ThePlatformsAnswer_ElseAnEngineThereRuns)
{
    struct Case
    {
        const char *name;
        std::optional<SipEngineHealth> platformSays;
        SipEngineHealth expected;
    };
    const SipEngineHealth notMade{.created = false, .threadRunning = false, .closed = false};
    const SipEngineHealth shutDown{.created = true, .threadRunning = false, .closed = true};
    const SipEngineHealth running{.created = true, .threadRunning = true, .closed = false};
    for (const Case &c :
         {Case{"core not made", notMade, notMade}, Case{"shut down", shutDown, shutDown},
          Case{"the platform says nothing", std::nullopt, running}}) {
        SCOPED_TRACE(c.name);
        // GIVEN the platform's answer about the scope's engine (or none)
        const SipEngine *asked = nullptr;
        engineHealth = {};
        if (c.platformSays)
            engineHealth = [&asked, says = *c.platformSays](const SipEngine &engine) {
                asked = &engine;
                return says;
            };
        restartScope();
        // WHEN the engine check asks THEN it tells what the platform says of this engine
        const SipEngineHealth health = diagnosticsSources(*scope).engine();
        EXPECT_EQ(health.created, c.expected.created);
        EXPECT_EQ(health.threadRunning, c.expected.threadRunning);
        EXPECT_EQ(health.closed, c.expected.closed);
        EXPECT_EQ(asked, c.platformSays ? sip : nullptr);
    }
}
