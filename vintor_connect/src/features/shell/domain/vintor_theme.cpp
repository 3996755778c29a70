/*
 * Lays accent colours, a font and control looks over a base theme taken by value, and returns the
 * changed copy. Colours are packed as alpha, red, green, blue, so the translucent shades come from
 * swapping the top byte of a constant. Whatever is not assigned here keeps the base's value.
 */
#include "features/shell/domain/vintor_theme.h"

#include <QColor>

#include "vintor_namespace.h"

namespace vintor {

using morvane::MorvaneArgb;
using morvane::MorvaneTextStyle;

namespace {

constexpr MorvaneArgb opaqueWhite = 0xFFFFFFFF;
/// Black at 87 %.
constexpr MorvaneArgb black87 = 0xDE000000;

// Keeps the low 24 colour bits and replaces the top byte, so alpha must lie in 0 to 255:
// 0xFF65A6D4 with 110 (0x6E) gives 0x6E65A6D4.
constexpr MorvaneArgb withAlpha(MorvaneArgb colour, unsigned alpha)
{
    return (colour & 0x00FFFFFFu) | (MorvaneArgb(alpha) << 24);
}

void bodyOnSurface(morvane::MorvaneTextTheme &text, MorvaneArgb onSurface)
{
    for (MorvaneTextStyle *style : {&text.bodyLarge, &text.bodyMedium}) {
        style->weight = 400;
        style->color = QColor::fromRgba(onSurface);
    }
}

} // namespace

morvane::MorvaneThemeData vintorTheme(morvane::MorvaneThemeData base)
{
    morvane::MorvaneBuiltTheme &built = base.builtTheme;
    base.fontFamily = QStringLiteral("Montserrat");
    built.colorScheme.primary = QColor::fromRgba(vintorAccent);
    built.colorScheme.onPrimary = QColor::fromRgba(opaqueWhite);
    // Both are read from the base, so its own surface pair, light or dark, carries through to the
    // dialogs and body texts.
    const MorvaneArgb surface = built.colorScheme.surface.rgba();
    const MorvaneArgb onSurface = built.colorScheme.onSurface.rgba();
    bodyOnSurface(built.textTheme, onSurface);
    built.dialog.background = surface;
    built.dialog.surfaceTint = 0;
    // Selected chips are filled with the accent, which their white label needs.
    built.chip.mediumLabel = true;
    built.chip.selectedBackground = vintorAccent;
    built.chip.selectedLabel = opaqueWhite;
    built.chip.unselectedLabel = black87;
    built.chip.selectedBorder = vintorAccent;
    built.chip.unselectedBorder = withAlpha(vintorLightAccent, 110);
    built.chip.borderWidth = 0.8;
    built.switchLook.thumbOn = opaqueWhite;
    built.switchLook.thumbOff = withAlpha(vintorLightAccent, 170);
    built.switchLook.trackOn = vintorAccent;
    built.switchLook.trackOff = opaqueWhite;
    built.switchLook.outlineOn = vintorAccent;
    built.switchLook.outlineOff = withAlpha(vintorLightAccent, 140);
    built.outlinedButton.border = vintorAccent;
    built.outlinedButton.borderWidth = 0.8;
    return base;
}

} // namespace vintor
