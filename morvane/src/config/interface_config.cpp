#include "interface_config.h"

namespace morvane {

using namespace morvane_json;

namespace {

MorvaneJson textList(const QStringList &list)
{
    MorvaneJson out = MorvaneJson::array();
    for (const QString &item : list)
        out.push_back(toStd(item));
    return out;
}

// Items are taken as text without testing them; a non-text item keeps its JSON text form.
QStringList readTextList(const MorvaneJson &json, Keys keys, const QStringList &fallback)
{
    const MorvaneJson *list = find(json, keys);
    if (!list || !list->is_array())
        return fallback;
    QStringList out;
    for (const MorvaneJson &item : *list)
        out.append(item.is_string() ? toQString(item.get<std::string>()) : toQString(item.dump()));
    return out;
}

MorvaneAvatarShape readAvatarShape(const MorvaneJson &json, MorvaneAvatarShape fallback)
{
    return avatarShapeFromString(optionalText(json, {"avatarShape", "profileShape"}, std::nullopt),
                                 fallback);
}

} // namespace

QString memberName(MorvaneAvatarShape value)
{
    return value == MorvaneAvatarShape::circular ? QStringLiteral("circular")
                                                 : QStringLiteral("m3");
}

QString memberName(MorvaneSideBarPosition value)
{
    return value == MorvaneSideBarPosition::left ? QStringLiteral("left") : QStringLiteral("right");
}

QString memberName(MorvaneSideBarAlignment value)
{
    switch (value) {
    case MorvaneSideBarAlignment::center:
        return QStringLiteral("center");
    case MorvaneSideBarAlignment::top:
        return QStringLiteral("top");
    case MorvaneSideBarAlignment::bottom:
        return QStringLiteral("bottom");
    case MorvaneSideBarAlignment::spaceBetween:
        return QStringLiteral("spaceBetween");
    }
    return {};
}

MorvaneAvatarShape avatarShapeFromString(const std::optional<QString> &text,
                                         MorvaneAvatarShape fallback)
{
    if (!text)
        return fallback;
    const QString name = text->trimmed().toLower();
    if (name == QStringLiteral("circular") || name == QStringLiteral("circle"))
        return MorvaneAvatarShape::circular;
    if (name == QStringLiteral("m3") || name == QStringLiteral("squircle") ||
        name == QStringLiteral("rounded"))
        return MorvaneAvatarShape::m3;
    return fallback;
}

// ---- theme

MorvaneThemeConfig MorvaneThemeConfig::fromJson(const MorvaneJson &json,
                                                const MorvaneThemeConfig &fallback)
{
    MorvaneThemeConfig out;
    out.defaultBrightness = text(json, {"defaultBrightness"}, fallback.defaultBrightness);
    out.defaultThemeId = text(json, {"defaultThemeId", "defaultTheme"}, fallback.defaultThemeId);
    out.allowCustomThemes =
        truth(json, {"allowThemeCreation", "allowCustomThemes"}, fallback.allowCustomThemes);
    out.enableRemoteSync = truth(json, {"enableRemoteSync"}, fallback.enableRemoteSync);
    out.availableFonts =
        readTextList(json, {"availableFonts", "availableFontFamilies"}, fallback.availableFonts);

    std::string key;
    out.radiusPresets = fallback.radiusPresets;
    if (const MorvaneJson *list = find(json, {"radiusPresets", "availableRadiusPresets"}, &key);
        list && list->is_array()) {
        out.radiusPresets.clear();
        for (size_t i = 0; i < list->size(); ++i) {
            const MorvaneJson &item = (*list)[i];
            if (!item.is_number())
                typeError(key + "[" + std::to_string(i) + "]", "a number", item);
            out.radiusPresets.append(item.get<double>());
        }
    }

    out.themes = fallback.themes;
    if (const MorvaneJson *list = find(json, {"themes"}); list && list->is_array()) {
        out.themes.clear();
        for (size_t i = 0; i < list->size(); ++i) {
            const MorvaneJson &item = (*list)[i];
            if (!item.is_object())
                continue;
            out.themes.push_back(within("themes[" + std::to_string(i) + "]",
                                        [&] { return MorvaneThemeDefinition::fromJson(item); }));
        }
    }
    return out;
}

MorvaneJson MorvaneThemeConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["defaultBrightness"] = toStd(defaultBrightness);
    out["defaultThemeId"] = toStd(defaultThemeId);
    out["availableFonts"] = textList(availableFonts);
    MorvaneJson radii = MorvaneJson::array();
    for (double radius : radiusPresets)
        radii.push_back(radius);
    out["radiusPresets"] = std::move(radii);
    out["allowCustomThemes"] = allowCustomThemes;
    out["enableRemoteSync"] = enableRemoteSync;
    if (!themes.empty()) {
        MorvaneJson list = MorvaneJson::array();
        for (const MorvaneThemeDefinition &theme : themes)
            list.push_back(theme.toJson());
        out["themes"] = std::move(list);
    }
    return out;
}

// ---- header

MorvaneHeaderConfig MorvaneHeaderConfig::fromJson(const MorvaneJson &json,
                                                  const MorvaneHeaderConfig &fallback)
{
    MorvaneHeaderConfig out;
    out.showIcon = truth(json, {"showIcon", "icon"}, fallback.showIcon);
    out.showAppName = truth(json, {"showAppName", "appName"}, fallback.showAppName);
    out.showBrand = truth(json, {"showBrand", "brand"}, fallback.showBrand);
    out.brandAsset = text(json, {"brandAsset"}, fallback.brandAsset);
    out.showProfile = truth(json, {"showProfile", "profile"}, fallback.showProfile);
    out.defaultHeight = number(json, {"defaultHeight"}, fallback.defaultHeight);
    out.maxVisibleActions =
        optionalInteger(json, {"maxVisibleActions", "maxVisibleIcons", "maxVisibleActionIcons"},
                        fallback.maxVisibleActions);
    out.dividerThickness = optionalNumber(json, {"dividerThickness"}, fallback.dividerThickness);
    out.dividerColor = optionalText(json, {"dividerColor"}, fallback.dividerColor);
    out.foregroundColor =
        optionalText(json, {"foregroundColor", "barForegroundColor"}, fallback.foregroundColor);
    out.avatarShape = readAvatarShape(json, fallback.avatarShape);
    out.useMoreVertOnTouch =
        truth(json, {"useMoreVertOnTouch", "useMoreVertOnMobile", "useVerticalDotsOnTouch"},
              fallback.useMoreVertOnTouch);
    out.hideMenuButtonOnLargeDesktop =
        truth(json, {"hideMenuButtonOnLargeDesktop", "alwaysShowDrawerOnLargeDesktop"},
              fallback.hideMenuButtonOnLargeDesktop);
    return out;
}

MorvaneJson MorvaneHeaderConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["showIcon"] = showIcon;
    out["showAppName"] = showAppName;
    out["showBrand"] = showBrand;
    out["showProfile"] = showProfile;
    out["brandAsset"] = toStd(brandAsset);
    out["defaultHeight"] = defaultHeight;
    out["avatarShape"] = toStd(memberName(avatarShape));
    if (maxVisibleActions)
        out["maxVisibleActions"] = *maxVisibleActions;
    if (dividerThickness)
        out["dividerThickness"] = *dividerThickness;
    if (dividerColor)
        out["dividerColor"] = toStd(*dividerColor);
    if (foregroundColor)
        out["foregroundColor"] = toStd(*foregroundColor);
    if (useMoreVertOnTouch)
        out["useMoreVertOnTouch"] = true;
    if (hideMenuButtonOnLargeDesktop)
        out["hideMenuButtonOnLargeDesktop"] = true;
    return out;
}

// ---- footer

MorvaneFooterConfig MorvaneFooterConfig::fromJson(const MorvaneJson &json,
                                                  const MorvaneFooterConfig &fallback)
{
    MorvaneFooterConfig out;
    out.defaultHeight = number(json, {"defaultHeight"}, fallback.defaultHeight);
    out.centerItems = truth(json, {"centerItems"}, fallback.centerItems);
    out.maxVisibleItems = optionalInteger(json, {"maxVisibleItems"}, fallback.maxVisibleItems);
    out.dividerThickness = optionalNumber(json, {"dividerThickness"}, fallback.dividerThickness);
    out.dividerColor = optionalText(json, {"dividerColor"}, fallback.dividerColor);
    out.foregroundColor =
        optionalText(json, {"foregroundColor", "barForegroundColor"}, fallback.foregroundColor);
    return out;
}

MorvaneJson MorvaneFooterConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["defaultHeight"] = defaultHeight;
    out["centerItems"] = centerItems;
    if (maxVisibleItems)
        out["maxVisibleItems"] = *maxVisibleItems;
    if (dividerThickness)
        out["dividerThickness"] = *dividerThickness;
    if (dividerColor)
        out["dividerColor"] = toStd(*dividerColor);
    if (foregroundColor)
        out["foregroundColor"] = toStd(*foregroundColor);
    return out;
}

// ---- side action bar

MorvaneSideActionBarCollapsibleConfig MorvaneSideActionBarCollapsibleConfig::fromJson(
    const MorvaneJson &json, const MorvaneSideActionBarCollapsibleConfig &fallback)
{
    MorvaneSideActionBarCollapsibleConfig out;
    out.handleHeight = number(json, {"handleHeight"}, fallback.handleHeight);
    out.handleOpacity = number(json, {"handleOpacity"}, fallback.handleOpacity);
    out.bottomOffsetPercentage =
        number(json, {"bottomOffsetPercentage"}, fallback.bottomOffsetPercentage);
    out.position = fallback.position;
    // Null here means "follow the bar's own side", unlike everywhere else.
    if (auto it = json.find("position"); it != json.end()) {
        if (it->is_null()) {
            out.position.reset();
        } else if (auto name = lowerText(*it)) {
            if (name->empty() || *name == "auto")
                out.position.reset();
            else if (*name == "left")
                out.position = MorvaneSideBarPosition::left;
            else if (*name == "right")
                out.position = MorvaneSideBarPosition::right;
        }
    }
    return out;
}

MorvaneJson MorvaneSideActionBarCollapsibleConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["handleHeight"] = handleHeight;
    out["handleOpacity"] = handleOpacity;
    out["bottomOffsetPercentage"] = bottomOffsetPercentage;
    if (position)
        out["position"] = toStd(memberName(*position));
    return out;
}

MorvaneSideActionBarConfig
MorvaneSideActionBarConfig::fromJson(const MorvaneJson &json,
                                     const MorvaneSideActionBarConfig &fallback)
{
    MorvaneSideActionBarConfig out;
    out.defaultPosition = fallback.defaultPosition;
    if (const MorvaneJson *value = find(json, {"defaultPosition"})) {
        if (auto name = lowerText(*value)) {
            if (*name == "left")
                out.defaultPosition = MorvaneSideBarPosition::left;
            else if (*name == "right")
                out.defaultPosition = MorvaneSideBarPosition::right;
        }
    }

    out.defaultAlignment = fallback.defaultAlignment;
    const MorvaneJson *primary = find(json, {"defaultAlignment"});
    const MorvaneJson *alias = find(json, {"alignment"});
    const bool anyText = (primary && primary->is_string()) || (alias && alias->is_string());
    if (anyText) {
        const MorvaneJson &value = primary ? *primary : *alias;
        if (!value.is_string())
            typeError("defaultAlignment", "a text", value);
        const std::string name = *lowerText(value);
        if (name == "spacebetween" || name == "space_between")
            out.defaultAlignment = MorvaneSideBarAlignment::spaceBetween;
        else if (name == "center")
            out.defaultAlignment = MorvaneSideBarAlignment::center;
        else if (name == "bottom")
            out.defaultAlignment = MorvaneSideBarAlignment::bottom;
        else if (name == "top")
            out.defaultAlignment = MorvaneSideBarAlignment::top;
    }

    out.defaultWidth = number(json, {"defaultWidth"}, fallback.defaultWidth);
    out.isCompact = truth(json, {"isCompact"}, fallback.isCompact);
    out.preferDocked = truth(json, {"preferDocked"}, fallback.preferDocked);
    out.showBorder = truth(json, {"showBorder"}, fallback.showBorder);
    const MorvaneJson *collapsible = object(json, {"collapsible"});
    out.collapsible = within("collapsible", [&] {
        return MorvaneSideActionBarCollapsibleConfig::fromJson(objectOrEmpty(collapsible),
                                                               fallback.collapsible);
    });
    return out;
}

MorvaneJson MorvaneSideActionBarConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["defaultPosition"] = toStd(memberName(defaultPosition));
    out["defaultAlignment"] = toStd(memberName(defaultAlignment));
    out["defaultWidth"] = defaultWidth;
    out["isCompact"] = isCompact;
    out["preferDocked"] = preferDocked;
    out["showBorder"] = showBorder;
    out["collapsible"] = collapsible.toJson();
    return out;
}

// ---- workspace

MorvaneWorkspaceConfig MorvaneWorkspaceConfig::fromJson(const MorvaneJson &json,
                                                        const MorvaneWorkspaceConfig &fallback)
{
    MorvaneWorkspaceConfig out;
    out.allowPinning = truth(json, {"allowPinning"}, fallback.allowPinning);
    out.resizeHandleWidth = number(json, {"resizeHandleWidth"}, fallback.resizeHandleWidth);
    out.minPaneWidth = number(json, {"minPaneWidth"}, fallback.minPaneWidth);
    out.defaultSplitRatio = number(json, {"defaultSplitRatio"}, fallback.defaultSplitRatio);
    out.paneGap = number(json, {"paneGap"}, fallback.paneGap);
    out.backgroundColor = fallback.backgroundColor;
    if (const MorvaneJson *value =
            find(json, {"backgroundColor", "workspaceBackground", "workspaceBackgroundColor"}))
        out.backgroundColor =
            value->is_string() ? toQString(value->get<std::string>()) : toQString(value->dump());
    out.headerHeight =
        optionalNumber(json, {"headerHeight", "paneHeaderHeight"}, fallback.headerHeight);
    return out;
}

MorvaneJson MorvaneWorkspaceConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["allowPinning"] = allowPinning;
    out["resizeHandleWidth"] = resizeHandleWidth;
    out["minPaneWidth"] = minPaneWidth;
    out["defaultSplitRatio"] = defaultSplitRatio;
    out["paneGap"] = paneGap;
    if (backgroundColor)
        out["backgroundColor"] = toStd(*backgroundColor);
    if (headerHeight)
        out["headerHeight"] = *headerHeight;
    return out;
}

// ---- side sheet, splash, notifications

MorvaneSideSheetConfig MorvaneSideSheetConfig::fromJson(const MorvaneJson &json,
                                                        const MorvaneSideSheetConfig &fallback)
{
    MorvaneSideSheetConfig out;
    out.defaultWidthRatio = number(json, {"defaultWidthRatio"}, fallback.defaultWidthRatio);
    out.barrierOpacity = number(json, {"barrierOpacity"}, fallback.barrierOpacity);
    out.showDragHandle = truth(json, {"showDragHandle"}, fallback.showDragHandle);
    return out;
}

MorvaneJson MorvaneSideSheetConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["defaultWidthRatio"] = defaultWidthRatio;
    out["barrierOpacity"] = barrierOpacity;
    out["showDragHandle"] = showDragHandle;
    return out;
}

MorvaneSplashScreenConfig
MorvaneSplashScreenConfig::fromJson(const MorvaneJson &json,
                                    const MorvaneSplashScreenConfig &fallback)
{
    MorvaneSplashScreenConfig out;
    out.showProgressBar = truth(json, {"showProgressBar"}, fallback.showProgressBar);
    out.showVersion = truth(json, {"showVersion"}, fallback.showVersion);
    out.fadeDurationMs = integer(json, {"fadeDurationMs"}, fallback.fadeDurationMs);
    return out;
}

MorvaneJson MorvaneSplashScreenConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["showProgressBar"] = showProgressBar;
    out["showVersion"] = showVersion;
    out["fadeDurationMs"] = fadeDurationMs;
    return out;
}

MorvaneNotificationsConfig
MorvaneNotificationsConfig::fromJson(const MorvaneJson &json,
                                     const MorvaneNotificationsConfig &fallback)
{
    MorvaneNotificationsConfig out;
    out.defaultDurationMs = integer(json, {"defaultDurationMs"}, fallback.defaultDurationMs);
    out.position = text(json, {"position"}, fallback.position);
    return out;
}

MorvaneJson MorvaneNotificationsConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["defaultDurationMs"] = defaultDurationMs;
    out["position"] = toStd(position);
    return out;
}

// ---- profile screen

QStringList MorvaneProfileConfig::defaultEmojis()
{
    return QString::fromUtf8("👤 🎮 🃏 🎾 🏆 🎲 🎯 🔥 ⭐ 🚀 ⚽ 🏀 🕶️ ⚡ 👑 🐱 🐶 🦊 🦁 "
                             "🐼 "
                             "🤖")
        .split(QLatin1Char(' '));
}

QStringList MorvaneProfileConfig::defaultPhotos()
{
    QStringList photos;
    for (int i = 1; i <= 6; ++i)
        photos.append(QStringLiteral("https://i.pravatar.cc/300?img=%1").arg(i * 5));
    return photos;
}

MorvaneProfileConfig MorvaneProfileConfig::fromJson(const MorvaneJson &json,
                                                    const MorvaneProfileConfig &fallback)
{
    MorvaneProfileConfig out;
    out.avatarShape = readAvatarShape(json, fallback.avatarShape);
    out.allowCreateProfile = truth(json, {"allowCreateProfile"}, fallback.allowCreateProfile);
    out.allowEditName = truth(json, {"allowEditName"}, fallback.allowEditName);
    out.allowAvatarChange = truth(json, {"allowAvatarChange"}, fallback.allowAvatarChange);
    out.allowPhotoSelection = truth(json, {"allowPhotoSelection"}, fallback.allowPhotoSelection);
    out.allowCameraCapture = truth(json, {"allowCameraCapture"}, fallback.allowCameraCapture);
    out.allowGalleryPicker = truth(json, {"allowGalleryPicker"}, fallback.allowGalleryPicker);
    out.showThemeSelector = truth(json, {"showThemeSelector"}, fallback.showThemeSelector);
    out.showLanguageSelector = truth(json, {"showLanguageSelector"}, fallback.showLanguageSelector);
    out.showOrientationSelector =
        truth(json, {"showOrientationSelector"}, fallback.showOrientationSelector);
    out.showDeviceProfileSelector =
        truth(json, {"showDeviceProfileSelector"}, fallback.showDeviceProfileSelector);
    out.allowSignOut = truth(json, {"allowSignOut"}, fallback.allowSignOut);
    out.allowUserModes = truth(json, {"allowUserModes"}, fallback.allowUserModes);
    out.allowFreeUser = truth(json, {"allowFreeUser"}, fallback.allowFreeUser);
    out.defaultAvatarEmojis =
        readTextList(json, {"defaultAvatarEmojis"}, fallback.defaultAvatarEmojis);
    out.defaultAvatarPhotos =
        readTextList(json, {"defaultAvatarPhotos"}, fallback.defaultAvatarPhotos);
    return out;
}

MorvaneJson MorvaneProfileConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["avatarShape"] = toStd(memberName(avatarShape));
    out["allowCreateProfile"] = allowCreateProfile;
    out["allowEditName"] = allowEditName;
    out["allowAvatarChange"] = allowAvatarChange;
    out["allowPhotoSelection"] = allowPhotoSelection;
    out["allowCameraCapture"] = allowCameraCapture;
    out["allowGalleryPicker"] = allowGalleryPicker;
    out["showThemeSelector"] = showThemeSelector;
    out["showLanguageSelector"] = showLanguageSelector;
    out["showOrientationSelector"] = showOrientationSelector;
    out["showDeviceProfileSelector"] = showDeviceProfileSelector;
    out["allowSignOut"] = allowSignOut;
    out["allowUserModes"] = allowUserModes;
    out["allowFreeUser"] = allowFreeUser;
    out["defaultAvatarEmojis"] = textList(defaultAvatarEmojis);
    out["defaultAvatarPhotos"] = textList(defaultAvatarPhotos);
    return out;
}

// ---- ui

MorvaneUiConfig MorvaneUiConfig::fromJson(const MorvaneJson &json, const MorvaneUiConfig &fallback)
{
    // A present section that is not an object fails even when its alias holds one.
    auto section = [&](Keys keys, const char *name, auto parse) {
        std::string key = name;
        const MorvaneJson *value = object(json, keys, &key);
        return within(key, [&] { return parse(objectOrEmpty(value)); });
    };
    MorvaneUiConfig out;
    out.theme = section({"theme"}, "theme", [&](const MorvaneJson &j) {
        return MorvaneThemeConfig::fromJson(j, fallback.theme);
    });
    out.headerBar = section({"headerBar", "header"}, "headerBar", [&](const MorvaneJson &j) {
        return MorvaneHeaderConfig::fromJson(j, fallback.headerBar);
    });
    out.footerBar = section({"footerBar", "footer"}, "footerBar", [&](const MorvaneJson &j) {
        return MorvaneFooterConfig::fromJson(j, fallback.footerBar);
    });
    out.sideActionBar =
        section({"sideActionBar", "sideBar"}, "sideActionBar", [&](const MorvaneJson &j) {
            return MorvaneSideActionBarConfig::fromJson(j, fallback.sideActionBar);
        });
    out.workspace = section({"workspace"}, "workspace", [&](const MorvaneJson &j) {
        return MorvaneWorkspaceConfig::fromJson(j, fallback.workspace);
    });
    out.sideSheet = section({"sideSheet", "sideScreen"}, "sideSheet", [&](const MorvaneJson &j) {
        return MorvaneSideSheetConfig::fromJson(j, fallback.sideSheet);
    });
    out.splashScreen = section({"splashScreen"}, "splashScreen", [&](const MorvaneJson &j) {
        return MorvaneSplashScreenConfig::fromJson(j, fallback.splashScreen);
    });
    out.profileScreen =
        section({"profileScreen", "profile"}, "profileScreen", [&](const MorvaneJson &j) {
            return MorvaneProfileConfig::fromJson(j, fallback.profileScreen);
        });
    out.notifications = section({"notifications"}, "notifications", [&](const MorvaneJson &j) {
        return MorvaneNotificationsConfig::fromJson(j, fallback.notifications);
    });
    return out;
}

MorvaneJson MorvaneUiConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["theme"] = theme.toJson();
    out["headerBar"] = headerBar.toJson();
    out["footerBar"] = footerBar.toJson();
    out["sideActionBar"] = sideActionBar.toJson();
    out["workspace"] = workspace.toJson();
    out["sideSheet"] = sideSheet.toJson();
    out["splashScreen"] = splashScreen.toJson();
    out["profileScreen"] = profileScreen.toJson();
    out["notifications"] = notifications.toJson();
    return out;
}

} // namespace morvane
