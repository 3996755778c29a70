#pragma once

#include "config_json.h"

#include <QString>

#include <array>
#include <optional>

namespace morvane {

/// One colour theme as the configuration writes it (`ui.theme.themes` items); colours are
/// still texts here.
struct MorvaneThemeDefinition
{
    /// The eighteen optional theme colours, in their fixed order.
    enum OptionalColor {
        notificationBackground,
        notificationSuccessBackground,
        notificationWarningBackground,
        notificationErrorBackground,
        notificationBadgeColor,
        badgeInfoColor,
        badgeSuccessColor,
        badgeWarningColor,
        badgeErrorColor,
        barBackgroundColor,
        scaffoldBackgroundColor,
        surfaceColor,
        headerForegroundColor,
        footerForegroundColor,
        scaffoldForegroundColor,
        barForegroundColor,
        paneHeaderColor,
        workspaceBackgroundColor,
        optionalColorCount
    };

    QString id = QStringLiteral("custom");
    QString name = QStringLiteral("custom");
    std::optional<QString> description;
    QString primaryColor = QStringLiteral("#28A745");
    std::optional<QString> secondaryColor;
    std::optional<QString> darkPrimaryColor;
    std::optional<QString> darkSecondaryColor;
    QString fontFamily = QStringLiteral("Inter");
    double borderRadiusValue = 12.0;
    bool isCustom = false;
    QString iconPack = QStringLiteral("materialRounded");
    std::array<std::optional<QString>, optionalColorCount> optionalColors;

    /// The field name of an optional colour, which is also the key `toJson` writes.
    static const char *optionalColorName(OptionalColor color);

    /// Reads a definition; colour values of any JSON type become text (an integer as "#" and
    /// eight upper-case hex digits). Other fields of the wrong type are type errors.
    static MorvaneThemeDefinition fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneThemeDefinition &,
                           const MorvaneThemeDefinition &) = default;
};

} // namespace morvane
