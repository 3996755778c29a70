/*
 * Reads a colour theme from JSON and writes it back, keeping colours as text. One table pairs each
 * optional colour with the key it is written under and the keys it may be read from; fromJson and
 * toJson both walk it by index, and the index is the OptionalColor value. Reading accepts several
 * spellings and puts whatever value it finds through colorText, while writing uses the field name.
 */
#include "theme_definition.h"

#include <vector>

namespace morvane {

using namespace morvane_json;

namespace {

// The first key that holds a value wins, so the order of `keys` is their priority.
struct ColorKeys
{
    const char *field;
    std::vector<std::string_view> keys;
};

// Rows must stay in the order of OptionalColor: the row number is the only link between them, and
// swapping two rows would store colours under the wrong member. Each `field` must also be among
// its own `keys`, or a written theme would not read back.
const std::array<ColorKeys, MorvaneThemeDefinition::optionalColorCount> &colorKeys()
{
    static const std::array<ColorKeys, MorvaneThemeDefinition::optionalColorCount> table = {{
        {"notificationBackground", {"notificationBackground", "notificationBg"}},
        {"notificationSuccessBackground", {"notificationSuccessBackground", "notificationSuccess"}},
        {"notificationWarningBackground", {"notificationWarningBackground", "notificationWarning"}},
        {"notificationErrorBackground", {"notificationErrorBackground", "notificationError"}},
        {"notificationBadgeColor", {"badgeColor", "notificationBadgeColor", "notificationBadge"}},
        {"badgeInfoColor", {"badgeInfoColor", "badgeInfo"}},
        {"badgeSuccessColor", {"badgeSuccessColor", "badgeSuccess"}},
        {"badgeWarningColor", {"badgeWarningColor", "badgeWarning"}},
        {"badgeErrorColor", {"badgeErrorColor", "badgeError"}},
        {"barBackgroundColor", {"barBackgroundColor", "barBackground", "headerBackgroundColor"}},
        {"scaffoldBackgroundColor", {"scaffoldBackgroundColor", "scaffoldBackground"}},
        {"surfaceColor", {"surfaceColor", "surface"}},
        {"headerForegroundColor", {"headerForegroundColor", "headerForeground"}},
        {"footerForegroundColor", {"footerForegroundColor", "footerForeground"}},
        {"scaffoldForegroundColor", {"scaffoldForegroundColor", "scaffoldForeground"}},
        {"barForegroundColor", {"barForegroundColor", "barForeground"}},
        {"paneHeaderColor",
         {"paneHeaderColor", "paneHeaderBackgroundColor", "paneHeaderBackground"}},
        {"workspaceBackgroundColor",
         {"workspaceBackgroundColor", "workspaceBackground", "workspaceColor"}},
    }};
    return table;
}

QString colorText(const MorvaneJson &value)
{
    if (value.is_string())
        return toQString(value.get<std::string>());
    // Checked before the signed case because is_number_integer is also true for unsigned values.
    // 4280854341 becomes "#FF28A745" and 2664261 becomes "#0028A745"; a number needing more than
    // eight digits is not cut.
    if (value.is_number_unsigned())
        return QStringLiteral("#") + QString::number(value.get<std::uint64_t>(), 16)
                                         .toUpper()
                                         .rightJustified(8, QLatin1Char('0'));
    // The sign goes before the padded digits: -255 becomes "#-000000FF".
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        const QString digits = QString::number(v < 0 ? -v : v, 16).toUpper();
        return QStringLiteral("#") + (v < 0 ? QStringLiteral("-") : QString()) +
               digits.rightJustified(8, QLatin1Char('0'));
    }
    // Fractions, booleans, arrays and objects become their JSON text, so true gives "true".
    return toQString(value.dump());
}

std::optional<QString> optionalColor(const MorvaneJson &json, Keys keys)
{
    const MorvaneJson *value = find(json, keys);
    return value ? std::optional<QString>(colorText(*value)) : std::nullopt;
}

// A null counts as missing and the search goes on: {"badgeColor": null, "notificationBadge":
// "#FF0000"} yields "#FF0000". An empty string does count as a value.
std::optional<QString> optionalColor(const MorvaneJson &json,
                                     const std::vector<std::string_view> &keys)
{
    for (std::string_view key : keys) {
        auto it = json.find(std::string(key));
        if (it != json.end() && !it->is_null())
            return colorText(*it);
    }
    return std::nullopt;
}

} // namespace

const char *MorvaneThemeDefinition::optionalColorName(OptionalColor color)
{
    // at() throws std::out_of_range for optionalColorCount, which has no row.
    return colorKeys().at(color).field;
}

MorvaneThemeDefinition MorvaneThemeDefinition::fromJson(const MorvaneJson &json)
{
    MorvaneThemeDefinition out;
    out.id = text(json, {"id"}, QStringLiteral("custom"));
    // Needs the id read just before, as a theme without a name is called by its id.
    out.name = text(json, {"name"}, out.id);
    out.description = optionalText(json, {"description"}, std::nullopt);
    out.primaryColor =
        optionalColor(json, {"primaryColor", "primary"}).value_or(QStringLiteral("#28A745"));
    out.secondaryColor = optionalColor(json, {"secondaryColor", "secondary"});
    out.darkPrimaryColor = optionalColor(json, {"darkPrimaryColor", "darkPrimary"});
    out.darkSecondaryColor = optionalColor(json, {"darkSecondaryColor", "darkSecondary"});
    out.fontFamily = text(json, {"fontFamily"}, QStringLiteral("Inter"));
    out.borderRadiusValue = number(json, {"borderRadiusValue"}, 12.0);
    out.isCustom = truth(json, {"isCustom"}, false);
    out.iconPack = text(json, {"iconPack"}, QStringLiteral("materialRounded"));
    for (int i = 0; i < optionalColorCount; ++i)
        out.optionalColors[i] = optionalColor(json, colorKeys()[i].keys);
    return out;
}

MorvaneJson MorvaneThemeDefinition::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["id"] = toStd(id);
    out["name"] = toStd(name);
    if (description)
        out["description"] = toStd(*description);
    out["primaryColor"] = toStd(primaryColor);
    if (secondaryColor)
        out["secondaryColor"] = toStd(*secondaryColor);
    if (darkPrimaryColor)
        out["darkPrimaryColor"] = toStd(*darkPrimaryColor);
    if (darkSecondaryColor)
        out["darkSecondaryColor"] = toStd(*darkSecondaryColor);
    out["fontFamily"] = toStd(fontFamily);
    out["borderRadiusValue"] = borderRadiusValue;
    // isCustom and iconPack are written only when they differ from the defaults fromJson fills in,
    // so those defaults must match the values tested here.
    if (isCustom)
        out["isCustom"] = true;
    if (iconPack != QStringLiteral("materialRounded"))
        out["iconPack"] = toStd(iconPack);
    for (int i = 0; i < optionalColorCount; ++i) {
        if (!optionalColors[i])
            continue;
        out[colorKeys()[i].field] = toStd(*optionalColors[i]);
        // fromJson tries badgeColor before notificationBadgeColor, so both keys carry the same
        // text.
        if (i == notificationBadgeColor)
            out["badgeColor"] = toStd(*optionalColors[i]);
    }
    return out;
}

} // namespace morvane
