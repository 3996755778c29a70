#include "features/shell/domain/vintor_theme.h"

#include <QColor>

#include "vintor_namespace.h"

namespace vintor {

using morvane::MorvaneArgb;
using morvane::MorvaneTextStyle;

namespace {

constexpr MorvaneArgb kWhite = 0xFFFFFFFF;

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
    return base;
}

} // namespace vintor
