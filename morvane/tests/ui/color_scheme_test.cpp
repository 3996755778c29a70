/*
 * Checks the colour conversions and the scheme derived from a seed against fixed numbers.
 * Conversions there and back must return the exact input, while the scheme's roles are compared
 * through near(), which lets each channel be slightly off.
 */
#include "color/morvane_color_science.h"
#include "theme/morvane_color_scheme.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace morvane;
using namespace morvane::MorvaneColorScience;

namespace {

::testing::AssertionResult near(const QColor &actual, MorvaneArgb expected, int tolerance = 2)
{
    // Red, green and blue may each differ by up to `tolerance`, but alpha must match exactly. With
    // the default of 2, a red of 0x25 passes for an expected 0x23 and 0x26 fails.
    const QColor e = QColor::fromRgba(expected);
    if (std::abs(actual.red() - e.red()) <= tolerance &&
        std::abs(actual.green() - e.green()) <= tolerance &&
        std::abs(actual.blue() - e.blue()) <= tolerance && actual.alpha() == e.alpha())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual.name(QColor::HexArgb).toStdString() << " is not within " << tolerance << " of "
           << e.name(QColor::HexArgb).toStdString();
}

} // namespace

// Round trips through the colour spaces keep every sRGB colour, and HCT reads back the hue,
// chroma and tone it was asked for whenever sRGB holds them.
TEST(ColorScience, RoundTrips_SpacesAndHct_KeepTheColour)
{
    // Black, white and grey have next to no hue to recover, and pure red, green and blue sit at
    // the edge of sRGB.
    for (MorvaneArgb argb : {0xFF000000u, 0xFFFFFFFFu, 0xFF24A1DEu, 0xFFFF0000u, 0xFF00FF00u,
                             0xFF0000FFu, 0xFF808080u, 0xFFECB22Eu}) {
        EXPECT_EQ(argbFromXyz(xyzFromArgb(argb)), argb);
        const Hct hct = Hct::fromArgb(argb);
        EXPECT_EQ(solveHct(hct.hue, hct.chroma, hct.tone), argb) << std::hex << argb;
    }
    // Eight-bit greys can't hit every tone exactly, hence the margin of 0.5.
    EXPECT_NEAR(lstarFromArgb(argbFromLstar(50)), 50, 0.5);
    const Hct inside = Hct::from(240, 30, 50);
    EXPECT_NEAR(inside.hue, 240, 1.0);
    EXPECT_NEAR(inside.chroma, 30, 1.0);
    EXPECT_NEAR(inside.tone, 50, 0.5);
    // Beyond what sRGB holds at that hue and tone: the tone and hue stay, the chroma is less.
    const Hct clipped = Hct::from(240, 120, 90);
    EXPECT_NEAR(clipped.tone, 90, 0.5);
    // The hue gets 2 degrees here instead of the 1 above, while the tone keeps its margin.
    EXPECT_NEAR(clipped.hue, 240, 2.0);
    EXPECT_LT(clipped.chroma, 120);
}

TEST(ColorScheme, TonalSpotLight_Seed24A1DE_GivesTheReferenceRoles)
{
    const MorvaneColorScheme s = MorvaneColorScheme::tonalSpotLight(0xFF24A1DE);
    const struct
    {
        const char *role;
        QColor actual;
        MorvaneArgb expected;
    } rows[] = {
        {"primary", s.primary, 0xFF236488},
        {"primaryContainer", s.primaryContainer, 0xFFC8E6FF},
        {"secondaryContainer", s.secondaryContainer, 0xFFD2E5F5},
        {"tertiary", s.tertiary, 0xFF63597C},
        {"surface", s.surface, 0xFFF6FAFE},
        {"onSurface", s.onSurface, 0xFF181C20},
        {"onSurfaceVariant", s.onSurfaceVariant, 0xFF41484D},
        {"outlineVariant", s.outlineVariant, 0xFFC1C7CE},
        {"surfaceContainerLowest", s.surfaceContainerLowest, 0xFFFFFFFF},
        {"surfaceContainerLow", s.surfaceContainerLow, 0xFFF1F4F9},
        {"surfaceContainerHigh", s.surfaceContainerHigh, 0xFFE5E8ED},
        {"surfaceContainerHighest", s.surfaceContainerHighest, 0xFFDFE3E7},
    };
    // An expectation rather than an assertion, so one wrong role doesn't hide the others.
    for (const auto &row : rows)
        EXPECT_TRUE(near(row.actual, row.expected)) << row.role;
}
