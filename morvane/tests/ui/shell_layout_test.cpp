/*
 * Checks the shell's layout rules as plain calculations, without loading a view: where the drawer
 * goes, which header actions fold behind a toggle, how many footer destinations fit, and which
 * logo image, corner radius, shadow and halo are used. Most cases pass their inputs straight to
 * static functions and compare the answer. The logo's image choice also depends on the
 * configuration installed in Morvane, so the order of its checks matters.
 */
#include "branding/morvane_logo.h"
#include "config/morvane_config.h"
#include "core/morvane.h"
#include "shell/morvane_shell.h"

#include <QFont>

#include <gtest/gtest.h>

using namespace morvane;

TEST(ShellDecision, DrawerPlacementPerProfileAndChoice)
{
    // Unset differs from false: the 14 inch desktop opens its drawer when the user has chosen
    // nothing and keeps it closed after a false.
    const auto unset = std::nullopt;
    const struct Row
    {
        const char *what;
        // The last value is the screen's diagonal in inches: 15.5 makes a desktop large without
        // the profile flag, 14.0 does not.
        MorvaneShellFacts facts;
        // A large desktop ignores a false here and stays open. The layouts that cannot dock stay
        // closed unless this is true.
        std::optional<bool> choice;
        // fullWidth does not depend on the drawer being open: the untouched portrait tablet has it
        // while closed.
        bool large, dockable, open, fullWidth;
    } rows[] = {
        {"large desktop by profile, closed by the user",
         {false, true, true, false, false, 20.0},
         false,
         true,
         true,
         true,
         false},
        {"desktop above 15 inches",
         {false, true, false, false, false, 15.5},
         false,
         true,
         true,
         true,
         false},
        {"desktop", {false, true, false, false, false, 14.0}, unset, false, true, true, false},
        {"desktop closed by the user",
         {false, true, false, false, false, 14.0},
         false,
         false,
         true,
         false,
         false},
        {"compact desktop, untouched",
         {true, true, false, false, false, 13.0},
         unset,
         false,
         false,
         false,
         false},
        {"compact desktop left open",
         {true, true, false, false, false, 14.0},
         true,
         false,
         false,
         true,
         false},
        {"phone opened", {true, false, false, true, false, 5.0}, true, false, false, true, true},
        {"portrait tablet, untouched",
         {false, false, false, false, true, 9.0},
         unset,
         false,
         false,
         false,
         true},
        {"landscape tablet opened",
         {false, false, false, false, false, 9.0},
         true,
         false,
         false,
         true,
         false},
    };
    for (const Row &row : rows) {
        const auto d = MorvaneShellDecision::decide(row.facts, row.choice);
        EXPECT_EQ(d.largeDesktop, row.large) << row.what;
        EXPECT_EQ(d.dockable, row.dockable) << row.what;
        EXPECT_EQ(d.drawerOpen, row.open) << row.what;
        EXPECT_EQ(d.fullWidth, row.fullWidth) << row.what;
    }
}

TEST(HeaderFold, LimitsBadgesAndTheToggle)
{
    const QList<int> six = {0, 2, 0, 3, 1, 0};
    // The toggle takes one of the three places, so two actions stay and the first four fold, with
    // badges 0 + 2 + 0 + 3 = 5.
    auto folded = MorvaneHeaderFold::compute(six, 3, false);
    EXPECT_TRUE(folded.folding);
    EXPECT_EQ(folded.firstShown, 4) << "the last two stay";
    EXPECT_EQ(folded.foldedBadge, 5) << "2 + 3 behind the toggle";
    EXPECT_EQ(MorvaneHeaderFold::compute(six, 3, true).firstShown, 0) << "unfolded: all six";

    // With a single place the toggle takes it, so firstShown is 2, one past the last action, and
    // both badges add up behind it: 4 + 7 = 11.
    const auto one = MorvaneHeaderFold::compute({4, 7}, 1, false);
    EXPECT_TRUE(one.folding);
    EXPECT_EQ(one.firstShown, 2) << "only the toggle";
    EXPECT_EQ(one.foldedBadge, 11);

    // Nothing folds when the limit equals the number of actions, when there is no limit, or when
    // it is 0, which counts as no limit. A missing limit is printed as -1.
    for (std::optional<int> limit :
         {std::optional<int>(6), std::optional<int>(), std::optional<int>(0)})
        EXPECT_FALSE(MorvaneHeaderFold::compute(six, limit, false).folding) << limit.value_or(-1);
}

TEST(FooterSlots, FitsMoreDestinationAndCentring)
{
    using namespace MorvaneFooterSlots;
    // Equal widths make the shared slot 64, so the expected counts can be worked out by hand.
    const std::vector<double> five(5, 64);
    const struct Row
    {
        int requested;
        bool centred;
        double width;
        int expected;
    } rows[] = {
        {5, false, 300, 4},  // 5 x 64 = 320 does not fit, 4 x 64 does: three and "more"
        {5, false, 330, 5},  // all five
        {5, true, 1500, 5},  // counts as 1200; slots of 96
        {5, true, 470, 4},   // 5 x 96 = 480 does not fit a centred bar
        {1, false, 1000, 1}, // only the more destination
        {5, false, 100, 2},  // nothing fits: the first item and "more"
    };
    // The last two arguments are the "more" label's width and the slot width of a centred bar. The
    // 96 has no effect on a bar that is not centred: 300 holds four slots of 64 but just three of
    // 96.
    for (const Row &row : rows)
        EXPECT_EQ(calculateOptimalVisibleItems(row.requested, five, row.centred, row.width, 64, 96),
                  row.expected)
            << row.requested << " in " << row.width;
    // The number of widths caps the answer: none gives 0, and a single item gives 1 even where it
    // does not fit, below the usual minimum of two.
    EXPECT_EQ(calculateOptimalVisibleItems(5, {}, false, 500, 64, 96), 0);
    EXPECT_EQ(calculateOptimalVisibleItems(5, {200}, false, 10, 64, 96), 1);
    // The more label's slot counts for the shared slot width.
    EXPECT_EQ(calculateOptimalVisibleItems(5, five, false, 300, 120, 96), 2);

    QFont font;
    font.setPixelSize(12);
    EXPECT_EQ(measureItemWidth(font, QStringLiteral("a")), 64) << "at least 64";
    EXPECT_EQ(measureItemWidth(font, QString(200, QLatin1Char('W'))), 320) << "at most 320";
    // A strict comparison works here because the label's width lies between the two limits;
    // clamped to the same limit, both calls would be equal.
    EXPECT_GT(measureItemWidth(font, QStringLiteral("Configuraciones avanzadas"), 1.5),
              measureItemWidth(font, QStringLiteral("Configuraciones avanzadas")))
        << "the text scale widens the slot";
}

// The test installs a configuration in Morvane, which is shared by the whole process. TearDown
// also runs after a failed assertion, so later tests do not inherit it.
class LogoChoice : public ::testing::Test
{
protected:
    void TearDown() override { Morvane::resetForTesting(); }
};

TEST_F(LogoChoice, RadiusShadowAndImageFallbacks)
{
    // The radius is 0.28 of the size, held between 4 and 24: 80 gives 22.4, 10 would give 2.8 and
    // is raised to 4, and 100 would give 28 and is cut to 24.
    const std::pair<double, double> radii[] = {{10, 4}, {50, 14}, {100, 24}, {80, 22.4}};
    for (const auto &[size, radius] : radii)
        EXPECT_DOUBLE_EQ(MorvaneLogoMetrics::radius(size), radius) << size;
    // An invalid QVariant means no explicit choice, so the size decides: off at 28, on at 40. An
    // explicit false wins over the size.
    EXPECT_FALSE(MorvaneLogoMetrics::shadowOn(28, QVariant()));
    EXPECT_TRUE(MorvaneLogoMetrics::shadowOn(40, QVariant()));
    EXPECT_FALSE(MorvaneLogoMetrics::shadowOn(80, false));

    const QString any = QStringLiteral("a.png"), light = QStringLiteral("l.png"),
                  dark = QStringLiteral("d.png");
    // The result pairs the image for the brightness with the plain image as its fallback. A
    // missing dark image is replaced by the plain one, never by the light one.
    EXPECT_EQ(MorvaneLogoMetrics::resolve(true, any, light, QString()),
              (MorvaneLogoSource{any, any}))
        << "a dark theme with only the light and the plain image shows the plain one";
    EXPECT_EQ(MorvaneLogoMetrics::resolve(true, any, light, dark), (MorvaneLogoSource{dark, any}));
    EXPECT_EQ(MorvaneLogoMetrics::resolve(false, any, light, dark),
              (MorvaneLogoSource{light, any}));
    // Has to run before installConfig below: with no images passed, the answer comes from the
    // installed branding, and here there is none yet.
    EXPECT_EQ(MorvaneLogoMetrics::resolve(false, {}, {}, {}), MorvaneLogoSource{})
        << "not started: the insignia";

    // Merging over the built-in document changes just the three logo keys. The empty dark entry
    // counts as no image, so the dark case further down falls back to b.png.
    auto config = MorvaneConfig::fromJson(
        MorvaneConfig::deepMerge(MorvaneConfig::builtInDocument(),
                                 MorvaneJson::parse(R"({"app": {"branding": {"logoAsset": "b.png",
                                 "logoAssetLight": "bl.png", "logoAssetDark": ""}}})")));
    Morvane::installConfig(std::make_shared<const MorvaneConfig>(config));
    EXPECT_EQ(MorvaneLogoMetrics::resolve(false, {}, {}, {}),
              (MorvaneLogoSource{QStringLiteral("bl.png"), QStringLiteral("b.png")}))
        << "started: the branding's image for the brightness";
    EXPECT_EQ(MorvaneLogoMetrics::resolve(true, {}, {}, {}),
              (MorvaneLogoSource{QStringLiteral("b.png"), QStringLiteral("b.png")}));

    // A relative path is looked up in the Qt resources, an absolute one on disk.
    EXPECT_EQ(MorvaneLogoMetrics::assetUrl(QStringLiteral("assets/icons/app_icon.png")),
              QUrl(QStringLiteral("qrc:/assets/icons/app_icon.png")));
    EXPECT_EQ(MorvaneLogoMetrics::assetUrl(QStringLiteral("/tmp/x.png")),
              QUrl(QStringLiteral("file:///tmp/x.png")));
}

TEST(LogoHalo, GlowAroundTheBox_ShadowsFallBelowIt)
{
    // Blue is far stronger than red, which lets the tint check below recognise the colour.
    const QColor primary(0x1e, 0x60, 0xd0);
    // An 80 box in the middle of a 240 image: its top edge at 80, its bottom edge at 160.
    const auto alphaAt = [](const QImage &image, int x, int y) {
        return qAlpha(image.pixel(x, y));
    };
    // WHEN only the glow is painted
    const QImage glow = MorvaneLogoHalo::paintHalo(80, 22.4, primary, true, false, 1);
    // The pixel positions below hold only for this size, so a mismatch ends the test here.
    ASSERT_EQ(glow.size(), QSize(240, 240));
    // THEN it surrounds the box evenly, in the primary colour, and fades out before the corners
    EXPECT_GT(alphaAt(glow, 120, 72), 10);
    // Row y mirrors to 239 - y, so 72 pairs with 167, each just outside the box. The tolerance of
    // 3 leaves room for rounding in the blur.
    EXPECT_NEAR(alphaAt(glow, 120, 72), alphaAt(glow, 120, 167), 3);
    EXPECT_NEAR(alphaAt(glow, 72, 120), alphaAt(glow, 167, 120), 3);
    const QColor tint = QColor::fromRgba(glow.pixel(120, 72));
    EXPECT_GT(tint.blue(), tint.red());
    EXPECT_EQ(alphaAt(glow, 2, 2), 0);
    // AND the drop shadows alone reach further below the box than above it
    const QImage shadow = MorvaneLogoHalo::paintHalo(80, 22.4, primary, false, true, 1);
    // Both points lie 10 from the box, above the edge at 80 and below the edge at 160, so the
    // difference comes from the shadows' downward shift.
    EXPECT_GT(alphaAt(shadow, 120, 170), alphaAt(shadow, 120, 70) + 5);
    // AND nothing asked for paints nothing; a denser screen gets more pixels, not a larger halo
    EXPECT_TRUE(MorvaneLogoHalo::paintHalo(80, 22.4, primary, false, false, 1).isNull());
    const QImage sharp = MorvaneLogoHalo::paintHalo(80, 22.4, primary, true, true, 2);
    // 480 pixels at a ratio of 2 still cover 240 logical units.
    EXPECT_EQ(sharp.size(), QSize(480, 480));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
}
