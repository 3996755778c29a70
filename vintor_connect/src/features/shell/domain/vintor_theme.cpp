#include "features/shell/domain/vintor_theme.h"

#include <QColor>

#include "vintor_namespace.h"

namespace vintor {

using morvane::MorvaneArgb;
using morvane::MorvaneTextStyle;

namespace {

constexpr MorvaneArgb kWhite = 0xFFFFFFFF;
/// Black at 87 %.
constexpr MorvaneArgb kBlack87 = 0xDE000000;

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
    built.colorScheme.primary = QColor::fromRgba(kVintorAccent);
    built.colorScheme.onPrimary = QColor::fromRgba(kWhite);
    const MorvaneArgb surface = built.colorScheme.surface.rgba();
    const MorvaneArgb onSurface = built.colorScheme.onSurface.rgba();
    bodyOnSurface(built.textTheme, onSurface);
    built.dialog.background = surface;
    built.dialog.surfaceTint = 0;
    // Selected chips are filled with the accent, which their white label needs.
    built.chip.mediumLabel = true;
    built.chip.selectedBackground = kVintorAccent;
    built.chip.selectedLabel = kWhite;
    built.chip.unselectedLabel = kBlack87;
    built.chip.selectedBorder = kVintorAccent;
    built.chip.unselectedBorder = withAlpha(kVintorLightAccent, 110);
    built.chip.borderWidth = 0.8;
    built.switchLook.thumbOn = kWhite;
    built.switchLook.thumbOff = withAlpha(kVintorLightAccent, 170);
    built.switchLook.trackOn = kVintorAccent;
    built.switchLook.trackOff = kWhite;
    built.switchLook.outlineOn = kVintorAccent;
    built.switchLook.outlineOff = withAlpha(kVintorLightAccent, 140);
    built.outlinedButton.border = kVintorAccent;
    built.outlinedButton.borderWidth = 0.8;
    return base;
}

} // namespace vintor
