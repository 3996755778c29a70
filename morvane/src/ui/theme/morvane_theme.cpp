/*
 * Turns a primary colour and a set of optional overrides into a complete theme. `build` generates
 * the scheme, applies the overrides, and derives text, bar, notification and component colours
 * from the result, so its steps depend on their order. Where no foreground is given, `isDark` on
 * the background picks a light or a dark one. The `lerp` methods blend two sets of colours for a
 * transition and leave both unchanged.
 */
#include "morvane_theme.h"

#include "morvane_colors.h"

namespace morvane {

using namespace MorvaneColors;

namespace {

MorvaneTextStyle style(double size, int weight, double spacing, MorvaneArgb color)
{
    MorvaneTextStyle s;
    s.size = size;
    s.weight = weight;
    s.letterSpacing = spacing;
    s.color = toQColor(color);
    return s;
}

// The light set: background, its own foreground, and the foreground a light background of
// that kind gets when a theme sets it.
struct DefaultPair
{
    // `foreground` is used by `defaults`, `foregroundOnLight` by `fromBase`.
    MorvaneArgb background, foreground, foregroundOnLight;
};
constexpr DefaultPair notificationPair{0xFFE0F2FE, 0xFF0369A1, 0xFF0369A1};
constexpr DefaultPair successPair{0xFFDCFCE7, 0xFF15803D, 0xFF15803D};
constexpr DefaultPair warningPair{0xFFFEF3C7, 0xFFB45309, 0xFFB45309};
constexpr DefaultPair errorPair{0xFFFEE2E2, 0xFFB91C1C, 0xFFB91C1C};
// The one pair whose foregrounds differ: white suits this dark red, but would vanish on a light
// badge colour set by a theme, which gets the deep red instead.
constexpr DefaultPair badgePair{0xFFDC2626, white, 0xFF991B1B};

std::optional<MorvaneArgb> lerpOptional(std::optional<MorvaneArgb> a, std::optional<MorvaneArgb> b,
                                        double t)
{
    if (!a && !b)
        return std::nullopt;
    // A missing side is taken as the other colour at alpha 0, so the colour fades in or out
    // without passing through black. From none to 0xFF204060 at 0.5 gives 0x80204060. At the end
    // where the colour is missing, the result is still a value with alpha 0, not none.
    const MorvaneArgb from = a ? *a : withAlpha(*b, 0);
    const MorvaneArgb to = b ? *b : withAlpha(*a, 0);
    return MorvaneColors::lerp(from, to, t);
}

} // namespace

MorvaneTextTheme MorvaneTypography::createTextTheme(MorvaneArgb soft, MorvaneArgb strong)
{
    // Display and headline styles take `strong`, title, body and label styles `soft`; the two
    // differ in alpha when `build` was given a foreground.
    MorvaneTextTheme t;
    t.displayLarge = style(57, 800, -0.25, strong);
    t.displayMedium = style(45, 700, 0, strong);
    t.displaySmall = style(36, 700, 0, strong);
    t.headlineLarge = style(32, 700, 0, strong);
    t.headlineMedium = style(28, 600, 0, strong);
    t.headlineSmall = style(24, 600, 0, strong);
    t.titleLarge = style(22, 600, 0, soft);
    t.titleMedium = style(16, 500, 0.15, soft);
    t.titleSmall = style(14, 500, 0.1, soft);
    t.bodyLarge = style(16, 400, 0.5, soft);
    t.bodyMedium = style(14, 400, 0.25, soft);
    t.bodySmall = style(12, 400, 0.4, soft);
    t.labelLarge = style(14, 600, 0.1, soft);
    t.labelMedium = style(12, 600, 0.5, soft);
    t.labelSmall = style(11, 600, 0.5, soft);
    return t;
}

MorvaneNotificationColors MorvaneNotificationColors::defaults()
{
    MorvaneNotificationColors c;
    // The foreground is taken from the table without a darkness test. The badge variants reuse the
    // pairs of the matching notifications.
    auto set = [](QColor &bg, QColor &fg, const DefaultPair &pair) {
        bg = toQColor(pair.background);
        fg = toQColor(pair.foreground);
    };
    set(c.notificationBackground, c.notificationForeground, notificationPair);
    set(c.successBackground, c.successForeground, successPair);
    set(c.warningBackground, c.warningForeground, warningPair);
    set(c.errorBackground, c.errorForeground, errorPair);
    set(c.badgeBackground, c.badgeForeground, badgePair);
    set(c.badgeInfoBackground, c.badgeInfoForeground, notificationPair);
    set(c.badgeSuccessBackground, c.badgeSuccessForeground, successPair);
    set(c.badgeWarningBackground, c.badgeWarningForeground, warningPair);
    set(c.badgeErrorBackground, c.badgeErrorForeground, errorPair);
    return c;
}

MorvaneNotificationColors
MorvaneNotificationColors::fromBase(std::optional<MorvaneArgb> notificationBackground,
                                    const Backgrounds &o)
{
    MorvaneNotificationColors c;
    // Each background is settled on its own, so a theme can set one and keep the table's colours
    // for the rest. With nothing given the result equals `defaults`.
    auto set = [](QColor &bg, QColor &fg, std::optional<MorvaneArgb> given,
                  const DefaultPair &pair) {
        const MorvaneArgb background = given.value_or(pair.background);
        bg = toQColor(background);
        // The foreground follows the background actually used: a given 0xFF202020 gets white, and
        // a light one gets the dark colour of its kind, not one derived from the given hue.
        fg = toQColor(isDark(background) ? white : pair.foregroundOnLight);
    };
    set(c.notificationBackground, c.notificationForeground, notificationBackground,
        notificationPair);
    set(c.successBackground, c.successForeground, o.successBackground, successPair);
    set(c.warningBackground, c.warningForeground, o.warningBackground, warningPair);
    set(c.errorBackground, c.errorForeground, o.errorBackground, errorPair);
    set(c.badgeBackground, c.badgeForeground, o.badgeBackground, badgePair);
    set(c.badgeInfoBackground, c.badgeInfoForeground, o.badgeInfoBackground, notificationPair);
    set(c.badgeSuccessBackground, c.badgeSuccessForeground, o.badgeSuccessBackground, successPair);
    set(c.badgeWarningBackground, c.badgeWarningForeground, o.badgeWarningBackground, warningPair);
    set(c.badgeErrorBackground, c.badgeErrorForeground, o.badgeErrorBackground, errorPair);
    return c;
}

MorvaneNotificationColors MorvaneNotificationColors::lerp(const MorvaneNotificationColors &other,
                                                          double t) const
{
    using C = MorvaneNotificationColors;
    // A colour added to the class must be listed here too, or the blended result keeps its initial
    // value for it. Backgrounds and foregrounds blend independently.
    static constexpr QColor C::*members[] = {
        &C::notificationBackground, &C::notificationForeground, &C::successBackground,
        &C::successForeground,      &C::warningBackground,      &C::warningForeground,
        &C::errorBackground,        &C::errorForeground,        &C::badgeBackground,
        &C::badgeForeground,        &C::badgeInfoBackground,    &C::badgeInfoForeground,
        &C::badgeSuccessBackground, &C::badgeSuccessForeground, &C::badgeWarningBackground,
        &C::badgeWarningForeground, &C::badgeErrorBackground,   &C::badgeErrorForeground};
    MorvaneNotificationColors out;
    for (QColor C::*m : members)
        out.*m = toQColor(MorvaneColors::lerp(argb(this->*m), argb(other.*m), t));
    return out;
}

MorvaneWorkspaceColors MorvaneWorkspaceColors::lerp(const MorvaneWorkspaceColors &other,
                                                    double t) const
{
    // The values are matched by position, pane header first, so their order must be that of the
    // fields.
    return {lerpOptional(paneHeaderColor, other.paneHeaderColor, t),
            lerpOptional(workspaceBackgroundColor, other.workspaceBackgroundColor, t)};
}

MorvaneGameColors MorvaneGameColors::lerp(const MorvaneGameColors &o, double t) const
{
    using MorvaneColors::lerp;
    // Without the using-declaration above, the name `lerp` would find this method and hide the
    // function for single colours. Here too the order must be that of the fields.
    return {lerp(blue, o.blue, t), lerp(red, o.red, t), lerp(green, o.green, t),
            lerp(grey, o.grey, t), lerp(amber, o.amber, t)};
}

MorvaneBuiltTheme MorvaneTheme::build(MorvaneArgb primary, std::optional<MorvaneArgb> secondary,
                                      double r, const MorvaneThemeColors &o)
{
    MorvaneBuiltTheme theme;
    MorvaneColorScheme &scheme = theme.colorScheme;
    // `scheme` refers to the scheme inside `theme`, so the overrides below change the theme
    // itself. They must come after this line, which replaces every role.
    scheme = MorvaneColorScheme::tonalSpotLight(primary);
    // Just this role changes: `onSecondary` and the secondary container keep the colours generated
    // from `primary`.
    if (secondary)
        scheme.secondary = toQColor(*secondary);
    if (o.surfaceColor) {
        scheme.surface = toQColor(*o.surfaceColor);
        // The generated text colour assumes a light surface, so it is chosen anew for the given
        // one. The surface containers stay as generated.
        scheme.onSurface = toQColor(isDark(*o.surfaceColor) ? white : softBlack);
    }

    // Text lies on the page, so the page colour decides between light and dark text; the surface
    // stands in when no page colour is given.
    const MorvaneArgb reference = o.scaffoldBackgroundColor.value_or(argb(scheme.surface));
    const bool darkPage = isDark(reference);
    const MorvaneArgb strong = o.scaffoldForegroundColor.value_or(darkPage ? white : softBlack);
    // A given foreground is softened by setting its alpha to 200. Otherwise a dark page gets white
    // and `softWhite`, while on a light page `strong` and `soft` are both `softBlack`.
    const MorvaneArgb soft = o.scaffoldForegroundColor ? withAlpha(*o.scaffoldForegroundColor, 200)
                                                       : (darkPage ? softWhite : softBlack);
    // This comes after the surface override and wins over it. On a light page with no foreground
    // given, `onSurface` stays as it was.
    if (o.scaffoldForegroundColor)
        scheme.onSurface = toQColor(*o.scaffoldForegroundColor);
    else if (darkPage)
        scheme.onSurface = toQColor(white);
    // The components read the scheme as it stands after the overrides above.
    scheme.background = scheme.surface;
    scheme.onBackground = scheme.onSurface;

    theme.textTheme = MorvaneTypography::createTextTheme(soft, strong);
    theme.strongTextColor = strong;
    theme.softTextColor = soft;
    theme.iconColor = strong;
    theme.scaffoldBackground = o.scaffoldBackgroundColor.value_or(argb(scheme.surface));

    theme.shape = {r, false};
    // Zero stays square, values above 16 are kept and the rest become 28: 0 gives 0, 8 gives 28
    // and 20 gives 20.
    theme.sheetShape = {r == 0 ? 0.0 : (r > 16 ? r : 28.0), true};

    // The derived bar uses `surfaceContainerLow`, so a surface override does not change it. One
    // colour serves both the app bar and the navigation bar.
    const MorvaneArgb bar = o.barBackgroundColor.value_or(computeBarBackground(scheme, primary));
    const bool darkBar = isDark(bar);
    const MorvaneArgb onSurface = argb(scheme.onSurface);
    const MorvaneArgb onSurfaceVariant = argb(scheme.onSurfaceVariant);
    // The specific override comes first, then the one for both bars, then a colour that suits the
    // bar. A bar of 0xFF102030 with no foreground given gets a white header and, below, actions of
    // 0xDCFFFFFF.
    const MorvaneArgb header = o.headerForegroundColor ? *o.headerForegroundColor
                               : o.barForegroundColor  ? *o.barForegroundColor
                               : darkBar               ? white
                                                       : onSurface;
    // `withAlpha` sets the alpha, so a translucent given colour also ends at 220. With a light bar
    // and no override the scheme's variant colour marks the actions as secondary.
    const MorvaneArgb headerAction = (o.headerForegroundColor || o.barForegroundColor)
                                         ? withAlpha(header, 220)
                                     : darkBar ? withAlpha(white, 220)
                                               : onSurfaceVariant;
    const MorvaneArgb footer = o.footerForegroundColor ? *o.footerForegroundColor
                               : o.barForegroundColor  ? *o.barForegroundColor
                               : darkBar               ? white
                                                       : onSurface;
    // Unselected items follow the same pattern at a lower alpha, 180, which keeps the selected one
    // prominent.
    const MorvaneArgb footerUnselected = (o.footerForegroundColor || o.barForegroundColor)
                                             ? withAlpha(footer, 180)
                                         : darkBar ? softWhite
                                                   : onSurfaceVariant;

    // Overrides that are absent stay empty here, and `fromBase` fills them from the table.
    MorvaneNotificationColors::Backgrounds backgrounds;
    backgrounds.successBackground = o.notificationSuccessBackground;
    backgrounds.warningBackground = o.notificationWarningBackground;
    backgrounds.errorBackground = o.notificationErrorBackground;
    backgrounds.badgeBackground = o.notificationBadgeColor;
    backgrounds.badgeInfoBackground = o.badgeInfoColor;
    backgrounds.badgeSuccessBackground = o.badgeSuccessColor;
    backgrounds.badgeWarningBackground = o.badgeWarningColor;
    backgrounds.badgeErrorBackground = o.badgeErrorColor;
    const MorvaneNotificationColors n =
        MorvaneNotificationColors::fromBase(o.notificationBackground, backgrounds);
    theme.notificationColors = n;

    // Badge and snack bar read the resolved colours, not the overrides, so they match
    // `notificationColors`.
    theme.badge = {argb(n.badgeBackground), argb(n.badgeForeground)};
    theme.snackBar.background = argb(n.notificationBackground);
    theme.snackBar.foreground = argb(n.notificationForeground);

    theme.appBar.background = bar;
    theme.appBar.foreground = header;
    theme.appBar.iconColor = header;
    theme.appBar.actionsIconColor = headerAction;
    theme.appBar.surfaceTint = transparent;
    // A copy: the weight, spacing and colour set next leave the text theme's `titleMedium` as it
    // is, and the size of 16 is kept.
    theme.appBar.titleStyle = theme.textTheme.titleMedium;
    theme.appBar.titleStyle.weight = 700;
    theme.appBar.titleStyle.letterSpacing = -0.2;
    theme.appBar.titleStyle.color = toQColor(header);

    theme.navigationBar.background = bar;
    theme.navigationBar.surfaceTint = transparent;
    theme.navigationBar.indicator = argb(scheme.secondaryContainer);
    // Both labels start from the same style; the selected one differs in weight as well as colour.
    theme.navigationBar.selectedLabel = theme.textTheme.labelMedium;
    theme.navigationBar.selectedLabel.color = toQColor(footer);
    theme.navigationBar.selectedLabel.weight = 700;
    theme.navigationBar.unselectedLabel = theme.textTheme.labelMedium;
    theme.navigationBar.unselectedLabel.color = toQColor(footerUnselected);
    theme.navigationBar.selectedIcon = footer;
    theme.navigationBar.unselectedIcon = footerUnselected;

    theme.dialog = {argb(scheme.surfaceContainerHigh), argb(scheme.surfaceTint)};
    theme.bottomSheet = {argb(scheme.surfaceContainerLow), argb(scheme.surfaceTint)};
    theme.inputDecoration.enabledBorderColor = argb(scheme.outlineVariant);
    theme.inputDecoration.focusedBorderColor = argb(scheme.primary);

    // Absent colours are passed on as absent, so that `workspaceBackgroundOf` and the callers of
    // `paneHeaderBackgroundOf` can apply their own fallbacks.
    theme.workspaceColors = {o.paneHeaderColor, o.workspaceBackgroundColor};
    return theme;
}

} // namespace morvane
