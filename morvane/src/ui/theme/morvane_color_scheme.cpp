/*
 * Builds a light scheme from one seed colour. Only the seed's hue is kept: five of the six
 * palettes take it, turned or not, at a chroma set here, and the error palette ignores it. Each
 * role then reads one palette at a fixed tone, and the last three roles copy roles already filled.
 */
#include "morvane_color_scheme.h"

namespace morvane {

using namespace MorvaneColorScience;

MorvaneColorScheme MorvaneColorScheme::tonalSpotLight(MorvaneArgb seed)
{
    // The tonal-spot palettes: the seed's hue at a calm chroma, a quieter secondary, a
    // tertiary turned a sixth of the circle, near-grey neutrals and the fixed error red.
    const Hct source = Hct::fromArgb(seed);
    const TonalPalette p(source.hue, 36.0);
    const TonalPalette s(source.hue, 16.0);
    // The sum can pass 360, so it is brought back into the circle: a source hue of 330 gives 390,
    // which becomes 30.
    const TonalPalette t(sanitizeDegrees(source.hue + 60.0), 24.0);
    const TonalPalette n(source.hue, 6.0);
    const TonalPalette nv(source.hue, 8.0);
    const TonalPalette e(25.0, 84.0);
    // Tone runs from 0 (black) to 100 (white), so the number alone sets how light a role is,
    // whatever the hue.
    auto c = [](const TonalPalette &palette, double tone) {
        return QColor::fromRgba(palette.tone(tone));
    };

    MorvaneColorScheme x;
    // A role and its "on" role lie far apart in tone so that text stays readable: 40 under 100
    // here, 90 under 10 for the container.
    x.primary = c(p, 40);
    x.onPrimary = c(p, 100);
    x.primaryContainer = c(p, 90);
    x.onPrimaryContainer = c(p, 10);
    x.primaryFixed = c(p, 90);
    x.primaryFixedDim = c(p, 80);
    x.onPrimaryFixed = c(p, 10);
    x.onPrimaryFixedVariant = c(p, 30);
    x.secondary = c(s, 40);
    x.onSecondary = c(s, 100);
    x.secondaryContainer = c(s, 90);
    x.onSecondaryContainer = c(s, 10);
    x.secondaryFixed = c(s, 90);
    x.secondaryFixedDim = c(s, 80);
    x.onSecondaryFixed = c(s, 10);
    x.onSecondaryFixedVariant = c(s, 30);
    x.tertiary = c(t, 40);
    x.onTertiary = c(t, 100);
    x.tertiaryContainer = c(t, 90);
    x.onTertiaryContainer = c(t, 10);
    x.tertiaryFixed = c(t, 90);
    x.tertiaryFixedDim = c(t, 80);
    x.onTertiaryFixed = c(t, 10);
    x.onTertiaryFixedVariant = c(t, 30);
    x.error = c(e, 40);
    x.onError = c(e, 100);
    x.errorContainer = c(e, 90);
    x.onErrorContainer = c(e, 10);
    x.surface = c(n, 98);
    x.onSurface = c(n, 10);
    x.surfaceDim = c(n, 87);
    x.surfaceBright = c(n, 98);
    x.surfaceContainerLowest = c(n, 100);
    x.surfaceContainerLow = c(n, 96);
    x.surfaceContainer = c(n, 94);
    x.surfaceContainerHigh = c(n, 92);
    x.surfaceContainerHighest = c(n, 90);
    x.surfaceVariant = c(nv, 90);
    x.onSurfaceVariant = c(nv, 30);
    x.outline = c(nv, 50);
    x.outlineVariant = c(nv, 80);
    x.shadow = c(n, 0);
    x.scrim = c(n, 0);
    x.inverseSurface = c(n, 20);
    x.onInverseSurface = c(n, 95);
    x.inversePrimary = c(p, 80);
    // These are copies, not links. Code that changes `surface` or `onSurface` later must copy them
    // again, as MorvaneTheme::build does.
    x.surfaceTint = x.primary;
    x.background = x.surface;
    x.onBackground = x.onSurface;
    return x;
}

} // namespace morvane
