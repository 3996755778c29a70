/*
 * Checks the configuration's field tables in both directions: a document full of alternative
 * spellings must be written back as exact JSON under the standard keys, and a field of the wrong
 * type must raise an error that names it. Both tests parse their text with `fromJson` directly,
 * without merging it over the built-in document, so what they see comes from the text and the
 * parser's own fallbacks. `richAsset` and `richWritten` form a pair: a field added or changed in
 * one needs the same in the other, at the position where the writer puts it.
 */
#include "config_test_support.h"

#include <string>
#include <utility>

namespace {

/// Every field of the sections written from field tables set away from its default, most
/// under another spelling than the one written.
const char *const richAsset = R"({
  "app": {"appId": "org.x", "appName": "Equis", "tagline": "Lema", "versionText": "2.1",
          "build": 7, "env": "lab", "footerText": "Pie", "frameworkVersion": "9",
          "branding": {"logoAsset": "l.png", "logoLight": "ll.png", "logoDark": "ld.png",
                       "brandAsset": "b.png", "brandLight": "bl.png", "brandDark": "bd.png",
                       "tagline": "T", "versionText": "V", "footerText": "F"}},
  "ui": {
    "theme": {"defaultBrightness": "dark", "defaultTheme": "ocean", "allowThemeCreation": true,
              "enableRemoteSync": true, "availableFontFamilies": ["A", 3],
              "availableRadiusPresets": [2, 4.5], "themes": [{"id": "t", "name": "Tema", "primaryColor": "#101010"}]},
    "header": {"icon": false, "appName": false, "brand": false, "brandAsset": "h.png",
               "profile": false, "defaultHeight": 40, "maxVisibleIcons": 3,
               "dividerThickness": 1.5, "dividerColor": "#111", "barForegroundColor": "#222",
               "profileShape": "circle", "useMoreVertOnMobile": true,
               "alwaysShowDrawerOnLargeDesktop": true},
    "footer": {"defaultHeight": 60, "centerItems": true, "maxVisibleItems": 4,
               "dividerThickness": 2, "dividerColor": "#333", "foregroundColor": "#444"},
    "sideBar": {"defaultPosition": "RIGHT", "alignment": "space_between", "defaultWidth": 90,
                "isCompact": true, "preferDocked": true, "showBorder": true,
                "collapsible": {"handleHeight": 30, "handleOpacity": 0.5,
                                "bottomOffsetPercentage": 0.2, "position": "left"}},
    "workspace": {"allowPinning": false, "resizeHandleWidth": 6, "minPaneWidth": 200,
                  "defaultSplitRatio": 0.4, "paneGap": 3, "workspaceBackground": "#555",
                  "paneHeaderHeight": 44},
    "sideScreen": {"defaultWidthRatio": 0.3, "barrierOpacity": 0.6, "showDragHandle": false},
    "splashScreen": {"showProgressBar": false, "showVersion": false, "fadeDurationMs": 90},
    "profile": {"avatarShape": "rounded", "allowCreateProfile": false, "allowEditName": false,
                "allowAvatarChange": false, "allowPhotoSelection": false,
                "allowCameraCapture": false, "allowGalleryPicker": false,
                "showThemeSelector": false, "showLanguageSelector": false,
                "showOrientationSelector": false, "showDeviceProfileSelector": false,
                "allowSignOut": false, "allowUserModes": false, "allowFreeUser": false,
                "defaultAvatarEmojis": ["x"], "defaultAvatarPhotos": ["p.png"]},
    "notifications": {"defaultDurationMs": 1500, "position": "top"}},
  "auth": {"allowGuest": false, "enableEmailAuth": true, "enableGoogleAuth": true,
           "autoMigrateGuestData": false},
  "connectivity": {"enableBluetoothP2P": true, "enableRealtimeBroadcast": true},
  "display": {"defaultOrientation": "Landscape", "defaultProfileMode": "manual",
              "allowUserOrientationChange": false, "showScreenDiagnostics": true,
              "enableLowDensityOptimization": true, "allowDeviceProfileCustomization": false},
  "debug": {"showDebugBanner": true, "enableThemeStudio": true, "enableHttpInspector": true}
})";

/// What the rich document writes, section by section, byte for byte.
const std::
    pair<const char *, const char *>
        richWritten
            [] =
                {
                    {"app",
                     R"({"id":"org.x","name":"Equis","tagline":"Lema","version":"2.1","buildNumber":7,"environment":"lab","footerText":"Pie","morvaneVersion":"9","branding":{"logoAsset":"l.png","logoAssetLight":"ll.png","logoAssetDark":"ld.png","brandAsset":"b.png","brandAssetLight":"bl.png","brandAssetDark":"bd.png","tagline":"T","versionText":"V","footerText":"F"}})"},
                    {"ui", R"({"theme":{"defaultBrightness":"dark","defaultThemeId":"ocean","availableFonts":["A","3"],"radiusPresets":[2.0,4.5],"allowCustomThemes":true,"enableRemoteSync":true,"themes":[{"id":"t","name":"Tema","primaryColor":"#101010","fontFamily":"Inter","borderRadiusValue":12.0}]},"headerBar":{"showIcon":false,"showAppName":false,"showBrand":false,"showProfile":false,"brandAsset":"h.png","defaultHeight":40.0,"avatarShape":"circular","maxVisibleActions":3,"dividerThickness":1.5,"dividerColor":"#111","foregroundColor":"#222","useMoreVertOnTouch":true,"hideMenuButtonOnLargeDesktop":true},"footerBar":{"defaultHeight":60.0,"centerItems":true,"maxVisibleItems":4,"dividerThickness":2.0,"dividerColor":"#333","foregroundColor":"#444"},"sideActionBar":{"defaultPosition":"right","defaultAlignment":"spaceBetween","defaultWidth":90.0,"isCompact":true,"preferDocked":true,"showBorder":true,"collapsible":{"handleHeight":30.0,"handleOpacity":0.5,"bottomOffsetPercentage":0.2,"position":"left"}},"workspace":{"allowPinning":false,"resizeHandleWidth":6.0,"minPaneWidth":200.0,"defaultSplitRatio":0.4,"paneGap":3.0,"backgroundColor":"#555","headerHeight":44.0},"sideSheet":{"defaultWidthRatio":0.3,"barrierOpacity":0.6,"showDragHandle":false},"splashScreen":{"showProgressBar":false,"showVersion":false,"fadeDurationMs":90},"profileScreen":{"avatarShape":"m3","allowCreateProfile":false,"allowEditName":false,"allowAvatarChange":false,"allowPhotoSelection":false,"allowCameraCapture":false,"allowGalleryPicker":false,"showThemeSelector":false,"showLanguageSelector":false,"showOrientationSelector":false,"showDeviceProfileSelector":false,"allowSignOut":false,"allowUserModes":false,"allowFreeUser":false,"defaultAvatarEmojis":["x"],"defaultAvatarPhotos":["p.png"]},"notifications":{"defaultDurationMs":1500,"position":"top"}})"},
                    {"auth",
                     R"({"allowGuest":false,"enableEmailAuth":true,"enableGoogleAuth":true,"autoMigrateGuestData":false})"},
                    {"connectivity",
                     R"({"enableBluetoothP2P":true,"enableRealtimeBroadcast":true})"},
                    {"display",
                     R"({"defaultOrientation":"landscape","defaultProfileMode":"manual","allowUserOrientationChange":false,"showScreenDiagnostics":true,"enableLowDensityOptimization":true,"allowDeviceProfileCustomization":false})"},
                    {"debug",
                     R"({"showDebugBanner":true,"enableThemeStudio":true,"enableHttpInspector":true})"},
};

/// The key path of the type error that parsing `asset` alone throws, or "" when it parses.
std::string typeErrorKeyAlone(const MorvaneJson &asset)
{
    // The parsed configuration is thrown away because only the exception matters. Unlike
    // `typeErrorKey` in the support header, nothing is merged in first, so the path can come from
    // no other document. Exceptions of another type are not caught here and fail the calling test.
    try {
        (void)MorvaneConfig::fromJson(asset);
    } catch (const MorvaneConfigTypeError &error) {
        // Returned by value, so the text outlives the error object, which is gone once the handler
        // ends.
        return error.keyPath();
    }
    // Reached when parsing raised no type error. Every case that uses this helper expects a
    // non-empty path, so a document that is wrongly accepted shows up as a mismatch.
    return {};
}

} // namespace

// The expected text shows the conversions made between reading and writing. `build` becomes
// `buildNumber`, the position `RIGHT` becomes `right`, `space_between` becomes `spaceBetween`, and
// the font list `["A", 3]` becomes `["A","3"]`. The one theme is written with a font family and a
// border radius that the asset did not give, so parsing fills those in.
TEST(ConfigWriting, TableWrittenSections_FixedBytesAndRoundTrip)
{
    // GIVEN a document that sets every field, mostly under other spellings
    const MorvaneConfig rich = MorvaneConfig::fromJson(json(richAsset));
    // WHEN written THEN each section is exactly the expected JSON
    const MorvaneJson out = rich.toJson();
    // Comparing dumps makes key order and number format count: a height of 40 must come out as
    // `40.0`, while the whole-number `fadeDurationMs` stays `90`. Only the six sections in the
    // table are compared byte for byte. A mismatch does not stop the loop, and the streamed
    // section name tells which one failed.
    for (const auto &[section, expected] : richWritten)
        EXPECT_EQ(out[section].dump(), expected) << section;
    // AND reading what was written gives the same configuration, for it and the defaults
    EXPECT_EQ(MorvaneConfig::fromJson(out).toJson().dump(), out.dump());
    // The defaults are the opposite extreme to the rich document, with optional fields left unset,
    // so this round trip covers the keys that the writer leaves out.
    const MorvaneConfig defaults = MorvaneConfig::defaults();
    // Compares the objects, which can reveal a field that the writer dropped and parsing did not
    // restore; two dumps would both lack it and still agree.
    EXPECT_EQ(MorvaneConfig::fromJson(defaults.toJson()), defaults);
    // Compares the text as well, since a change in key order or number format need not make the
    // objects differ.
    EXPECT_EQ(MorvaneConfig::fromJson(defaults.toJson()).toJson().dump(), defaults.toJson().dump());
}

// The reported path must use the spelling found in the input, not the one the writer uses: a bad
// `build` is reported as `app.build` although it is written as `buildNumber`. Whoever edits the
// document can then search for the key as they typed it.
TEST(ConfigWriting, BrokenTableField_FailsNamingTheKeyAsSpelt)
{
    // Values are not converted to the wanted type: the text `"7"` is no number, `1` is no boolean,
    // and `3` is no tagline, although the font list does accept a number. A text in place of the
    // `branding` object is reported at the section itself, with no field name after it. A fraction
    // is refused where a whole number is wanted, and 3000000000, which exceeds the 32-bit signed
    // maximum of 2147483647, is reported the same way.
    const std::pair<const char *, std::string> cases[] = {
        {R"({"app": {"build": "7"}})", "app.build"},
        {R"({"app": {"tagline": 3}})", "app.tagline"},
        {R"({"app": {"branding": {"logoDark": true}}})", "app.branding.logoDark"},
        {R"({"app": {"branding": "b.png"}})", "app.branding"},
        {R"({"ui": {"header": {"maxVisibleIcons": 1.5}}})", "ui.header.maxVisibleIcons"},
        {R"({"ui": {"sideBar": {"collapsible": {"handleOpacity": "x"}}}})",
         "ui.sideBar.collapsible.handleOpacity"},
        {R"({"ui": {"splashScreen": {"fadeDurationMs": 3000000000}}})",
         "ui.splashScreen.fadeDurationMs"},
        {R"({"display": {"showScreenDiagnostics": "yes"}})", "display.showScreenDiagnostics"},
        {R"({"debug": {"enableThemeStudio": 1}})", "debug.enableThemeStudio"},
    };
    // The asset text is streamed so that a failure shows which document was at fault, as the cases
    // have no names of their own.
    for (const auto &[asset, key] : cases)
        EXPECT_EQ(typeErrorKeyAlone(json(asset)), key) << asset;
}
