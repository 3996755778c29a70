/*
 * Checks how theme definitions turn into colours and finished themes. JSON text becomes a
 * definition, toThemeData parses its colours and builds the theme, and MorvaneTheme::build can
 * also be called directly to isolate one rule at a time. Expected values are packed ARGB integers,
 * with alpha in the top byte, and QColor results are converted to that form before they are
 * compared. The last tests follow ready themes into the manager, either passed directly or through
 * the start-up registration, whose state is shared and therefore reset around its test.
 */
#include "config/morvane_config.h"
#include "core/startup/morvane_theme_registration.h"
#include "theme/morvane_colors.h"
#include "theme/morvane_theme.h"
#include "theme/morvane_theme_manager.h"

#include <gtest/gtest.h>

#include <optional>

using namespace morvane;
using namespace morvane::MorvaneColors;

namespace {

// Packs the colour into 8 bits per channel. QColor's own comparison also looks at the colour model
// and at 16-bit channels, so it could tell apart two colours that give the same ARGB value.
MorvaneArgb a(const QColor &c)
{
    return c.rgba();
}

MorvaneThemeDefinition definition(const char *json)
{
    return MorvaneThemeDefinition::fromJson(MorvaneJson::parse(json));
}

} // namespace

// Surrounding blanks, a leading # and a 0x prefix in either case are dropped before the digits are
// counted. Three digits are doubled, so #abc becomes AABBCC; three or six digits get alpha FF,
// while eight carry their own, so 8028A745 is half transparent.
TEST(ParseHexColor, Texts_ReadAsArgbOrFallback)
{
    // Four and five digits are not accepted lengths. "+1234567" has eight characters and a number
    // parser could take the sign, so the row makes sure that each character must be a hex digit.
    // The fallback 0x01020304 matches no valid row, so a wrongly rejected text cannot pass
    // unnoticed.
    const struct
    {
        std::optional<QString> text;
        MorvaneArgb expected;
    } rows[] = {
        {QStringLiteral("  #abc "), 0xFFAABBCC},    {QStringLiteral("\t28A745 "), 0xFF28A745},
        {QStringLiteral(" #0X28a745"), 0xFF28A745}, {QStringLiteral("0x28a745"), 0xFF28A745},
        {QStringLiteral("8028A745"), 0x8028A745},   {QStringLiteral("#FF24A1DE"), 0xFF24A1DE},
        {QStringLiteral("#1234"), 0x01020304},      {QStringLiteral("#12345"), 0x01020304},
        {QStringLiteral("GGGGGG"), 0x01020304},     {QStringLiteral("+1234567"), 0x01020304},
        {QStringLiteral(""), 0x01020304},           {std::nullopt, 0x01020304},
    };
    for (const auto &row : rows)
        EXPECT_EQ(parseHexColor(row.text, 0x01020304), row.expected)
            << row.text.value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_EQ(parseHexColor(QStringLiteral("nope")), 0x00000000u) << "default fallback";
}

TEST(ThemeData, ToThemeData_ColoursParsedWithTheirFallbacks)
{
    // GIVEN definitions with a missing, an unreadable and a numeric primary colour
    EXPECT_EQ(toThemeData(definition("{}")).primaryColor, 0xFF28A745);
    // Unlike the secondary colour below, an unreadable primary gives the same default as a missing
    // one, so a theme is never built on a transparent primary.
    EXPECT_EQ(toThemeData(definition(R"({"primaryColor":"blue"})")).primaryColor, 0xFF28A745);
    // 4280590814 is 0xFF24A1DE in decimal. It is beyond the range of a signed 32-bit integer, so
    // the reader must not narrow it to one. The short key "primary" is accepted in place of
    // "primaryColor".
    const MorvaneThemeData numeric = toThemeData(definition(R"({"primary":4280590814})"));
    EXPECT_EQ(numeric.primaryColor, 0xFF24A1DE);
    // A present but unreadable colour is transparent, not missing.
    const MorvaneThemeData odd = toThemeData(definition(R"({"secondaryColor":true})"));
    // Asserted first because the next line dereferences the optional.
    ASSERT_TRUE(odd.secondaryColor);
    EXPECT_EQ(*odd.secondaryColor, 0x00000000u);
    EXPECT_FALSE(toThemeData(definition("{}")).secondaryColor);
    // Both short keys must land in the slots that the long names use. The badge colour is then
    // checked twice: as a stored optional colour and in the built theme, where the interface takes
    // it from.
    const MorvaneThemeData badge =
        toThemeData(definition(R"({"notificationBadge":"#ECB22E","surface":"#fff"})"));
    EXPECT_EQ(badge.optionalColor(MorvaneThemeDefinition::notificationBadgeColor), 0xFFECB22E);
    EXPECT_EQ(badge.optionalColor(MorvaneThemeDefinition::surfaceColor), 0xFFFFFFFF);
    EXPECT_EQ(a(badge.builtTheme.notificationColors.badgeBackground), 0xFFECB22E);
}

TEST(ThemeData, ToJson_ColoursAsIntegers_ReadsBackAsHexTexts)
{
    // The badge is given under "badgeColor" and with alpha 80, which shows that the alias is read
    // and that transparency survives the trip.
    const MorvaneThemeData data =
        toThemeData(definition(R"({"id":"x","primaryColor":"#24A1DE","badgeColor":"#80ECB22E"})"));
    const MorvaneJson json = data.toJson();
    // Absent values are written as null, whereas the built theme is left out altogether; it can be
    // built again from the colours.
    EXPECT_TRUE(json.at("description").is_null());
    EXPECT_TRUE(json.at("secondaryColor").is_null());
    // Read as 64-bit because an opaque colour such as 0xFF24A1DE does not fit a signed 32-bit
    // integer.
    EXPECT_EQ(json.at("primaryColor").get<std::uint64_t>(), 0xFF24A1DEu);
    EXPECT_EQ(json.at("notificationBadgeColor").get<std::uint64_t>(), 0x80ECB22Eu);
    EXPECT_EQ(json.at("badgeColor").get<std::uint64_t>(), 0x80ECB22Eu);
    EXPECT_FALSE(json.contains("builtTheme"));
    const MorvaneThemeDefinition back = MorvaneThemeDefinition::fromJson(json);
    // The text comes back with its alpha spelled out, so #24A1DE returns as #FF24A1DE: the same
    // colour, but not the same string.
    EXPECT_EQ(back.primaryColor, QStringLiteral("#FF24A1DE"));
    EXPECT_EQ(back.optionalColors[MorvaneThemeDefinition::notificationBadgeColor],
              QStringLiteral("#80ECB22E"));
}

// The general shape takes the radius as given. Sheets get 28 for the ordinary radii 12 and 16, but
// 0 stays square and 20 is used as it is. Only sheets round just their top corners.
TEST(ThemeBuild, Radius_ShapesAndSheets)
{
    const struct
    {
        double radius, shape, sheet;
    } rows[] = {{12, 12, 28}, {0, 0, 0}, {16, 16, 28}, {20, 20, 20}};
    for (const auto &row : rows) {
        const MorvaneBuiltTheme t = MorvaneTheme::build(0xFF24A1DE, std::nullopt, row.radius);
        EXPECT_EQ(t.shape.radius, row.shape) << row.radius;
        EXPECT_FALSE(t.shape.topOnly);
        EXPECT_EQ(t.sheetShape.radius, row.sheet) << row.radius;
        EXPECT_TRUE(t.sheetShape.topOnly);
    }
}

// With nothing but a primary colour, every other part must come from the generated scheme, so most
// expectations name the scheme role instead of a fixed value.
TEST(ThemeBuild, PrimaryOnly_LightPageSoftBlackTextsAndTintedBar)
{
    const MorvaneBuiltTheme t = MorvaneTheme::build(0xFF24A1DE);
    const MorvaneColorScheme &s = t.colorScheme;
    EXPECT_FALSE(t.dark);
    EXPECT_EQ(t.scaffoldBackground, a(s.surface));
    EXPECT_EQ(t.strongTextColor, softBlack);
    EXPECT_EQ(t.softTextColor, softBlack);
    EXPECT_EQ(a(t.textTheme.displayLarge.color), softBlack);
    // Alpha 24 of 255 lays about 9 % of the primary over the container colour, and the result is
    // an opaque tint.
    EXPECT_EQ(barBackgroundOf(t), over(withAlpha(0xFF24A1DE, 24), a(s.surfaceContainerLow)));
    EXPECT_EQ(t.appBar.foreground, a(s.onSurface));
    EXPECT_EQ(t.appBar.actionsIconColor, a(s.onSurfaceVariant));
    EXPECT_EQ(t.navigationBar.unselectedIcon, a(s.onSurfaceVariant));
    EXPECT_EQ(t.navigationBar.indicator, a(s.secondaryContainer));
    EXPECT_EQ(t.dialog.background, a(s.surfaceContainerHigh));
    EXPECT_EQ(t.bottomSheet.background, a(s.surfaceContainerLow));
    EXPECT_EQ(t.inputDecoration.focusedBorderColor, a(s.primary));
    EXPECT_EQ(t.appBar.titleStyle.weight, 700);
    EXPECT_DOUBLE_EQ(t.appBar.titleStyle.letterSpacing, -0.2);
    EXPECT_EQ(t.textTheme.displayLarge.weight, 800);
    EXPECT_EQ(t.textTheme.labelSmall.size, 11);
    // No workspace colours: a faint slate over the surface, no pane header colour.
    EXPECT_FALSE(paneHeaderBackgroundOf(t));
    // The same blend with alpha 12, a little under 5 % slate.
    EXPECT_EQ(workspaceBackgroundOf(t), over(withAlpha(0xFF0F172A, 12), a(s.surface)));
    EXPECT_EQ(notificationOf(t), MorvaneNotificationColors::defaults());
}

// The page's, the bar's and the surface's colours decide the text and bar foregrounds.
TEST(ThemeBuild, OptionalColours_DarkPageAndBarRules)
{
    // Each block sets a single optional colour and leaves the others empty, so a changed
    // foreground can only come from that one. Here a black page turns the headings white and the
    // body soft white, although the theme was built without any text colour.
    MorvaneThemeColors blackPage;
    blackPage.scaffoldBackgroundColor = black;
    const MorvaneBuiltTheme dark = MorvaneTheme::build(0xFF24A1DE, std::nullopt, 12, blackPage);
    EXPECT_EQ(a(dark.textTheme.displaySmall.color), white);
    EXPECT_EQ(a(dark.textTheme.headlineSmall.color), white);
    EXPECT_EQ(a(dark.textTheme.bodyMedium.color), softWhite);
    EXPECT_EQ(a(dark.colorScheme.onSurface), white);
    EXPECT_EQ(dark.scaffoldBackground, black);
    EXPECT_EQ(workspaceBackgroundOf(dark), black) << "page differs from the surface";

    MorvaneThemeColors slate;
    // A given page foreground wins over the derived one. Headlines take it unchanged, titles at
    // alpha 200.
    slate.scaffoldForegroundColor = 0xFF1E293B;
    const MorvaneBuiltTheme fg = MorvaneTheme::build(0xFF24A1DE, std::nullopt, 12, slate);
    EXPECT_EQ(a(fg.textTheme.headlineLarge.color), 0xFF1E293Bu);
    EXPECT_EQ(a(fg.textTheme.titleLarge.color), withAlpha(0xFF1E293B, 200));
    EXPECT_EQ(a(fg.colorScheme.onSurface), 0xFF1E293Bu);

    MorvaneThemeColors darkBar;
    // Only the bar is dark here, so its foreground turns white while its icons are toned down: the
    // actions by alpha 220, the unselected ones by soft white.
    darkBar.barBackgroundColor = 0xFF350D36;
    const MorvaneBuiltTheme bar = MorvaneTheme::build(0xFF4A154B, std::nullopt, 12, darkBar);
    EXPECT_EQ(barBackgroundOf(bar), 0xFF350D36u);
    EXPECT_EQ(bar.appBar.foreground, white);
    EXPECT_EQ(bar.appBar.actionsIconColor, withAlpha(white, 220));
    EXPECT_EQ(bar.navigationBar.selectedIcon, white);
    EXPECT_EQ(bar.navigationBar.unselectedIcon, softWhite);

    MorvaneThemeColors barFg;
    // A given bar foreground is used as it is, with no look at how light the bar is. Unselected
    // icons then take that colour at alpha 180 instead of soft white.
    barFg.barForegroundColor = 0xFF0F172A;
    const MorvaneBuiltTheme fgBar = MorvaneTheme::build(0xFF0284C7, std::nullopt, 12, barFg);
    EXPECT_EQ(fgBar.appBar.foreground, 0xFF0F172Au);
    EXPECT_EQ(fgBar.navigationBar.selectedIcon, 0xFF0F172Au);
    EXPECT_EQ(fgBar.appBar.actionsIconColor, withAlpha(0xFF0F172A, 220));
    EXPECT_EQ(fgBar.navigationBar.unselectedIcon, withAlpha(0xFF0F172A, 180));

    MorvaneThemeColors darkSurface;
    // No page colour is given, so the page follows the surface and the texts change with it.
    darkSurface.surfaceColor = 0xFF101010;
    const MorvaneBuiltTheme surf = MorvaneTheme::build(0xFF24A1DE, std::nullopt, 12, darkSurface);
    EXPECT_EQ(a(surf.colorScheme.surface), 0xFF101010u);
    EXPECT_EQ(a(surf.colorScheme.onSurface), white) << "dark page from the dark surface";
    EXPECT_EQ(a(surf.textTheme.bodyLarge.color), softWhite);
}

// Each foreground is chosen from its own background: dark ones such as the error red get white,
// and the light badge gets a dark red. Success is not given, so it keeps its default pair.
TEST(ThemeBuild, NotificationColours_ForegroundFollowsTheBackground)
{
    MorvaneNotificationColors::Backgrounds given;
    given.badgeBackground = 0xFFECB22E;
    given.errorBackground = 0xFF881337;
    const auto n = MorvaneNotificationColors::fromBase(0xFF0F172A, given);
    EXPECT_EQ(a(n.notificationForeground), white) << "dark toast";
    EXPECT_EQ(a(n.badgeBackground), 0xFFECB22Eu);
    EXPECT_EQ(a(n.badgeForeground), 0xFF991B1Bu) << "light badge";
    EXPECT_EQ(a(n.errorForeground), white);
    EXPECT_EQ(a(n.successBackground), 0xFFDCFCE7u);
    EXPECT_EQ(a(n.successForeground), 0xFF15803Du);
    EXPECT_EQ(a(MorvaneNotificationColors::fromBase(std::nullopt).badgeForeground), white)
        << "the default badge red is dark";
    EXPECT_EQ(a(MorvaneNotificationColors::defaults().badgeForeground), white);
    // Half-way between two sets: each channel half-way.
    const auto mid = MorvaneNotificationColors::defaults().lerp(n, 0.5);
    // Works out to 0xFFE46C2A: DC and EC meet at E4, 26 and B2 at 6C, 26 and 2E at 2A. The sums
    // are even, so rounding plays no part.
    EXPECT_EQ(a(mid.badgeBackground), MorvaneColors::lerp(0xFFDC2626, 0xFFECB22E, 0.5));
    // A colour that only one side has fades in from its own transparent form: at 0 it is
    // 0x00112233, with the channels kept and only the alpha gone. A colour that neither side has
    // stays absent at any position.
    const MorvaneWorkspaceColors none;
    const MorvaneWorkspaceColors some{0xFF112233, std::nullopt};
    EXPECT_EQ(none.lerp(some, 1.0).paneHeaderColor, 0xFF112233u);
    EXPECT_EQ(none.lerp(some, 0.0).paneHeaderColor, 0x00112233u);
    EXPECT_FALSE(none.lerp(some, 0.5).workspaceBackgroundColor);
}

TEST(ThemeBuild, GlacierSky_SchemeReferenceAndGivenSecondary)
{
    const MorvaneThemeData glacier = MorvaneThemes::glacierSky();
    EXPECT_EQ(glacier.id, QStringLiteral("glacier_sky"));
    EXPECT_EQ(glacier.name, QStringLiteral("Cielo Glaciar"));
    EXPECT_EQ(glacier.secondaryColor, 0xFF54A9EBu);
    const MorvaneColorScheme &s = glacier.builtTheme.colorScheme;
    EXPECT_EQ(a(s.secondary), 0xFF54A9EBu) << "the theme's secondary replaces the generated one";
    // The reference scheme grows from the same primary. Primary and secondary container still
    // match it, so giving a secondary colour does not change its container.
    const MorvaneColorScheme generated = MorvaneColorScheme::tonalSpotLight(0xFF24A1DE);
    EXPECT_EQ(s.primary, generated.primary);
    EXPECT_EQ(s.secondaryContainer, generated.secondaryContainer);
}

// The definitions come from the default configuration, so this also guards the data: each must
// have a readable primary and a secondary colour, which is dereferenced in the loop.
TEST(ThemeBuild, BuiltInThemes_AllTenBuild)
{
    const auto &definitions = MorvaneConfig::defaults().theme.themes;
    ASSERT_EQ(definitions.size(), 10u);
    QStringList ids;
    for (const MorvaneThemeDefinition &d : definitions) {
        const MorvaneThemeData data = toThemeData(d);
        ids << data.id;
        EXPECT_EQ(data.primaryColor, parseHexColor(d.primaryColor)) << data.id.toStdString();
        EXPECT_EQ(a(data.builtTheme.colorScheme.secondary), *data.secondaryColor);
        EXPECT_EQ(data.builtTheme.shape.radius, 12);
        EXPECT_NE(a(data.builtTheme.colorScheme.primary), a(data.builtTheme.colorScheme.surface));
    }
    // The order is checked as well as the names, because the lines below pick themes by index, 4
    // and 5, and the start-up test expects glacier_sky at 1.
    EXPECT_EQ(ids,
              (QStringList{QStringLiteral("emerald"), QStringLiteral("glacier_sky"),
                           QStringLiteral("oasis_forest"), QStringLiteral("neon_amethyst"),
                           QStringLiteral("bordeaux_snow"), QStringLiteral("tarsel_automation"),
                           QStringLiteral("indigo_nebula"), QStringLiteral("royal_sapphire"),
                           QStringLiteral("sunset_coral"), QStringLiteral("midnight")}));
    const MorvaneThemeData bordeaux = toThemeData(definitions[4]);
    EXPECT_EQ(barBackgroundOf(bordeaux.builtTheme), 0xFF350D36u);
    EXPECT_EQ(bordeaux.builtTheme.appBar.foreground, white);
    EXPECT_EQ(a(bordeaux.builtTheme.notificationColors.badgeForeground), 0xFF991B1Bu);
    const MorvaneThemeData tarsel = toThemeData(definitions[5]);
    EXPECT_EQ(tarsel.builtTheme.scaffoldBackground, 0xFFF1F5F9u);
    EXPECT_EQ(a(tarsel.builtTheme.notificationColors.successForeground), white);
}

TEST(ThemeManager, RegisterConfiguredThemes_ReplacesWithACopy)
{
    MorvaneThemeManager manager;
    // Three go in first so that a second call that added to the list would leave five instead of
    // two.
    std::vector<MorvaneThemeData> three(3, MorvaneThemes::glacierSky());
    manager.registerConfiguredThemes(three);
    std::vector<MorvaneThemeData> two{toThemeData(definition(R"({"id":"a"})")),
                                      toThemeData(definition(R"({"id":"b"})"))};
    manager.registerConfiguredThemes(two);
    // Emptying the caller's list shows that the manager does not depend on it after the call.
    two.clear();
    ASSERT_EQ(manager.configuredThemes().size(), 2u);
    EXPECT_EQ(manager.configuredThemes()[0].id, QStringLiteral("a"));
    EXPECT_EQ(manager.configuredThemes()[1].id, QStringLiteral("b"));
    EXPECT_EQ(manager.themeId(), QStringLiteral("glacier_sky"))
        << "the frame keeps the built-in theme";
}

// Start-up hands its definitions to the registration point, before or after the manager
// connects; the manager keeps them as ready themes.
TEST(ThemeManager, StartupRegistration_ReachesTheManagerAsReadyThemes)
{
    // The registration is static and outlives each test, so leftovers from an earlier one could be
    // handed to this manager.
    MorvaneThemeRegistration::resetForTesting();
    // Nothing is connected yet, so the definition has to be held until the manager arrives.
    MorvaneThemeRegistration::registerConfiguredThemes(
        {definition(R"({"id":"early","primary":"#1877F2"})")});
    MorvaneThemeManager manager;
    MorvaneThemeManager::connectToStartup(&manager);
    ASSERT_EQ(manager.configuredThemes().size(), 1u) << "held themes handed over on connect";
    EXPECT_EQ(manager.configuredThemes()[0].primaryColor, 0xFF1877F2u);

    // Now that the manager is connected, the call reaches it at once, and the ten replace the one
    // handed over before.
    MorvaneThemeRegistration::registerConfiguredThemes(MorvaneConfig::defaults().theme.themes);
    ASSERT_EQ(manager.configuredThemes().size(), 10u);
    EXPECT_EQ(manager.configuredThemes()[1].id, QStringLiteral("glacier_sky"));
    EXPECT_EQ(manager.configuredThemes()[1].builtTheme.colorScheme,
              MorvaneThemes::glacierSky().builtTheme.colorScheme);
    // Clears the shared state again for whichever test runs next, since this manager is about to
    // go out of scope.
    MorvaneThemeRegistration::resetForTesting();
}
