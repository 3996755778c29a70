#include "config/morvane_config.h"
#include "core/device_profiles/morvane_device_profile_manager.h"
#include "core/morvane.h"
#include "core/screen/morvane_screen.h"
#include "core/screen/morvane_screen_info.h"
#include "core/screen/morvane_screen_metrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

using namespace morvane;
using P = MorvaneDeviceProfile;

namespace {

std::string name(P profile)
{
    return memberName(profile).toStdString();
}

/// A window measured at the classification's reference density (160 logical pixels an inch).
MorvaneScreenInfo reference(double w, double h, double dpr = 1.0)
{
    return MorvaneScreenInfo::classify(MorvaneScreenInfo::referenceMetrics({w, h}, dpr));
}

class ScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Morvane::resetForTesting();
        MorvaneDeviceProfileManager::shared()->resetForTesting();
        MorvaneScreen::instance()->resetForTesting();
    }
    void TearDown() override { Morvane::resetForTesting(); }

    static void withDefaultConfiguration()
    {
        Morvane::installConfig(std::make_shared<const MorvaneConfig>(MorvaneConfig::defaults()));
    }
};

TEST_F(ScreenTest, Classify_BoundaryWindows_GiveTypeClassAndBuiltInProfile)
{
    struct Case
    {
        double w, h, dpr;
        MorvaneDeviceType type;
        MorvaneWindowClass windowClass;
        MorvaneDeviceFantasy fantasy;
        P profile;
    };
    using T = MorvaneDeviceType;
    using W = MorvaneWindowClass;
    using F = MorvaneDeviceFantasy;
    const std::vector<Case> cases{
        {1440, 900, 1, T::desktop, W::expanded, F::desktopStation, P::desktopLandscape},
        {1100, 600, 1, T::desktop, W::expanded, F::desktopStation, P::desktopLandscape},
        // The rule this classification keeps: a 1099 x 600 window (a small laptop's, at this
        // density) counts as a compact tablet.
        {1099, 600, 1, T::tabletCompact, W::expanded, F::tabletopArena, P::tabletLandscape},
        {1280, 770, 1.5, T::desktop, W::expanded, F::desktopStation, P::desktopLandscape},
        {1000, 700, 1, T::tabletCompact, W::expanded, F::tabletopArena, P::tabletLandscape},
        {700, 1000, 2, T::tabletCompact, W::medium, F::tabletFolio, P::tabletPortrait},
        {800, 1100, 1, T::desktop, W::medium, F::desktopStation, P::desktopPortrait},
        {2400, 1400, 1, T::desktop, W::expanded, F::desktopStation, P::largeDesktopLandscape},
        {700, 400, 3, T::phone, W::medium, F::consoleDeck, P::phoneLowResLandscape},
        {400, 700, 2, T::phone, W::compact, F::pocketHandheld, P::phoneHighResPortrait},
        {400, 700, 1.25, T::phone, W::compact, F::pocketHandheld, P::phoneLowResPortrait},
        {350, 700, 3, T::phone, W::compact, F::pocketHandheld, P::phoneLowResPortrait},
        {500, 500, 2, T::phone, W::compact, F::consoleDeck, P::phoneHighResLandscape},
        {599, 800, 2, T::phone, W::compact, F::pocketHandheld, P::phoneHighResPortrait},
        {600, 800, 2, T::phone, W::medium, F::pocketHandheld, P::phoneHighResPortrait},
        {839, 500, 2, T::phone, W::medium, F::consoleDeck, P::phoneHighResLandscape},
        {900, 500, 2, T::phone, W::expanded, F::consoleDeck, P::phoneHighResLandscape},
    };
    for (const Case &c : cases) {
        // GIVEN a window of that size and pixel ratio, before start-up
        // WHEN it is classified
        const MorvaneScreenInfo info = reference(c.w, c.h, c.dpr);
        // THEN type, class, fantasy and the built-in profile are the expected ones
        const std::string at = std::to_string(int(c.w)) + "x" + std::to_string(int(c.h));
        EXPECT_EQ(info.deviceType, c.type) << at;
        EXPECT_EQ(info.windowClass, c.windowClass) << at;
        EXPECT_EQ(info.fantasyDevice, c.fantasy) << at;
        EXPECT_EQ(name(info.deviceProfile()), name(c.profile)) << at;
    }
}

TEST_F(ScreenTest, Classify_ExactDiagonals_AreInclusiveWhereTheRulesSay)
{
    // GIVEN windows whose diagonal is exactly 10 and exactly 8.5 (sides 6:8 of 160 px/in)
    MorvaneScreenMetrics ten{{1000, 700}, 1.0, 10.0};
    MorvaneScreenMetrics eightAndHalf{{1000, 700}, 1.0, 8.5};
    // THEN 10 is no desktop by the diagonal rule, and 8.5 is a large tablet
    EXPECT_EQ(MorvaneScreenInfo::classify(ten).deviceType, MorvaneDeviceType::tabletLarge);
    EXPECT_EQ(MorvaneScreenInfo::classify(eightAndHalf).deviceType, MorvaneDeviceType::tabletLarge);
    EXPECT_EQ(MorvaneScreenInfo::classify({{1000, 700}, 1.0, 8.49}).deviceType,
              MorvaneDeviceType::tabletCompact);
    // AND the densities cut at 1.25, 1.75 and 2.5, with 0 read as 1
    EXPECT_EQ(MorvaneScreenInfo::classify({{10, 10}, 0, 1}).devicePixelRatio, 1.0);
    EXPECT_EQ(MorvaneScreenInfo::densityFor(1.25), MorvaneDensityCategory::low);
    EXPECT_EQ(MorvaneScreenInfo::densityFor(1.75), MorvaneDensityCategory::medium);
    EXPECT_EQ(MorvaneScreenInfo::densityFor(2.5), MorvaneDensityCategory::high);
    EXPECT_EQ(MorvaneScreenInfo::densityFor(2.51), MorvaneDensityCategory::ultra);
}

TEST_F(ScreenTest, DefaultDefinitions_MatchProfilesAtTheirBoundaries)
{
    struct Case
    {
        const char *what;
        MorvaneScreenMetrics metrics;
        P profile;
    };
    const std::vector<Case> cases{
        {"6 in portrait phone, dpr 1", {{320, 560}, 1.0, 6.0}, P::phoneLowResPortrait},
        {"same at dpr 2", {{320, 560}, 2.0, 6.0}, P::phoneHighResPortrait},
        {"low-res landscape", {{560, 320}, 1.25, 6.0}, P::phoneLowResLandscape},
        {"shortest side 361 is high-res", {{361, 640}, 1.0, 6.0}, P::phoneHighResPortrait},
        {"exactly 7 in portrait is the first rule that fits",
         {{320, 560}, 1.0, 7.0},
         P::phoneLowResPortrait},
        {"8 in landscape tablet", {{1000, 700}, 2.0, 8.0}, P::tabletLandscape},
        {"exactly 10 in portrait", {{800, 1100}, 1.0, 10.0}, P::tabletPortrait},
        {"12 in portrait desktop", {{800, 1100}, 1.0, 12.0}, P::desktopPortrait},
        {"exactly 15 in landscape", {{1440, 900}, 1.0, 15.0}, P::desktopLandscape},
        {"15.1 in landscape", {{1440, 900}, 1.0, 15.1}, P::largeDesktopLandscape},
        {"square counts as landscape", {{800, 800}, 1.0, 12.0}, P::desktopLandscape},
        {"no diagonal: a desktop", {{1440, 900}, 1.0, std::nullopt}, P::desktopLandscape},
        {"no diagonal, portrait", {{400, 900}, 3.0, std::nullopt}, P::desktopPortrait},
    };
    // GIVEN the default configuration
    withDefaultConfiguration();
    for (const Case &c : cases) {
        // WHEN the window is classified
        const P profile = MorvaneScreenInfo::classify(c.metrics).deviceProfile();
        // THEN the first fitting definition names the profile
        EXPECT_EQ(name(profile), name(c.profile)) << c.what;
    }
}

// A window is measured at 160 logical pixels to the inch, whatever its monitor: a window
// maximised on a large monitor is a desktop of its logical size, not a large desktop because
// the monitor is large, and the pixel ratio does not enter.
TEST_F(ScreenTest, Diagonal_CountsLogicalPixels_TheMonitorsSizeDoesNotEnter)
{
    struct Case
    {
        const char *what;
        QSizeF window;
        double dpr;
        double inches;
        P profile;
    };
    const std::vector<Case> cases{
        {"maximised on a 24-inch 1920x1200 monitor", {1920, 1050}, 1, 13.7, P::desktopLandscape},
        {"1440x900 on the same monitor", {1440, 900}, 1, 10.6, P::desktopLandscape},
        {"maximised on a 13.3-inch laptop at 2x", {1440, 870}, 2, 10.5, P::desktopLandscape},
        // (its scaling leaves it 1280x770 logical pixels: the configured tablet definition
        // takes it)
        {"maximised on a 14-inch laptop at 1.5x", {1280, 770}, 1.5, 9.3, P::tabletLandscape},
        {"maximised on a 27-inch 2560x1440 monitor",
         {2560, 1400},
         1,
         18.2,
         P::largeDesktopLandscape},
        {"a narrow window on a large monitor", {400, 800}, 1, 5.6, P::phoneHighResPortrait},
    };
    withDefaultConfiguration();
    for (const Case &c : cases) {
        // GIVEN a window of this logical size and pixel ratio
        const MorvaneScreenMetrics metrics = metricsFor(c.window, c.dpr);
        // THEN its diagonal counts 160 logical pixels an inch, and it classifies by that
        ASSERT_TRUE(metrics.diagonalInches) << c.what;
        EXPECT_NEAR(*metrics.diagonalInches, c.inches, 0.05) << c.what;
        EXPECT_EQ(metrics.devicePixelRatio, c.dpr) << c.what;
        EXPECT_EQ(name(MorvaneScreenQueries::deviceProfile(metrics)), name(c.profile)) << c.what;
    }
}

TEST_F(ScreenTest, MetricsOf_AWindow_ItsLogicalSizeAt160PixelsAnInch)
{
    // GIVEN a window on the test's (offscreen) screen, whatever that screen reports of its
    // physical size and density
    QWindow window;
    window.resize(1920, 1050);
    // WHEN its metrics are read
    const MorvaneScreenMetrics metrics = metricsOf(&window);
    // THEN the size is the window's and the diagonal its logical size's at 160 an inch
    EXPECT_EQ(metrics.size, QSizeF(1920, 1050));
    ASSERT_TRUE(metrics.diagonalInches);
    EXPECT_NEAR(*metrics.diagonalInches, std::hypot(1920.0, 1050.0) / 160, 0.01);
    EXPECT_EQ(metrics.devicePixelRatio, window.devicePixelRatio());
}

TEST_F(ScreenTest, Update_PublishesEveryInfo_FantasyOnlyWhenItChanges)
{
    MorvaneScreen *screen = MorvaneScreen::instance();
    QSignalSpy infos(screen, &MorvaneScreen::infoChanged);
    QSignalSpy fantasies(screen, &MorvaneScreen::fantasyDeviceChanged);
    // GIVEN two desktop windows then a phone in portrait (the start value)
    screen->updateFromMetrics(MorvaneScreenInfo::referenceMetrics({1440, 900}, 1));
    screen->updateFromMetrics(MorvaneScreenInfo::referenceMetrics({1500, 900}, 1));
    screen->updateFromMetrics(MorvaneScreenInfo::referenceMetrics({400, 700}, 2));
    // THEN every update is published, the fantasy device twice (to desktop and back)
    EXPECT_EQ(infos.count(), 3);
    EXPECT_EQ(fantasies.count(), 2);
    EXPECT_EQ(screen->fantasyDevice(), MorvaneDeviceFantasy::pocketHandheld);
}

TEST_F(ScreenTest, CustomDefinition_LeavesTheDecisionToTheBuiltInRules)
{
    // GIVEN a configuration whose only definition is "custom"
    auto config = MorvaneConfig::fromJson(MorvaneConfig::deepMerge(
        MorvaneConfig::builtInDocument(),
        MorvaneJson::parse(R"({"devices": [{"name": "custom", "match": {}}]})")));
    Morvane::installConfig(std::make_shared<const MorvaneConfig>(config));
    // WHEN a 400 x 700 window at 2x is classified
    const MorvaneScreenInfo info = reference(400, 700, 2);
    // THEN the definition is found, and the built-in rules give the profile
    ASSERT_NE(info.deviceDefinition(), nullptr);
    EXPECT_EQ(info.deviceDefinition()->name, QStringLiteral("custom"));
    EXPECT_EQ(name(info.deviceProfile()), name(P::phoneHighResPortrait));
}

} // namespace
