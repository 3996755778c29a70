#pragma once

#include "color/morvane_color_science.h"

#include <QColor>
#include <QString>

#include <optional>

namespace morvane {

struct MorvaneColorScheme;
struct MorvaneBuiltTheme;
struct MorvaneNotificationColors;

/// The framework's colour operations. Colours are 32-bit ARGB values.
namespace MorvaneColors {

constexpr MorvaneArgb white = 0xFFFFFFFF;
constexpr MorvaneArgb black = 0xFF000000;
constexpr MorvaneArgb softWhite = 0xB3FFFFFF;
constexpr MorvaneArgb softBlack = 0xDD000000;
constexpr MorvaneArgb transparent = 0x00000000;

/// Reads colour text of 3, 6 or 8 hex digits, with or without "#", "0x" or "0X"; anything
/// else (and no text) gives `fallback`.
MorvaneArgb parseHexColor(const std::optional<QString> &text, MorvaneArgb fallback = transparent);

/// The same red, green and blue with alpha `alpha` (0..255).
MorvaneArgb withAlpha(MorvaneArgb color, int alpha);
/// `top` composited source-over onto `bottom`.
MorvaneArgb over(MorvaneArgb top, MorvaneArgb bottom);
/// WCAG relative luminance of the colour's red, green and blue.
double relativeLuminance(MorvaneArgb color);
/// Dark when (L + 0.05)² ≤ 0.15.
bool isDark(MorvaneArgb color);
/// Channel-wise linear interpolation.
MorvaneArgb lerp(MorvaneArgb a, MorvaneArgb b, double t);

inline QColor toQColor(MorvaneArgb c)
{
    return QColor::fromRgba(c);
}
inline MorvaneArgb argb(const QColor &c)
{
    return c.rgba();
}

/// `primary` at alpha 24 over the scheme's surface-container-low colour.
MorvaneArgb computeBarBackground(const MorvaneColorScheme &scheme, MorvaneArgb primary);
/// The header background of the theme.
MorvaneArgb barBackgroundOf(const MorvaneBuiltTheme &theme);
/// The theme's pane header colour; none when it sets none (the caller has its own default).
std::optional<MorvaneArgb> paneHeaderBackgroundOf(const MorvaneBuiltTheme &theme);
/// The theme's workspace colour, else its page background when that differs from the
/// surface, else a faint slate over the surface.
MorvaneArgb workspaceBackgroundOf(const MorvaneBuiltTheme &theme);
/// The theme's toast and badge colours.
const MorvaneNotificationColors &notificationOf(const MorvaneBuiltTheme &theme);

} // namespace MorvaneColors

} // namespace morvane
