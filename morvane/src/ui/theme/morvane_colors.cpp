/*
 * Parses, blends and measures packed ARGB colours, then uses these operations to pick theme
 * colours. The arithmetic works on one 8-bit channel at a time with alpha in the top byte. The
 * functions that take a built theme prefer a colour the theme has set and derive one from its
 * scheme otherwise; they keep no state.
 */
#include "morvane_colors.h"

#include "morvane_theme.h"

#include <algorithm>
#include <cmath>

namespace morvane::MorvaneColors {

MorvaneArgb parseHexColor(const std::optional<QString> &text, MorvaneArgb fallback)
{
    if (!text)
        return fallback;
    // The text is brought to eight digits, alpha first: "#1af" becomes "11aaff" and then
    // "FF11aaff", which is opaque.
    QString digits = text->trimmed();
    digits.remove(QLatin1Char('#'));
    digits.remove(QStringLiteral("0x"));
    digits.remove(QStringLiteral("0X"));
    if (digits.size() == 3) {
        QString doubled;
        for (QChar c : digits)
            doubled.append(c).append(c);
        digits = doubled;
    }
    if (digits.size() == 6)
        digits.prepend(QStringLiteral("FF"));
    if (digits.size() != 8)
        return fallback;
    // toUInt accepts a sign or blanks inside; a colour is exactly eight hex digits.
    for (QChar c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7F)
            return fallback;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    return ok ? MorvaneArgb(value) : fallback;
}

MorvaneArgb withAlpha(MorvaneArgb color, int alpha)
{
    // The old alpha is replaced, not multiplied, and a value out of range is clamped: 300 gives
    // 255.
    return (MorvaneArgb(std::clamp(alpha, 0, 255)) << 24) | (color & 0x00FFFFFF);
}

MorvaneArgb over(MorvaneArgb top, MorvaneArgb bottom)
{
    const double ta = ((top >> 24) & 0xFF) / 255.0;
    const double ba = ((bottom >> 24) & 0xFF) / 255.0;
    const double a = ta + ba * (1.0 - ta);
    // Both colours are fully transparent here, and the division by `a` below would be by zero.
    if (a <= 0.0)
        return transparent;
    auto channel = [&](int shift) {
        const double t = ((top >> shift) & 0xFF) / 255.0;
        const double b = ((bottom >> shift) & 0xFF) / 255.0;
        // Channels are weighted by alpha and divided by the resulting alpha, as the stored colours
        // are not premultiplied. White at alpha 24 over opaque black gives 0xFF181818.
        const double c = (t * ta + b * ba * (1.0 - ta)) / a;
        return MorvaneArgb(std::lround(c * 255.0)) << shift;
    };
    return (MorvaneArgb(std::lround(a * 255.0)) << 24) | channel(16) | channel(8) | channel(0);
}

double relativeLuminance(MorvaneArgb color)
{
    auto lin = [](int c8) {
        const double c = c8 / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin((color >> 16) & 0xFF) + 0.7152 * lin((color >> 8) & 0xFF) +
           0.0722 * lin(color & 0xFF);
}

bool isDark(MorvaneArgb color)
{
    // The limit is a luminance of about 0.337, so grey 0xFF808080 (about 0.216) counts as dark.
    // Alpha plays no part.
    const double l = relativeLuminance(color) + 0.05;
    return l * l <= 0.15;
}

MorvaneArgb lerp(MorvaneArgb a, MorvaneArgb b, double t)
{
    MorvaneArgb out = 0;
    for (int shift : {24, 16, 8, 0}) {
        const double x = (a >> shift) & 0xFF;
        const double y = (b >> shift) & 0xFF;
        // `t` itself is not limited; the clamp keeps a channel within its byte when `t` lies
        // outside 0..1.
        out |= MorvaneArgb(std::clamp<long>(std::lround(x + (y - x) * t), 0, 255)) << shift;
    }
    return out;
}

MorvaneArgb computeBarBackground(const MorvaneColorScheme &scheme, MorvaneArgb primary)
{
    return over(withAlpha(primary, 24), argb(scheme.surfaceContainerLow));
}

MorvaneArgb barBackgroundOf(const MorvaneBuiltTheme &theme)
{
    // MorvaneTheme::build always sets this, so the computed colour serves themes filled in another
    // way.
    if (theme.appBar.background)
        return *theme.appBar.background;
    return computeBarBackground(theme.colorScheme, argb(theme.colorScheme.primary));
}

std::optional<MorvaneArgb> paneHeaderBackgroundOf(const MorvaneBuiltTheme &theme)
{
    return theme.workspaceColors.paneHeaderColor;
}

MorvaneArgb workspaceBackgroundOf(const MorvaneBuiltTheme &theme)
{
    if (theme.workspaceColors.workspaceBackgroundColor)
        return *theme.workspaceColors.workspaceBackgroundColor;
    const MorvaneArgb surface = argb(theme.colorScheme.surface);
    // Without a page colour of its own a built theme has the surface here, so a difference means
    // that one was chosen.
    if (theme.scaffoldBackground != surface)
        return theme.scaffoldBackground;
    // White becomes 0xFFF4F4F5, just enough to set the workspace off from the surface.
    return over(withAlpha(0xFF0F172A, 12), surface);
}

const MorvaneNotificationColors &notificationOf(const MorvaneBuiltTheme &theme)
{
    // The reference points into `theme` and must not outlive it.
    return theme.notificationColors;
}

} // namespace morvane::MorvaneColors
