#include "fake_sip_engine.h"
#include "features/call/call.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vintor;

TEST(CallAccessorsDeathTest, NoEngineInstalled_EngineRead_EndsSayingSo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // GIVEN a scope of a program without the composition, nothing installed
    // WHEN the engine, or the controller over it, is read THEN the program ends, saying so
    EXPECT_DEATH(
        {
            StateScope scope;
            sipEngineProvider.read(scope);
        },
        "No SIP engine in this state scope");
    EXPECT_DEATH(
        {
            StateScope scope;
            sipControllerProvider.read(scope);
        },
        "No SIP engine in this state scope");
}

TEST(CallAccessors, EngineInstalled_ControllerRead_DrivesThatEngine)
{
    // GIVEN a scope with a test's engine installed
    StateScope scope;
    auto owned = std::make_unique<FakeSipEngine>();
    FakeSipEngine *engine = owned.get();
    sipEngineProvider.overrideWith(scope, std::move(owned));
    // WHEN the feature's controller is read THEN it drives that engine, the scope's one
    SipController *controller = sipControllerProvider.read(scope);
    EXPECT_EQ(controller->engine(), engine);
    EXPECT_EQ(sipControllerProvider.read(scope), controller);
}
