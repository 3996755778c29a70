#pragma once

#include "color/morvane_color_science.h"
#include "morvane_color_scheme.h"

#include <QColor>
#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace morvane {

/// One style of the type scale. No style names a font family: the application sets its
/// family over the whole scale.
struct MorvaneTextStyle
{
    Q_GADGET
    QML_VALUE_TYPE(morvaneTextStyle)
    Q_PROPERTY(double size MEMBER size CONSTANT)
    Q_PROPERTY(int weight MEMBER weight CONSTANT)
    Q_PROPERTY(double letterSpacing MEMBER letterSpacing CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
public:
    double size = 14;
    int weight = 400;
    /// 0 where the scale sets none.
    double letterSpacing = 0;
    QColor color;

    friend bool operator==(const MorvaneTextStyle &, const MorvaneTextStyle &) = default;
};

/// The type scale.
struct MorvaneTextTheme
{
    Q_GADGET
    QML_VALUE_TYPE(morvaneTextTheme)
    Q_PROPERTY(morvane::MorvaneTextStyle displayLarge MEMBER displayLarge CONSTANT)
    Q_PROPERTY(morvane::MorvaneTextStyle displayMedium MEMBER displayMedium CONSTANT)
    Q_PROPERTY(morvane::MorvaneTextStyle displaySmall MEMBER displaySmall CONSTANT)
    Q_PROPERTY(morvane::MorvaneTextStyle headlineLarge MEMBER headlineLarge CONSTANT)
    Q_PROPERTY(morvane::MorvaneTextStyle headlineMedium MEMBER headlineMedium CONSTANT)
    Q_PROPERTY(morvane::MorvaneTextStyle headlineSmall MEMBER headlineSmall CONSTANT)
    Q_PROPERTY(morvane::MorvaneTextStyle titleLarge MEMBER titleLarge CONSTANT)
    Q_PROPERTY(morvane::MorvaneTextStyle titleMedium MEMBER titleMedium CONSTANT)
    Q_PROPERTY(morvane::MorvaneTextStyle titleSmall MEMBER titleSmall CONSTANT)
    Q_PROPERTY(morvane::MorvaneTextStyle bodyLarge MEMBER bodyLarge CONSTANT)
    Q_PROPERTY(morvane::MorvaneTextStyle bodyMedium MEMBER bodyMedium CONSTANT)
    Q_PROPERTY(morvane::MorvaneTextStyle bodySmall MEMBER bodySmall CONSTANT)
    Q_PROPERTY(morvane::MorvaneTextStyle labelLarge MEMBER labelLarge CONSTANT)
    Q_PROPERTY(morvane::MorvaneTextStyle labelMedium MEMBER labelMedium CONSTANT)
    Q_PROPERTY(morvane::MorvaneTextStyle labelSmall MEMBER labelSmall CONSTANT)
public:
    MorvaneTextStyle displayLarge;
    MorvaneTextStyle displayMedium;
    MorvaneTextStyle displaySmall;
    MorvaneTextStyle headlineLarge;
    MorvaneTextStyle headlineMedium;
    MorvaneTextStyle headlineSmall;
    MorvaneTextStyle titleLarge;
    MorvaneTextStyle titleMedium;
    MorvaneTextStyle titleSmall;
    MorvaneTextStyle bodyLarge;
    MorvaneTextStyle bodyMedium;
    MorvaneTextStyle bodySmall;
    MorvaneTextStyle labelLarge;
    MorvaneTextStyle labelMedium;
    MorvaneTextStyle labelSmall;

    friend bool operator==(const MorvaneTextTheme &, const MorvaneTextTheme &) = default;
};

/// The type scale with `soft` and `strong` text colours.
namespace MorvaneTypography {
MorvaneTextTheme createTextTheme(MorvaneArgb soft, MorvaneArgb strong);
}

/// The toast and badge colours: each background with the foreground drawn on it.
struct MorvaneNotificationColors
{
    Q_GADGET
    QML_VALUE_TYPE(morvaneNotificationColors)
    Q_PROPERTY(QColor notificationBackground MEMBER notificationBackground CONSTANT)
    Q_PROPERTY(QColor notificationForeground MEMBER notificationForeground CONSTANT)
    Q_PROPERTY(QColor successBackground MEMBER successBackground CONSTANT)
    Q_PROPERTY(QColor successForeground MEMBER successForeground CONSTANT)
    Q_PROPERTY(QColor warningBackground MEMBER warningBackground CONSTANT)
    Q_PROPERTY(QColor warningForeground MEMBER warningForeground CONSTANT)
    Q_PROPERTY(QColor errorBackground MEMBER errorBackground CONSTANT)
    Q_PROPERTY(QColor errorForeground MEMBER errorForeground CONSTANT)
    Q_PROPERTY(QColor badgeBackground MEMBER badgeBackground CONSTANT)
    Q_PROPERTY(QColor badgeForeground MEMBER badgeForeground CONSTANT)
    Q_PROPERTY(QColor badgeInfoBackground MEMBER badgeInfoBackground CONSTANT)
    Q_PROPERTY(QColor badgeInfoForeground MEMBER badgeInfoForeground CONSTANT)
    Q_PROPERTY(QColor badgeSuccessBackground MEMBER badgeSuccessBackground CONSTANT)
    Q_PROPERTY(QColor badgeSuccessForeground MEMBER badgeSuccessForeground CONSTANT)
    Q_PROPERTY(QColor badgeWarningBackground MEMBER badgeWarningBackground CONSTANT)
    Q_PROPERTY(QColor badgeWarningForeground MEMBER badgeWarningForeground CONSTANT)
    Q_PROPERTY(QColor badgeErrorBackground MEMBER badgeErrorBackground CONSTANT)
    Q_PROPERTY(QColor badgeErrorForeground MEMBER badgeErrorForeground CONSTANT)
public:
    QColor notificationBackground;
    QColor notificationForeground;
    QColor successBackground;
    QColor successForeground;
    QColor warningBackground;
    QColor warningForeground;
    QColor errorBackground;
    QColor errorForeground;
    QColor badgeBackground;
    QColor badgeForeground;
    QColor badgeInfoBackground;
    QColor badgeInfoForeground;
    QColor badgeSuccessBackground;
    QColor badgeSuccessForeground;
    QColor badgeWarningBackground;
    QColor badgeWarningForeground;
    QColor badgeErrorBackground;
    QColor badgeErrorForeground;

    struct Backgrounds
    {
        std::optional<MorvaneArgb> successBackground, warningBackground, errorBackground,
            badgeBackground, badgeInfoBackground, badgeSuccessBackground, badgeWarningBackground,
            badgeErrorBackground;
    };

    /// The default light set.
    static MorvaneNotificationColors defaults();
    /// Every background given or the default one; foregrounds white on dark backgrounds, else
    /// the light set's dark foreground of that kind.
    static MorvaneNotificationColors fromBase(std::optional<MorvaneArgb> notificationBackground,
                                              const Backgrounds &others = {});
    /// Channel-wise interpolation towards `other` at `t`.
    [[nodiscard]] MorvaneNotificationColors lerp(const MorvaneNotificationColors &other,
                                                 double t) const;

    friend bool operator==(const MorvaneNotificationColors &,
                           const MorvaneNotificationColors &) = default;
};

/// The workspace's colours of the theme; each optional.
struct MorvaneWorkspaceColors
{
    std::optional<MorvaneArgb> paneHeaderColor;
    std::optional<MorvaneArgb> workspaceBackgroundColor;

    /// Channel-wise interpolation; a missing colour counts as the other one made transparent,
    /// two missing ones stay missing.
    [[nodiscard]] MorvaneWorkspaceColors lerp(const MorvaneWorkspaceColors &other, double t) const;
    friend bool operator==(const MorvaneWorkspaceColors &,
                           const MorvaneWorkspaceColors &) = default;
};

/// Fixed colours every theme carries for the application's own use.
struct MorvaneGameColors
{
    MorvaneArgb blue = 0xFF1E88E5;
    MorvaneArgb red = 0xFFE53935;
    MorvaneArgb green = 0xFF28A745;
    MorvaneArgb grey = 0xFF757575;
    MorvaneArgb amber = 0xFFFFB300;

    [[nodiscard]] MorvaneGameColors lerp(const MorvaneGameColors &other, double t) const;
    friend bool operator==(const MorvaneGameColors &, const MorvaneGameColors &) = default;
};

/// A rounded-corner shape: `radius` on the corners it rounds; square at 0.
struct MorvaneShape
{
    double radius = 0;
    bool topOnly = false;
    friend bool operator==(const MorvaneShape &, const MorvaneShape &) = default;
};

/// The built toolkit theme: always light, with the looks of the framework's components.
struct MorvaneBuiltTheme
{
    bool useMaterial3 = true;
    bool dark = false;
    MorvaneColorScheme colorScheme;
    MorvaneTextTheme textTheme;
    /// The page background (the scheme's surface unless the theme sets one).
    MorvaneArgb scaffoldBackground = 0;
    MorvaneArgb strongTextColor = 0;
    MorvaneArgb softTextColor = 0;
    /// R: the corners of cards, dialogs, fields, buttons, snack bars.
    MorvaneShape shape;
    /// S: the bottom sheets' top corners.
    MorvaneShape sheetShape;
    MorvaneArgb iconColor = 0;

    struct
    {
        MorvaneArgb background = 0, foreground = 0;
    } badge;
    struct
    {
        MorvaneArgb background = 0, foreground = 0;
        int textWeight = 500;
        bool floating = true;
    } snackBar;
    struct
    {
        std::optional<MorvaneArgb> background;
        MorvaneArgb foreground = 0, iconColor = 0, actionsIconColor = 0;
        double elevation = 0, scrolledUnderElevation = 0;
        MorvaneArgb surfaceTint = 0;
        MorvaneTextStyle titleStyle;
    } appBar;
    struct
    {
        MorvaneArgb background = 0, indicator = 0, surfaceTint = 0;
        double elevation = 0;
        MorvaneTextStyle selectedLabel, unselectedLabel;
        MorvaneArgb selectedIcon = 0, unselectedIcon = 0;
    } navigationBar;
    struct
    {
        double elevation = 0;
    } card;
    struct
    {
        MorvaneArgb background = 0, surfaceTint = 0;
    } dialog, bottomSheet;
    struct
    {
        bool outlined = true, filled = false, dense = false, floatingLabelAtStart = true,
             borderInside = true;
        double labelGap = 4, enabledBorderWidth = 1, focusedBorderWidth = 2;
        MorvaneArgb enabledBorderColor = 0, focusedBorderColor = 0;
    } inputDecoration;
    /// The looks of the filter chips, switches and outlined buttons that a theme may set;
    /// each one unset leaves the component's own.
    struct
    {
        std::optional<MorvaneArgb> selectedBackground, selectedLabel, unselectedLabel,
            selectedBorder, unselectedBorder;
        std::optional<double> borderWidth;
        /// The label in the medium label style rather than the large one.
        bool mediumLabel = false;
    } chip;
    struct
    {
        std::optional<MorvaneArgb> thumbOn, thumbOff, trackOn, trackOff, outlineOn, outlineOff;
    } switchLook;
    struct
    {
        std::optional<MorvaneArgb> border;
        std::optional<double> borderWidth;
    } outlinedButton;
    /// Elevated, filled and outlined buttons.
    double buttonPaddingHorizontal = 20;
    double buttonPaddingVertical = 12;

    MorvaneWorkspaceColors workspaceColors;
    MorvaneGameColors gameColors;
    MorvaneNotificationColors notificationColors;
};

/// The optional colours `MorvaneTheme::build` takes, each missing unless given.
struct MorvaneThemeColors
{
    std::optional<MorvaneArgb> barBackgroundColor, scaffoldBackgroundColor, surfaceColor,
        headerForegroundColor, footerForegroundColor, scaffoldForegroundColor, barForegroundColor,
        paneHeaderColor, workspaceBackgroundColor, notificationBackground,
        notificationSuccessBackground, notificationWarningBackground, notificationErrorBackground,
        notificationBadgeColor, badgeInfoColor, badgeSuccessColor, badgeWarningColor,
        badgeErrorColor;
};

namespace MorvaneTheme {
/// The light theme of `primary` as seed, `secondary` (when given) in place of the generated
/// secondary colour, corner radius `borderRadiusValue` and the optional colours.
MorvaneBuiltTheme build(MorvaneArgb primary, std::optional<MorvaneArgb> secondary = std::nullopt,
                        double borderRadiusValue = 12, const MorvaneThemeColors &colors = {});
} // namespace MorvaneTheme

} // namespace morvane
