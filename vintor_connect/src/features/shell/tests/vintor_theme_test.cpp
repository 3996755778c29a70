#include "features/shell/domain/vintor_theme.h"

#include <gtest/gtest.h>

using namespace vintor;

TEST(VintorTheme, OverGlacierSky_AccentWhiteOnItMontserratAndSurfaceDialogs)
{
    const morvane::MorvaneThemeData base = morvane::MorvaneThemes::glacierSky();
    const morvane::MorvaneThemeData theme = vintorTheme(base);
    const morvane::MorvaneBuiltTheme &built = theme.builtTheme;
    EXPECT_EQ(built.colorScheme.primary.rgba(), 0xFF3C80B4u);
    EXPECT_EQ(built.colorScheme.onPrimary.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(theme.fontFamily, "Montserrat");
    EXPECT_EQ(built.dialog.background, built.colorScheme.surface.rgba());
    EXPECT_EQ(built.dialog.surfaceTint, 0u);
    for (const morvane::MorvaneTextStyle &body :
         {built.textTheme.bodyLarge, built.textTheme.bodyMedium}) {
        EXPECT_EQ(body.weight, 400);
        EXPECT_EQ(body.color, built.colorScheme.onSurface);
    }
    // Everything else stays the base theme's
    EXPECT_EQ(built.colorScheme.secondary, base.builtTheme.colorScheme.secondary);
    EXPECT_EQ(built.colorScheme.surface, base.builtTheme.colorScheme.surface);
    EXPECT_EQ(built.textTheme.titleMedium, base.builtTheme.textTheme.titleMedium);
    EXPECT_EQ(theme.id, base.id);
}
