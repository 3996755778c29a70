/*
 * Holds the settings of the `ui` part of the configuration as plain value structs, one for each
 * JSON section, gathered in a single top-level struct. Each struct is usable without any JSON,
 * because its member initialisers supply the starting values. Parsing goes from the top-level
 * struct down, with a complete config of the same type passed along as fallback, and `toJson` is
 * the way back. In morvane_config.cpp the structs' own initialisers form the lowest layer, the
 * built-in document lies over them, and the loaded document comes on top.
 */
#pragma once

#include "config_json.h"
#include "theme_definition.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace morvane {

enum class MorvaneAvatarShape { circular, m3 };
enum class MorvaneSideBarPosition { left, right };
enum class MorvaneSideBarAlignment { center, top, bottom, spaceBetween };

// Scoped enums don't convert to int or to each other, so the argument's type alone picks the
// overload. A further enum here needs an overload of its own.
QString memberName(MorvaneAvatarShape value);
QString memberName(MorvaneSideBarPosition value);
QString memberName(MorvaneSideBarAlignment value);

/// "circular"/"circle" or "m3"/"squircle"/"rounded", trimmed and in any case; else `fallback`.
MorvaneAvatarShape avatarShapeFromString(const std::optional<QString> &text,
                                         MorvaneAvatarShape fallback);

/// `ui.theme`.
struct MorvaneThemeConfig
{
    // Kept as free text rather than an enum, so the struct itself accepts any string; code that
    // reads it must cope with a value it doesn't know.
    QString defaultBrightness = QStringLiteral("system");
    QString defaultThemeId = QStringLiteral("emerald");
    bool allowCustomThemes = true;
    bool enableRemoteSync = false;
    QStringList availableFonts = {QStringLiteral("Inter"),      QStringLiteral("Roboto"),
                                  QStringLiteral("Poppins"),    QStringLiteral("Outfit"),
                                  QStringLiteral("Montserrat"), QStringLiteral("System")};
    // Doubles in a list: equality compares them one by one and exactly, so the order of the
    // presets counts too.
    QList<double> radiusPresets = {0, 4, 12, 18, 28};
    std::vector<MorvaneThemeDefinition> themes;

    // The fallback is a whole config rather than this struct's initialisers. That lets layers
    // stack: the result of one parse can serve as the fallback of the next.
    static MorvaneThemeConfig fromJson(const MorvaneJson &json, const MorvaneThemeConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    // Compares member by member, so a new field joins in without further work, but its type needs
    // an `==` or this operator is deleted. Lists compare in order: the same fonts in another
    // sequence make two themes unequal.
    friend bool operator==(const MorvaneThemeConfig &, const MorvaneThemeConfig &) = default;
};

/// `ui.headerBar`.
struct MorvaneHeaderConfig
{
    bool showIcon = true;
    bool showAppName = true;
    bool showBrand = false;
    QString brandAsset = QStringLiteral("assets/icons/app_icon_brand.png");
    bool showProfile = true;
    double defaultHeight = 56;
    // The optional fields here start without a value, which is not the same as zero: an empty
    // `maxVisibleActions` and one holding 0 compare unequal. Readers must test for a value before
    // using it.
    std::optional<int> maxVisibleActions;
    std::optional<double> dividerThickness;
    std::optional<QString> dividerColor;
    std::optional<QString> foregroundColor;
    MorvaneAvatarShape avatarShape = MorvaneAvatarShape::m3;
    bool useMoreVertOnTouch = false;
    bool hideMenuButtonOnLargeDesktop = false;

    static MorvaneHeaderConfig fromJson(const MorvaneJson &json,
                                        const MorvaneHeaderConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneHeaderConfig &, const MorvaneHeaderConfig &) = default;
};

/// `ui.footerBar`.
struct MorvaneFooterConfig
{
    double defaultHeight = 80;
    bool centerItems = false;
    std::optional<int> maxVisibleItems;
    std::optional<double> dividerThickness;
    std::optional<QString> dividerColor;
    std::optional<QString> foregroundColor;

    static MorvaneFooterConfig fromJson(const MorvaneJson &json,
                                        const MorvaneFooterConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneFooterConfig &, const MorvaneFooterConfig &) = default;
};

/// `ui.sideActionBar.collapsible`: the handle of the folded side action bar.
struct MorvaneSideActionBarCollapsibleConfig
{
    double handleHeight = 52;
    double handleOpacity = 0.6;
    // Written as a fraction despite the name: the default is 0.65, not 65. Keep new values on that
    // scale.
    double bottomOffsetPercentage = 0.65;
    /// None: the bar's own side.
    std::optional<MorvaneSideBarPosition> position = MorvaneSideBarPosition::right;

    static MorvaneSideActionBarCollapsibleConfig
    fromJson(const MorvaneJson &json, const MorvaneSideActionBarCollapsibleConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneSideActionBarCollapsibleConfig &,
                           const MorvaneSideActionBarCollapsibleConfig &) = default;
};

/// `ui.sideActionBar`.
struct MorvaneSideActionBarConfig
{
    // Independent of `collapsible.position`, which starts as `right` and not as empty. Setting
    // only this field to `left` on a default-constructed config therefore leaves the handle's
    // position at `right`; the handle follows the bar only once that optional is emptied.
    MorvaneSideBarPosition defaultPosition = MorvaneSideBarPosition::right;
    MorvaneSideBarAlignment defaultAlignment = MorvaneSideBarAlignment::center;
    double defaultWidth = 64;
    bool isCompact = true;
    bool preferDocked = false;
    bool showBorder = true;
    // Held by value, so copying or comparing the bar's settings takes in the handle's settings as
    // well.
    MorvaneSideActionBarCollapsibleConfig collapsible;

    static MorvaneSideActionBarConfig fromJson(const MorvaneJson &json,
                                               const MorvaneSideActionBarConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneSideActionBarConfig &,
                           const MorvaneSideActionBarConfig &) = default;
};

/// `ui.workspace`.
struct MorvaneWorkspaceConfig
{
    bool allowPinning = true;
    double resizeHandleWidth = 4;
    double minPaneWidth = 280;
    double defaultSplitRatio = 0.5;
    double paneGap = 0;
    /// A colour text (any JSON value is taken as its text form).
    std::optional<QString> backgroundColor;
    // Starts empty, so "no height given" stays distinct from a height of 0.
    std::optional<double> headerHeight;

    static MorvaneWorkspaceConfig fromJson(const MorvaneJson &json,
                                           const MorvaneWorkspaceConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneWorkspaceConfig &,
                           const MorvaneWorkspaceConfig &) = default;
};

/// `ui.sideSheet`.
struct MorvaneSideSheetConfig
{
    double defaultWidthRatio = 0.85;
    double barrierOpacity = 0.31;
    bool showDragHandle = true;

    static MorvaneSideSheetConfig fromJson(const MorvaneJson &json,
                                           const MorvaneSideSheetConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneSideSheetConfig &,
                           const MorvaneSideSheetConfig &) = default;
};

/// `ui.splashScreen`.
struct MorvaneSplashScreenConfig
{
    bool showProgressBar = true;
    bool showVersion = true;
    // Whole milliseconds, so the default of 800 is 0.8 seconds.
    int fadeDurationMs = 800;

    static MorvaneSplashScreenConfig fromJson(const MorvaneJson &json,
                                              const MorvaneSplashScreenConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneSplashScreenConfig &,
                           const MorvaneSplashScreenConfig &) = default;
};

/// `ui.profileScreen`.
struct MorvaneProfileConfig
{
    // Separate from the `avatarShape` of the header settings. Both start as `m3`, but changing one
    // leaves the other as it was.
    MorvaneAvatarShape avatarShape = MorvaneAvatarShape::m3;
    bool allowCreateProfile = true;
    bool allowEditName = true;
    bool allowAvatarChange = true;
    bool allowPhotoSelection = true;
    bool allowCameraCapture = true;
    bool allowGalleryPicker = true;
    bool showThemeSelector = true;
    bool showLanguageSelector = true;
    bool showOrientationSelector = true;
    bool showDeviceProfileSelector = false;
    bool allowSignOut = true;
    bool allowUserModes = true;
    bool allowFreeUser = true;
    // The initialisers may call the static functions declared further down because the class
    // counts as complete inside them. They run whenever a config is built from its defaults, while
    // a copy takes over the lists of its source.
    QStringList defaultAvatarEmojis = defaultEmojis();
    QStringList defaultAvatarPhotos = defaultPhotos();

    static QStringList defaultEmojis();
    static QStringList defaultPhotos();

    static MorvaneProfileConfig fromJson(const MorvaneJson &json,
                                         const MorvaneProfileConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneProfileConfig &, const MorvaneProfileConfig &) = default;
};

/// `ui.notifications`: the in-app toasts.
struct MorvaneNotificationsConfig
{
    int defaultDurationMs = 3500;
    // Plain text like `defaultBrightness` in the theme settings, so a misspelt position compiles
    // and is stored as it stands.
    QString position = QStringLiteral("bottomCenter");

    static MorvaneNotificationsConfig fromJson(const MorvaneJson &json,
                                               const MorvaneNotificationsConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneNotificationsConfig &,
                           const MorvaneNotificationsConfig &) = default;
};

/// Section `ui`.
struct MorvaneUiConfig
{
    // `MorvaneConfig` keeps `theme`, `headerBar` and `profileScreen` a second time as fields of
    // its own, and its `ui()` rebuilds this struct from those three when no complete section was
    // stored.
    MorvaneThemeConfig theme;
    MorvaneHeaderConfig headerBar;
    // Has no twin field in `MorvaneConfig`. Without a stored section, `ui()` returns the initial
    // values from this header here, as it does for the side action bar, workspace, side sheet,
    // splash screen and notifications.
    MorvaneFooterConfig footerBar;
    MorvaneSideActionBarConfig sideActionBar;
    MorvaneWorkspaceConfig workspace;
    MorvaneSideSheetConfig sideSheet;
    MorvaneSplashScreenConfig splashScreen;
    MorvaneProfileConfig profileScreen;
    MorvaneNotificationsConfig notifications;

    static MorvaneUiConfig fromJson(const MorvaneJson &json, const MorvaneUiConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneUiConfig &, const MorvaneUiConfig &) = default;
};

} // namespace morvane
