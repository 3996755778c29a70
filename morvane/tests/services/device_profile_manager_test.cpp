#include "config/morvane_config.h"
#include "core/device_profiles/morvane_device_profile_manager.h"
#include "core/morvane.h"
#include "core/screen/morvane_screen.h"
#include "core/screen/morvane_screen_info.h"
#include "storage/morvane_storage.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <vtest/await.h>

using namespace morvane;
using P = MorvaneDeviceProfile;

namespace {

class DeviceProfileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Not initialised: the settings store works in memory only.
        Morvane::resetForTesting();
        MorvaneStorage::resetForTesting();
        manager()->resetForTesting();
    }
    void TearDown() override
    {
        MorvaneStorage::resetForTesting();
        manager()->resetForTesting();
        Morvane::resetForTesting();
    }

    static MorvaneDeviceProfileManager *manager() { return MorvaneDeviceProfileManager::shared(); }

    static void store(const char *key, const char *json)
    {
        vtest::await(MorvaneStorage::setValue(QString::fromLatin1(key), MorvaneJson::parse(json)));
    }
};

TEST_F(DeviceProfileManagerTest, GetConfig_NothingRegistered_GivesTheBuiltInSets)
{
    // GIVEN a new manager
    // THEN each profile has its built-in tokens
    const auto large = manager()->getConfig(P::largeDesktopLandscape);
    EXPECT_EQ(large.footerHeight, 60.0);
    EXPECT_EQ(large.paneGap, 12.0);
    EXPECT_EQ(manager()->getConfig(P::phoneLowResPortrait).maxVisibleFooterItems, 3);
    EXPECT_EQ(manager()->getConfig(P::tabletLandscape),
              MorvaneDeviceProfileConfig::builtIn(P::tabletLandscape));
}

TEST_F(DeviceProfileManagerTest, RegisterBaseDefaults_AddsOverBuiltIns_AndSignalsOnce)
{
    QSignalSpy spy(manager(), &MorvaneDeviceProfileManager::stateChanged);
    // GIVEN a configured font scale for desktops
    MorvaneDeviceProfileConfig desktop = MorvaneDeviceProfileConfig::builtIn(P::desktopLandscape);
    desktop.fontScale = 1.3;
    // WHEN it is registered
    manager()->registerBaseDefaults({{P::desktopLandscape, desktop}});
    // THEN it applies to that profile only, and observers were told once
    EXPECT_EQ(manager()->getConfig(P::desktopLandscape).fontScale, 1.3);
    EXPECT_EQ(manager()->getConfig(P::desktopPortrait).fontScale, 1.1);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(DeviceProfileManagerTest, LoadFromStorage_StoredChoices_RestoreAsTheTableSays)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<const char *, const char *>> stored;
        bool manual;
        std::optional<P> manualProfile;
        bool notified;
    };
    const std::vector<Case> cases{
        {"nothing stored", {}, false, std::nullopt, true},
        {"manual tablet",
         {{"morvane_device_profile_mode", "\"manual\""},
          {"morvane_device_profile_manual", "\"tabletPortrait\""}},
         true,
         P::tabletPortrait,
         true},
        {"any other mode text is auto",
         {{"morvane_device_profile_mode", "\"Manual\""},
          {"morvane_device_profile_manual", "\"tabletPortrait\""}},
         false,
         P::tabletPortrait,
         true},
        {"unknown profile name: none",
         {{"morvane_device_profile_mode", "\"manual\""},
          {"morvane_device_profile_manual", "\"watch\""}},
         true,
         std::nullopt,
         true},
        {"wrong-typed mode reads as absent",
         {{"morvane_device_profile_mode", "true"}},
         false,
         std::nullopt,
         true},
        {"wrong-typed token ends the load, keeping the mode, unnotified",
         {{"morvane_device_profile_mode", "\"manual\""},
          {"morvane_device_profile_configs", R"({"desktopLandscape": {"compactHeader": "yes"}})"}},
         true,
         std::nullopt,
         false},
    };
    for (const Case &c : cases) {
        // GIVEN the stored values
        MorvaneStorage::resetForTesting();
        manager()->resetForTesting();
        for (const auto &[key, json] : c.stored)
            store(key, json);
        QSignalSpy spy(manager(), &MorvaneDeviceProfileManager::stateChanged);
        // WHEN the manager loads them
        vtest::await(manager()->loadFromStorage());
        // THEN mode and manual profile are restored, and observers told unless it failed
        EXPECT_EQ(manager()->isManualMode(), c.manual) << c.what;
        EXPECT_EQ(manager()->state().manualProfile, c.manualProfile) << c.what;
        EXPECT_EQ(spy.count(), c.notified ? 1 : 0) << c.what;
    }
}

TEST_F(DeviceProfileManagerTest, StoredTokens_ParseOverTheGeneralSet_AndWinOverConfiguration)
{
    // GIVEN a configured desktop set and stored tokens with only a font scale
    manager()->registerBaseDefaults(
        {{P::desktopLandscape, MorvaneDeviceProfileConfig::builtIn(P::desktopLandscape)}});
    store(
        "morvane_device_profile_configs",
        R"({"desktopLandscape": {"fontScale": 1.4}, "phone": {"fontScale": 2}, "tabletPortrait": 3})");
    // WHEN they are loaded
    vtest::await(manager()->loadFromStorage());
    // THEN the stored profile has 1.4 and every other token from the general set
    MorvaneDeviceProfileConfig expected = MorvaneDeviceProfileConfig::general();
    expected.fontScale = 1.4;
    EXPECT_EQ(manager()->getConfig(P::desktopLandscape), expected);
    EXPECT_EQ(manager()->state().userOverrides.size(), 1u);
    EXPECT_EQ(manager()->getConfig(P::tabletPortrait),
              MorvaneDeviceProfileConfig::builtIn(P::tabletPortrait));
}

TEST_F(DeviceProfileManagerTest, ManualMode_OverridesTheWindow_AndTheCompactAndPinningQueries)
{
    // GIVEN the default configuration and a stored manual phone profile
    Morvane::installConfig(std::make_shared<const MorvaneConfig>(MorvaneConfig::defaults()));
    const MorvaneScreenMetrics wide = MorvaneScreenInfo::referenceMetrics({1600, 1000}, 1);
    const MorvaneScreenMetrics flat = MorvaneScreenInfo::referenceMetrics({1200, 449}, 1);
    EXPECT_EQ(manager()->resolveActiveProfile(wide), P::desktopLandscape);
    EXPECT_FALSE(MorvaneScreenQueries::allowPinning(flat));
    EXPECT_FALSE(MorvaneScreenQueries::isCompact(wide));
    store("morvane_device_profile_mode", "\"manual\"");
    store("morvane_device_profile_manual", "\"phoneHighResPortrait\"");
    vtest::await(manager()->loadFromStorage());
    // WHEN a wide window asks
    // THEN the manual profile answers, whatever the window
    EXPECT_EQ(manager()->resolveActiveProfile(wide), P::phoneHighResPortrait);
    EXPECT_TRUE(MorvaneScreenQueries::isCompact(wide));
    EXPECT_TRUE(MorvaneScreenQueries::isPhone(wide));
    EXPECT_FALSE(MorvaneScreenQueries::allowPinning(wide));
    EXPECT_EQ(MorvaneScreenQueries::deviceConfig(wide).buttonHeight, 48.0);
}

} // namespace
