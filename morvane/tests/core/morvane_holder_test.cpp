#include "config/morvane_config.h"
#include "core/morvane.h"

#include <gtest/gtest.h>

using namespace morvane;

class MorvaneHolder : public ::testing::Test
{
protected:
    void TearDown() override { Morvane::resetForTesting(); }
};

TEST_F(MorvaneHolder, Config_BeforeStartUp_ThrowsStateErrorWithExactMessage)
{
    // GIVEN a process where start-up has not run
    Morvane::resetForTesting();
    // THEN the framework is not initialised and the configuration is not available
    EXPECT_FALSE(Morvane::isInitialized());
    try {
        (void)Morvane::config();
        FAIL() << "config() must throw before start-up";
    } catch (const MorvaneStateError &error) {
        EXPECT_STREQ(error.what(), "Morvane has not been initialized. Call Morvane.init() first.");
    }
}

TEST_F(MorvaneHolder, InstallConfig_SetsBothAndReturnsSameObject)
{
    // WHEN start-up installs a configuration
    auto config = std::make_shared<const MorvaneConfig>(MorvaneConfig::defaults());
    Morvane::installConfig(config);
    // THEN the flag is set and every read gives that very object
    EXPECT_TRUE(Morvane::isInitialized());
    EXPECT_EQ(&Morvane::config(), config.get());
    EXPECT_EQ(Morvane::config().name, QStringLiteral("Kestrow Morvane"));
}
