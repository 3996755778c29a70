/*
 * Checks how the configuration sections are read, merged over the built-in document and written
 * back. Two routes are used: loadWith takes a whole asset through the merge, while a section's own
 * fromJson reads it alone over a given fallback. The difference matters for alternative keys,
 * since a main key brought in by the merge can hide them. Other cases pin which wrong types stop a
 * load, which are tolerated, and the exact keys and order that toJson writes.
 */
#include "config_test_support.h"

using namespace morvane;

// Each case merges a small asset over the built-in document, as start-up does.

TEST(AppSection, FallbacksAndAlternativeKeys)
{
    const MorvaneConfig defaults = MorvaneConfig::defaults();
    EXPECT_EQ(defaults.name, QStringLiteral("Kestrow Morvane"));
    EXPECT_EQ(defaults.app().tagline, QStringLiteral("Modern Cross-Platform Framework"));
    EXPECT_EQ(defaults.app().environment, QStringLiteral("production"));
    // Two kinds of unset value are kept apart here: the id is an empty string, while the branding
    // tagline and version text hold no value at all.
    EXPECT_EQ(defaults.app().id, QString());
    EXPECT_EQ(defaults.branding.footerText, QStringLiteral("Powered by Kestrow Morvane"));
    EXPECT_EQ(defaults.branding.tagline, std::nullopt);
    EXPECT_EQ(defaults.branding.versionText, std::nullopt);

    // Alternative keys count when the section is parsed alone; merged over the built-in
    // document the main key is present and wins unless the asset nulls it.
    const MorvaneAppConfig fallback = defaults.app();
    auto app = [&](const char *text) { return MorvaneAppConfig::fromJson(json(text), fallback); };
    EXPECT_EQ(app(R"({"appName":"Otra"})").name, QStringLiteral("Otra"));
    EXPECT_EQ(loadWith(json(R"({"app":{"appName":"Otra"}})")).name,
              QStringLiteral("Kestrow Morvane"));
    // The null replaces the built-in name during the merge, so the reader finds no usable main key
    // and goes on to appName.
    EXPECT_EQ(loadWith(json(R"({"app":{"name":null,"appName":"Otra"}})")).name,
              QStringLiteral("Otra"));
    // A nulled key with no alternative beside it ends at the fallback text, so an asset can't
    // blank the tagline with null.
    EXPECT_EQ(loadWith(json(R"({"app":{"tagline":null}})")).app().tagline,
              QStringLiteral("Modern Cross-Platform Framework"));
    // Unlike appName, env takes effect even after the merge. It is accepted for reading only:
    // toJson writes the value under environment and drops the short spelling.
    const MorvaneConfig env = loadWith(json(R"({"app":{"env":"staging","buildNumber":7}})"));
    EXPECT_EQ(env.app().environment, QStringLiteral("staging"));
    EXPECT_EQ(env.app().buildNumber, 7);
    EXPECT_EQ(env.app().toJson()["environment"], "staging");
    EXPECT_FALSE(env.app().toJson().contains("env"));
    EXPECT_EQ(app(R"({"build":8,"frameworkVersion":"2"})").buildNumber, 8);
    EXPECT_EQ(app(R"({"branding":{"logoDark":"d.png"}})")
                  .branding.resolveLogoAsset(MorvaneBrightness::dark),
              QStringLiteral("d.png"));
    // An empty path counts as not set. Dark brightness then resolves to the app icon instead of
    // handing an empty asset path to the caller.
    EXPECT_EQ(loadWith(json(R"({"app":{"branding":{"logoAssetDark":""}}})"))
                  .branding.resolveLogoAsset(MorvaneBrightness::dark),
              QStringLiteral("assets/icons/app_icon.png"));
}

// A failing load must report the full path of the key as the asset spells it, so
// system_notifications keeps its underscore. List positions appear in brackets: the second entry
// of radiusPresets is radiusPresets[1].
TEST(ConfigTypeErrors, WrongTypedKeys_FailNamingTheKey_OthersTolerated)
{
    struct Case
    {
        const char *asset;
        const char *key; // "" = the load succeeds
    };
    // Integer keys refuse 1.0 even though its value is whole. Containers and their contents are
    // judged apart: supportedLocales given as text is ignored, but a list holding 3 fails at that
    // entry. A good alternative doesn't rescue a bad main key: footerBar 5 fails with a valid
    // footer beside it. A numeric defaultAlignment fails beside the text "top" but passes beside
    // false, so both keys have to be considered when changing that reader.
    const Case cases[] = {
        {R"({"app":{"name":5}})", "app.name"},
        {R"({"app":{"buildNumber":1.0}})", "app.buildNumber"},
        {R"({"app":{"buildNumber":"1"}})", "app.buildNumber"},
        {R"({"app":{"branding":{"tagline":false}}})", "app.branding.tagline"},
        {R"({"app":[]})", "app"},
        {R"({"ui":[]})", "ui"},
        {R"({"ui":{"headerBar":{"maxVisibleActions":2.5}}})", "ui.headerBar.maxVisibleActions"},
        {R"({"ui":{"headerBar":{"avatarShape":3}}})", "ui.headerBar.avatarShape"},
        {R"({"ui":{"notifications":{"defaultDurationMs":3000.0}}})",
         "ui.notifications.defaultDurationMs"},
        {R"({"ui":{"theme":{"radiusPresets":[1,"x"]}}})", "ui.theme.radiusPresets[1]"},
        {R"({"ui":{"theme":{"themes":[{"borderRadiusValue":"8"}]}}})",
         "ui.theme.themes[0].borderRadiusValue"},
        {R"({"ui":{"sideActionBar":{"defaultAlignment":1,"alignment":"top"}}})",
         "ui.sideActionBar.defaultAlignment"},
        {R"({"ui":{"sideActionBar":{"collapsible":[]}}})", "ui.sideActionBar.collapsible"},
        {R"({"ui":{"workspace":{"headerHeight":"40"}}})", "ui.workspace.headerHeight"},
        {R"({"ui":{"footerBar":5,"footer":{}}})", "ui.footerBar"},
        {R"({"i18n":{"supportedLocales":["es",3]}})", "i18n.supportedLocales[1]"},
        {R"({"i18n":{"defaultLocale":1}})", "i18n.defaultLocale"},
        {R"({"display":{"showScreenDiagnostics":"no"}})", "display.showScreenDiagnostics"},
        {R"({"modules":[]})", "modules"},
        {R"({"auth":{"allowGuest":1}})", "auth.allowGuest"},
        {R"({"systemNotifications":{"enabled":"yes"}})", "systemNotifications.enabled"},
        {R"({"system_notifications":{"windows":{"guid":1}}})", "system_notifications.windows.guid"},
        {R"({"devices":[{"name":"x","tokens":{"allowPinning":"yes"}}]})",
         "devices[0].tokens.allowPinning"},
        {R"({"devices":[{"name":"x","match":{"minInches":"7"}}]})", "devices[0].match.minInches"},
        {R"({"presets":{"p":{"description":4}}})", "presets.p.description"},
        // Tolerated values.
        {R"({"display":{"defaultOrientation":3,"defaultProfileMode":"sideways"}})", ""},
        {R"({"i18n":{"supportedLocales":"es"}})", ""},
        {R"({"ui":{"sideActionBar":{"defaultPosition":4,"defaultAlignment":2,"alignment":false}}})",
         ""},
        {R"({"ui":{"sideActionBar":{"collapsible":{"position":5}}}})", ""},
        {R"({"ui":{"theme":{"radiusPresets":"x","availableFonts":3,"themes":[1,"a"]}}})", ""},
        {R"({"ui":{"workspace":{"backgroundColor":[1]}}})", ""},
        {R"({"ui":{"theme":{"themes":[{"primaryColor":true,"badgeColor":{"a":1}}]}}})", ""},
        {R"({"presets":{"p":{"overrides":3},"q":5}})", ""},
        {R"({"devices":7})", ""},
        {R"({"systemNotifications":{"channels":"x","windows":3}})", ""},
    };
    // The asset is streamed after each check because the rows share one assertion, and a failure
    // would otherwise not say which row it came from.
    for (const Case &c : cases)
        EXPECT_EQ(typeErrorKey(json(c.asset)), c.key) << c.asset;
}

TEST(I18nSection, LocalesAndSupportedLists)
{
    struct Case
    {
        const char *asset;
        std::optional<QString> defaultLocale;
        QStringList supported;
    };
    const QStringList six = {QStringLiteral("es"), QStringLiteral("en"), QStringLiteral("pt"),
                             QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("it")};
    // The word system in any case and an empty text both mean that no locale is fixed. A given
    // locale isn't checked against the supported list: pt_BR is kept although the list holds only
    // pt. An empty supported list brings back the six locales, while a filled one replaces them
    // whole, so ["es"] leaves one entry.
    const Case cases[] = {
        {R"({})", std::nullopt, six},
        {R"({"i18n":{"defaultLocale":"SyStEm"}})", std::nullopt, six},
        {R"({"i18n":{"defaultLocale":""}})", std::nullopt, six},
        {R"({"i18n":{"defaultLocale":"pt"}})", QStringLiteral("pt"), six},
        {R"({"i18n":{"defaultLocale":"pt_BR"}})", QStringLiteral("pt_BR"), six},
        {R"({"i18n":{"supportedLocales":[]}})", std::nullopt, six},
        {R"({"i18n":{"supportedLocales":["es"]}})", std::nullopt, {QStringLiteral("es")}},
    };
    for (const Case &c : cases) {
        const MorvaneConfig config = loadWith(json(c.asset));
        EXPECT_EQ(config.i18n.defaultLocale, c.defaultLocale) << c.asset;
        EXPECT_EQ(config.i18n.supportedLocales, c.supported) << c.asset;
    }
    // The missing locale is written as "system", which reads back as no locale, so writing and
    // reading agree. Comparing the dumped text also fixes the key order.
    EXPECT_EQ(
        MorvaneConfig::defaults().i18n.toJson().dump(),
        R"({"defaultLocale":"system","supportedLocales":["es","en","pt","fr","de","it"],"translationsPath":"assets/i18n"})");
}

TEST(DisplayAndModules, EnumerationsAndWholeObjectMerge)
{
    // The words are matched in any case, so LandScape gives landscape and MANUAL, further down,
    // gives manual.
    EXPECT_EQ(loadWith(json(R"({"display":{"defaultOrientation":"LandScape"}})"))
                  .display.defaultOrientation,
              MorvaneOrientationMode::landscape);
    // An unknown word isn't an error: it yields automatic and the load goes on.
    EXPECT_EQ(
        loadWith(json(R"({"display":{"defaultOrientation":"upside"}})")).display.defaultOrientation,
        MorvaneOrientationMode::automatic);
    EXPECT_EQ(
        loadWith(json(R"({"display":{"defaultProfileMode":"MANUAL"}})")).display.defaultProfileMode,
        MorvaneDeviceProfileMode::manual);
    // The document's word is auto, not the member name automatic, so renaming the member must not
    // change what is written.
    EXPECT_EQ(MorvaneConfig::defaults().display.toJson()["defaultOrientation"], "auto");

    // The merge goes down into nested objects. The asset names only p2p.qr, and the other keys of
    // p2p as well as persistence and i18n still come from the built-in document, in their order.
    const MorvaneJson modules =
        loadWith(json(R"({"modules":{"p2p":{"qr":false}}})")).modules.values;
    EXPECT_EQ(
        modules.dump(),
        R"({"persistence":{"enabled":true,"driver":"inMemory","syncWindowDays":30,"autoSync":true},"p2p":{"enabled":false,"bluetooth":false,"qr":false},"i18n":{"enabled":true,"defaultLocale":"es"}})");
    // Null for the whole section means the built-in modules, not an empty set.
    EXPECT_EQ(loadWith(json(R"({"modules":null})")).modules, MorvaneConfig::defaults().modules);
}

TEST(UiSections, FallbacksAliasesAndSpecialKeys)
{
    const MorvaneConfig defaults = MorvaneConfig::defaults();
    const MorvaneUiConfig ui = defaults.ui();
    EXPECT_EQ(ui.headerBar.defaultHeight, 56.0);
    EXPECT_FALSE(ui.headerBar.useMoreVertOnTouch);
    EXPECT_FALSE(ui.headerBar.hideMenuButtonOnLargeDesktop);
    EXPECT_EQ(ui.sideActionBar.defaultAlignment, MorvaneSideBarAlignment::center);
    EXPECT_EQ(ui.workspace.paneGap, 0.0);
    EXPECT_EQ(ui.profileScreen.defaultAvatarEmojis.size(), 21);
    EXPECT_EQ(ui.profileScreen.defaultAvatarPhotos.size(), 6);
    // Both the choice of keys and their order are fixed. The two flags checked above,
    // useMoreVertOnTouch and hideMenuButtonOnLargeDesktop, are false here and don't appear in the
    // output.
    EXPECT_EQ(keysOf(ui.headerBar.toJson()),
              (std::vector<std::string>{"showIcon", "showAppName", "showBrand", "showProfile",
                                        "brandAsset", "defaultHeight", "avatarShape"}));
    // Heights are written as floating numbers, so a whole value keeps its ".0". Writing 56 would
    // change the stored text even though it reads back the same.
    EXPECT_EQ(ui.headerBar.toJson()["defaultHeight"].dump(), "56.0");

    // Only the one key changes.
    const MorvaneConfig brand = loadWith(json(R"({"ui":{"headerBar":{"showBrand":true}}})"));
    // Starting from the default header and changing one field lets a single comparison catch side
    // effects on fields that no other line names.
    MorvaneHeaderConfig expected = defaults.header;
    expected.showBrand = true;
    EXPECT_EQ(brand.header, expected);

    // The alias works when the section is parsed alone; merged over the built-in document
    // the main key exists and wins.
    EXPECT_TRUE(MorvaneUiConfig::fromJson(json(R"({"header":{"showBrand":true}})"), ui)
                    .headerBar.showBrand);
    EXPECT_FALSE(loadWith(json(R"({"ui":{"header":{"showBrand":true}}})")).header.showBrand);

    struct ShapeCase
    {
        const char *text;
        MorvaneAvatarShape shape;
    };
    // Surrounding spaces and case are ignored, so "  Circle " gives circular. A word such as
    // hexagon gives m3, the same result as squircle, and raises no error.
    for (const ShapeCase &c : {ShapeCase{"  Circle ", MorvaneAvatarShape::circular},
                               ShapeCase{"squircle", MorvaneAvatarShape::m3},
                               ShapeCase{"hexagon", MorvaneAvatarShape::m3}}) {
        // The shape is assigned into a parsed document rather than pasted into raw text, which
        // leaves quoting to the JSON library. The empty headerBar object gives the assignment its
        // place.
        MorvaneJson asset = json(R"({"ui":{"headerBar":{}}})");
        asset["ui"]["headerBar"]["avatarShape"] = c.text;
        EXPECT_EQ(loadWith(asset).header.avatarShape, c.shape) << c.text;
    }

    // maxVisibleIcons is read as maxVisibleActions even after the merge, in contrast to the header
    // alias above, which loses to the main key.
    EXPECT_EQ(
        loadWith(json(R"({"ui":{"headerBar":{"maxVisibleIcons":3}}})")).header.maxVisibleActions,
        3);
    // Case and the underscore are both ignored, so Space_Between and the member spaceBetween name
    // the same alignment.
    EXPECT_EQ(loadWith(json(R"({"ui":{"sideActionBar":{"alignment":"Space_Between"}}})"))
                  .ui()
                  .sideActionBar.defaultAlignment,
              MorvaneSideBarAlignment::spaceBetween);
    // A numeric position is tolerated and gives right; the type error table likewise lets a 4
    // through.
    EXPECT_EQ(loadWith(json(R"({"ui":{"sideActionBar":{"defaultPosition":1}}})"))
                  .ui()
                  .sideActionBar.defaultPosition,
              MorvaneSideBarPosition::right);

    struct PositionCase
    {
        const char *collapsible;
        std::optional<MorvaneSideBarPosition> position;
    };
    // Here null and a missing key differ. Null, an empty text and "auto" leave the position open,
    // while a missing key or a number such as 5 gives right. Treating null as missing would turn
    // an open position into a fixed one.
    for (const PositionCase &c :
         {PositionCase{R"({"position":"auto"})", std::nullopt},
          PositionCase{R"({"position":""})", std::nullopt},
          PositionCase{R"({"position":null})", std::nullopt},
          PositionCase{R"({"position":"LEFT"})", MorvaneSideBarPosition::left},
          PositionCase{R"({"position":5})", MorvaneSideBarPosition::right},
          PositionCase{R"({})", MorvaneSideBarPosition::right}}) {
        MorvaneJson asset = json(R"({"ui":{"sideActionBar":{}}})");
        asset["ui"]["sideActionBar"]["collapsible"] = json(c.collapsible);
        EXPECT_EQ(loadWith(asset).ui().sideActionBar.collapsible.position, c.position)
            << c.collapsible;
    }

    // Both keys are alternative spellings that work through the merge. The number given as a
    // colour is kept as the text "12", and the integer height becomes 40.0.
    const MorvaneWorkspaceConfig workspace =
        loadWith(json(R"({"ui":{"workspace":{"workspaceBackground":12,"paneHeaderHeight":40}}})"))
            .ui()
            .workspace;
    EXPECT_EQ(workspace.backgroundColor, QStringLiteral("12"));
    EXPECT_EQ(workspace.headerHeight, 40.0);
    // A value that isn't a list is ignored and the five presets stand.
    EXPECT_EQ(loadWith(json(R"({"ui":{"theme":{"radiusPresets":"x"}}})")).theme.radiusPresets,
              (QList<double>{0, 4, 12, 18, 28}));
    // An empty font list is kept as it is, unlike an empty supportedLocales, which brings the six
    // locales back.
    EXPECT_EQ(loadWith(json(R"({"ui":{"theme":{"availableFonts":[]}}})")).theme.availableFonts,
              QStringList());
}

TEST(ThemeDefinition, ReadingColoursAliasesAndWriting)
{
    // With no keys at all the id is "custom" and the name takes the same text. The name follows
    // the id rather than a constant of its own, as the case with id x and a null name shows below.
    const MorvaneThemeDefinition empty = MorvaneThemeDefinition::fromJson(json("{}"));
    EXPECT_EQ(empty.id, QStringLiteral("custom"));
    EXPECT_EQ(empty.name, QStringLiteral("custom"));
    EXPECT_EQ(empty.iconPack, QStringLiteral("materialRounded"));
    // Only these five keys are written for a bare theme. The icon pack has a value at this point
    // but is left out, as are the colours that were not given.
    EXPECT_EQ(keysOf(empty.toJson()),
              (std::vector<std::string>{"id", "name", "primaryColor", "fontFamily",
                                        "borderRadiusValue"}));

    // A numeric colour is turned into eight uppercase hexadecimal digits: 4280590814 is FF24A1DE.
    // Such values exceed the largest signed 32-bit integer, 2147483647, so the reader needs a
    // wider type.
    EXPECT_EQ(MorvaneThemeDefinition::fromJson(json(R"({"primary":4280590814})")).primaryColor,
              QStringLiteral("#FF24A1DE"));
    // A boolean colour becomes its text form instead of failing, which is why the type error table
    // lists primaryColor true among the tolerated values.
    EXPECT_EQ(MorvaneThemeDefinition::fromJson(json(R"({"secondaryColor":true})")).secondaryColor,
              QStringLiteral("true"));
    // A null name counts as missing and takes the id.
    EXPECT_EQ(MorvaneThemeDefinition::fromJson(json(R"({"id":"x","name":null})")).name,
              QStringLiteral("x"));
    // An integer is accepted for this floating value, while the text "8" is a type error, as the
    // table of failing keys shows.
    EXPECT_EQ(
        MorvaneThemeDefinition::fromJson(json(R"({"borderRadiusValue":8})")).borderRadiusValue,
        8.0);

    using C = MorvaneThemeDefinition;
    // When both spellings are present badgeColor wins over notificationBadgeColor, so swapping the
    // lookup order would give #111.
    const C badge = C::fromJson(json(R"({"notificationBadgeColor":"#111","badgeColor":"#222"})"));
    EXPECT_EQ(badge.optionalColors[C::notificationBadgeColor], QStringLiteral("#222"));
    // The third spelling, notificationBadge, is read as the same colour. Writing puts it under
    // both notificationBadgeColor and badgeColor, so either key finds #333 on reading back.
    const C onlyAlias = C::fromJson(json(R"({"notificationBadge":"#333"})"));
    EXPECT_EQ(
        onlyAlias.toJson().dump(),
        R"({"id":"custom","name":"custom","primaryColor":"#28A745","fontFamily":"Inter","borderRadiusValue":12.0,"notificationBadgeColor":"#333","badgeColor":"#333"})");
    // barBackground takes precedence over headerBackgroundColor, and the result lands in the
    // single barBackgroundColor slot.
    const C bar = C::fromJson(json(R"({"headerBackgroundColor":"#1","barBackground":"#2"})"));
    EXPECT_EQ(bar.optionalColors[C::barBackgroundColor], QStringLiteral("#2"));

    // Round trip of every built-in theme.
    for (const C &theme : MorvaneConfig::defaults().theme.themes)
        EXPECT_EQ(C::fromJson(theme.toJson()), theme) << theme.id.toStdString();
    // Position 5 ties this check to the order of the built-in themes. The id is compared first, so
    // a reordered list shows up as a wrong id before the colours mismatch.
    const C tarsel = MorvaneConfig::defaults().theme.themes.at(5);
    EXPECT_EQ(tarsel.id, QStringLiteral("tarsel_automation"));
    EXPECT_EQ(tarsel.darkSecondaryColor, QStringLiteral("#60A5FA"));
    EXPECT_EQ(tarsel.optionalColors[C::notificationErrorBackground], QStringLiteral("#881337"));
}

TEST(DevicesSection, DefaultsMatchingAndTokens)
{
    const MorvaneConfig config = MorvaneConfig::defaults();
    // The sizes are fatal checks because the loop below looks every profile up with at(), which
    // needs an entry for each of them.
    ASSERT_EQ(config.devices.size(), 9u);
    ASSERT_EQ(config.profileConfigs.size(), 9u);
    // The default configuration must give each profile the tokens that builtIn returns for it, so
    // neither side can change on its own.
    for (MorvaneDeviceProfile profile : allDeviceProfiles)
        EXPECT_EQ(config.profileConfigs.at(profile), MorvaneDeviceProfileConfig::builtIn(profile))
            << memberName(profile).toStdString();

    struct MatchCase
    {
        bool portrait;
        double dpr, inches, shortest;
        const char *expected;
    };
    // The first two rows differ only in pixel ratio: 1.0 gives the low resolution phone and 2.0
    // the high resolution one. The two desktop rows share ratio and orientation, so size alone
    // moves 27 inches and 1440 to the large desktop.
    for (const MatchCase &c : {MatchCase{true, 1.0, 6, 320, "phoneLowResPortrait"},
                               MatchCase{true, 2.0, 6, 320, "phoneHighResPortrait"},
                               MatchCase{false, 1.0, 15, 900, "desktopLandscape"},
                               MatchCase{false, 1.0, 27, 1440, "largeDesktopLandscape"},
                               MatchCase{true, 1.0, 8, 800, "tabletPortrait"}}) {
        const MorvaneDeviceDefinition *found =
            config.matchDevice(c.portrait, c.dpr, c.inches, c.shortest);
        // Must be fatal, since the next line reads through the pointer.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->name, QString::fromUtf8(c.expected));
    }

    // An orientation word the rule doesn't know limits nothing. With no other limit set the rule
    // then matches portrait and landscape alike.
    MorvaneDeviceMatchRule odd;
    odd.orientation = QStringLiteral("diagonal");
    EXPECT_TRUE(odd.matches(true, 1, 1, 1));
    EXPECT_TRUE(odd.matches(false, 1, 1, 1));

    // All disabled: the first definition; empty list: none.
    std::vector<MorvaneDeviceDefinition> disabled = config.devices;
    for (auto &d : disabled)
        d.enabled = false;
    // The result points into the vector that was passed in, as the address comparison shows, so
    // the vector must outlive it and must not be resized while the pointer is in use. The
    // temporary empty list on the next call is harmless because it gives null.
    EXPECT_EQ(matchDevice(disabled, true, 1, 6, 320), &disabled.front());
    EXPECT_EQ(matchDevice({}, true, 1, 6, 320), nullptr);

    // Present null unsets a limit; a missing key keeps it.
    MorvaneDeviceProfileConfig three;
    three.maxVisibleFooterItems = 3;
    EXPECT_EQ(MorvaneDeviceProfileConfig::fromJson(json(R"({"maxVisibleFooterItems":null})"), three)
                  .maxVisibleFooterItems,
              std::nullopt);
    EXPECT_EQ(MorvaneDeviceProfileConfig::fromJson(json("{}"), three).maxVisibleFooterItems, 3);
    // "Right" written with a capital comes out as left here and raises no error. The alignment
    // reader below does take capitals, and accepts SPLIT as another word for spaceBetween.
    EXPECT_EQ(MorvaneDeviceProfileConfig::fromJson(json(R"({"sideBarPosition":"Right"})"))
                  .sideBarPosition,
              MorvaneSideBarPosition::left);
    EXPECT_EQ(MorvaneDeviceProfileConfig::fromJson(json(R"({"sideBarAlignment":"SPLIT"})"))
                  .sideBarAlignment,
              MorvaneSideBarAlignment::spaceBetween);
}

TEST(DevicesSection, ListOverridesFeedProfileTokens)
{
    // The entry gives some tokens twice to show the order of precedence: overrides are applied
    // after tokens. allowPinning is true under tokens and false under ui.workspace, and ends
    // false; fontScale appears only under tokens and stays 1.3.
    const MorvaneConfig config = loadWith(json(R"({"devices":[{"name":"tabletLandscape",
        "tokens":{"fontScale":1.3,"allowPinning":true},
        "overrides":{"display":{"allowUserOrientationChange":false},
                     "ui":{"workspace":{"allowPinning":false},
                           "headerBar":{"maxVisibleActions":null,"compact":true},
                           "footerBar":{"maxVisibleItems":4,"centerItems":false},
                           "sideActionBar":{"defaultWidth":99,"defaultPosition":"LEFT",
                                            "alignment":"space_between","preferDocked":false}}}},
        {"name":"kiosk","label":"Kiosco"}]})"));
    const MorvaneDeviceProfileConfig tokens =
        config.profileConfigs.at(MorvaneDeviceProfile::tabletLandscape);
    EXPECT_FALSE(tokens.allowOrientationChange);
    EXPECT_FALSE(tokens.allowPinning);
    EXPECT_EQ(tokens.fontScale, 1.3);
    // The null in the overrides removes the header limit rather than leaving it as it was.
    EXPECT_EQ(tokens.maxVisibleHeaderIcons, std::nullopt);
    EXPECT_TRUE(tokens.compactHeader);
    EXPECT_EQ(tokens.maxVisibleFooterItems, 4);
    EXPECT_FALSE(tokens.centerFooterItems);
    // Overrides use the key names of the ui section, not those of the tokens: defaultWidth 99
    // feeds sideBarWidth, and headerBar.compact feeds compactHeader.
    EXPECT_EQ(tokens.sideBarWidth, 99.0);
    EXPECT_EQ(tokens.sideBarPosition, MorvaneSideBarPosition::left);
    EXPECT_EQ(tokens.sideBarAlignment, MorvaneSideBarAlignment::spaceBetween);
    EXPECT_FALSE(tokens.preferDockedSideBar);
    // A definition that names no profile is listed (after the merged one) but adds no tokens.
    EXPECT_EQ(config.devices.size(), 10u);
    // tabletLandscape is merged by name into its built-in definition and kiosk is new, so nine
    // become ten. Entries named by the asset come first, which matters because matchDevice falls
    // back to the first definition when all are disabled.
    EXPECT_EQ(config.devices[1].name, QStringLiteral("kiosk"));
    EXPECT_EQ(config.devices[1].tokens, MorvaneDeviceProfileConfig::general());
}

TEST(SystemNotificationsSection, AliasChannelsAndWindows)
{
    EXPECT_TRUE(MorvaneConfig::defaults().systemNotifications.enabled);
    EXPECT_TRUE(MorvaneConfig::defaults().systemNotifications.channels.empty());

    // The 5 isn't an object and is skipped without an error, so the third entry ends up at index
    // 1.
    const MorvaneConfig config = loadWith(json(R"({"systemNotifications":{"channels":[
        {"id":"incoming_call"},5,{"title":"Otro","importance":"High"}],
        "windows":{"appUserModelId":"a"}}})"));
    const auto &channels = config.systemNotifications.channels;
    // Fatal, because the checks below index the list.
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0].toString(),
              QStringLiteral("MorvaneNotificationChannel(id: incoming_call, title: General)"));
    // A channel without an id is called general, and one without a title, like the first entry, is
    // titled General.
    EXPECT_EQ(channels[1].id, QStringLiteral("general"));
    // "High" with a capital comes out as defaultImportance and doesn't stop the load.
    EXPECT_EQ(channels[1].importance, MorvaneNotificationImportance::defaultImportance);
    EXPECT_EQ(config.systemNotifications.appUserModelId, QStringLiteral("a"));
    EXPECT_EQ(config.systemNotifications.guid, std::nullopt);
    // An unset guid is left out of the output rather than written as null.
    EXPECT_EQ(config.systemNotifications.toJson()["windows"].dump(), R"({"appUserModelId":"a"})");

    // The underscored section name works on its own even after the merge. When both names are
    // present, as in the next check, the systemNotifications section wins.
    EXPECT_FALSE(loadWith(json(R"({"system_notifications":{"enabled":false}})"))
                     .systemNotifications.enabled);
    EXPECT_TRUE(
        loadWith(
            json(
                R"({"systemNotifications":{"enabled":true},"system_notifications":{"enabled":false}})"))
            .systemNotifications.enabled);
}
