#include "app_config.h"

namespace morvane {

using namespace morvane_json;

namespace {

MorvaneJson optionalJson(const std::optional<QString> &value)
{
    return value ? MorvaneJson(toStd(*value)) : MorvaneJson(nullptr);
}

} // namespace

QString memberName(MorvaneOrientationMode value)
{
    switch (value) {
    case MorvaneOrientationMode::automatic:
        return QStringLiteral("auto");
    case MorvaneOrientationMode::portrait:
        return QStringLiteral("portrait");
    case MorvaneOrientationMode::landscape:
        return QStringLiteral("landscape");
    }
    return {};
}

QString memberName(MorvaneDeviceProfileMode value)
{
    return value == MorvaneDeviceProfileMode::manual ? QStringLiteral("manual")
                                                     : QStringLiteral("auto");
}

// ---- Branding

QString MorvaneAppBranding::resolveLogoAsset(MorvaneBrightness brightness) const
{
    if (brightness == MorvaneBrightness::dark && !logoAssetDark.isEmpty())
        return logoAssetDark;
    if (brightness == MorvaneBrightness::light && !logoAssetLight.isEmpty())
        return logoAssetLight;
    return logoAsset;
}

MorvaneAppBranding MorvaneAppBranding::fromJson(const MorvaneJson &json,
                                                const MorvaneAppBranding &fallback)
{
    MorvaneAppBranding out;
    out.logoAsset = text(json, {"logoAsset"}, fallback.logoAsset);
    out.logoAssetLight = text(json, {"logoAssetLight", "logoLight"}, fallback.logoAssetLight);
    out.logoAssetDark = text(json, {"logoAssetDark", "logoDark"}, fallback.logoAssetDark);
    out.brandAsset = text(json, {"brandAsset"}, fallback.brandAsset);
    out.brandAssetLight =
        optionalText(json, {"brandAssetLight", "brandLight"}, fallback.brandAssetLight);
    out.brandAssetDark =
        optionalText(json, {"brandAssetDark", "brandDark"}, fallback.brandAssetDark);
    out.tagline = optionalText(json, {"tagline"}, fallback.tagline);
    out.versionText = optionalText(json, {"versionText"}, fallback.versionText);
    out.footerText = optionalText(json, {"footerText"}, fallback.footerText);
    return out;
}

MorvaneJson MorvaneAppBranding::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["logoAsset"] = toStd(logoAsset);
    out["logoAssetLight"] = toStd(logoAssetLight);
    out["logoAssetDark"] = toStd(logoAssetDark);
    out["brandAsset"] = toStd(brandAsset);
    if (brandAssetLight)
        out["brandAssetLight"] = toStd(*brandAssetLight);
    if (brandAssetDark)
        out["brandAssetDark"] = toStd(*brandAssetDark);
    out["tagline"] = optionalJson(tagline);
    out["versionText"] = optionalJson(versionText);
    out["footerText"] = optionalJson(footerText);
    return out;
}

// ---- App

MorvaneAppConfig MorvaneAppConfig::fromJson(const MorvaneJson &json,
                                            const MorvaneAppConfig &fallback)
{
    MorvaneAppConfig out;
    out.id = text(json, {"id", "appId"}, fallback.id);
    out.name = text(json, {"name", "appName"}, fallback.name);
    out.tagline = optionalText(json, {"tagline"}, fallback.tagline);
    out.version = text(json, {"version", "versionText"}, fallback.version);
    out.buildNumber = integer(json, {"buildNumber", "build"}, fallback.buildNumber);
    out.environment = text(json, {"environment", "env"}, fallback.environment);
    out.footerText = optionalText(json, {"footerText"}, fallback.footerText);
    const MorvaneJson *branding = object(json, {"branding"});
    out.branding = within("branding", [&] {
        return MorvaneAppBranding::fromJson(objectOrEmpty(branding), fallback.branding);
    });
    out.morvaneVersion =
        text(json, {"morvaneVersion", "frameworkVersion"}, fallback.morvaneVersion);
    return out;
}

MorvaneJson MorvaneAppConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    if (!id.isEmpty())
        out["id"] = toStd(id);
    out["name"] = toStd(name);
    if (tagline)
        out["tagline"] = toStd(*tagline);
    out["version"] = toStd(version);
    out["buildNumber"] = buildNumber;
    out["environment"] = toStd(environment);
    out["footerText"] = optionalJson(footerText);
    out["morvaneVersion"] = toStd(morvaneVersion);
    out["branding"] = branding.toJson();
    return out;
}

// ---- Presets

MorvanePresetDefinition MorvanePresetDefinition::fromJson(const MorvaneJson &json)
{
    MorvanePresetDefinition out;
    out.description = text(json, {"description"}, QString());
    const MorvaneJson *overrides = find(json, {"overrides"});
    out.overrides = objectOrEmpty(overrides);
    return out;
}

MorvaneJson MorvanePresetDefinition::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["description"] = toStd(description);
    out["overrides"] = overrides;
    return out;
}

// ---- i18n

MorvaneI18nConfig MorvaneI18nConfig::fromJson(const MorvaneJson &json,
                                              const MorvaneI18nConfig &fallback)
{
    MorvaneI18nConfig out;
    out.defaultLocale = fallback.defaultLocale;
    if (const MorvaneJson *locale = find(json, {"defaultLocale"})) {
        if (!locale->is_string())
            typeError("defaultLocale", "a text", *locale);
        const QString code = toQString(locale->get<std::string>());
        if (code.isEmpty() || code.compare(QStringLiteral("system"), Qt::CaseInsensitive) == 0)
            out.defaultLocale.reset();
        else
            out.defaultLocale = code;
    }
    out.supportedLocales = fallback.supportedLocales;
    if (const MorvaneJson *list = find(json, {"supportedLocales"});
        list && list->is_array() && !list->empty()) {
        QStringList codes;
        for (size_t i = 0; i < list->size(); ++i) {
            const MorvaneJson &item = (*list)[i];
            if (!item.is_string())
                typeError("supportedLocales[" + std::to_string(i) + "]", "a text", item);
            codes.append(toQString(item.get<std::string>()));
        }
        out.supportedLocales = codes;
    }
    out.translationsPath = text(json, {"translationsPath"}, fallback.translationsPath);
    return out;
}

MorvaneJson MorvaneI18nConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["defaultLocale"] = defaultLocale ? toStd(*defaultLocale) : std::string("system");
    MorvaneJson locales = MorvaneJson::array();
    for (const QString &code : supportedLocales)
        locales.push_back(toStd(code));
    out["supportedLocales"] = std::move(locales);
    out["translationsPath"] = toStd(translationsPath);
    return out;
}

// ---- auth, connectivity, debug

MorvaneAuthConfig MorvaneAuthConfig::fromJson(const MorvaneJson &json,
                                              const MorvaneAuthConfig &fallback)
{
    MorvaneAuthConfig out;
    out.allowGuest = truth(json, {"allowGuest"}, fallback.allowGuest);
    out.enableEmailAuth = truth(json, {"enableEmailAuth"}, fallback.enableEmailAuth);
    out.enableGoogleAuth = truth(json, {"enableGoogleAuth"}, fallback.enableGoogleAuth);
    out.autoMigrateGuestData = truth(json, {"autoMigrateGuestData"}, fallback.autoMigrateGuestData);
    return out;
}

MorvaneJson MorvaneAuthConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["allowGuest"] = allowGuest;
    out["enableEmailAuth"] = enableEmailAuth;
    out["enableGoogleAuth"] = enableGoogleAuth;
    out["autoMigrateGuestData"] = autoMigrateGuestData;
    return out;
}

MorvaneConnectivityConfig
MorvaneConnectivityConfig::fromJson(const MorvaneJson &json,
                                    const MorvaneConnectivityConfig &fallback)
{
    MorvaneConnectivityConfig out;
    out.enableBluetoothP2P = truth(json, {"enableBluetoothP2P"}, fallback.enableBluetoothP2P);
    out.enableRealtimeBroadcast =
        truth(json, {"enableRealtimeBroadcast"}, fallback.enableRealtimeBroadcast);
    return out;
}

MorvaneJson MorvaneConnectivityConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["enableBluetoothP2P"] = enableBluetoothP2P;
    out["enableRealtimeBroadcast"] = enableRealtimeBroadcast;
    return out;
}

MorvaneDebugConfig MorvaneDebugConfig::fromJson(const MorvaneJson &json,
                                                const MorvaneDebugConfig &fallback)
{
    MorvaneDebugConfig out;
    out.showDebugBanner = truth(json, {"showDebugBanner"}, fallback.showDebugBanner);
    out.enableThemeStudio = truth(json, {"enableThemeStudio"}, fallback.enableThemeStudio);
    out.enableHttpInspector = truth(json, {"enableHttpInspector"}, fallback.enableHttpInspector);
    return out;
}

MorvaneJson MorvaneDebugConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["showDebugBanner"] = showDebugBanner;
    out["enableThemeStudio"] = enableThemeStudio;
    out["enableHttpInspector"] = enableHttpInspector;
    return out;
}

// ---- display

MorvaneDisplayConfig MorvaneDisplayConfig::fromJson(const MorvaneJson &json,
                                                    const MorvaneDisplayConfig &fallback)
{
    MorvaneDisplayConfig out;
    out.defaultOrientation = fallback.defaultOrientation;
    if (const MorvaneJson *value = find(json, {"defaultOrientation"})) {
        if (auto name = lowerText(*value)) {
            if (*name == "auto")
                out.defaultOrientation = MorvaneOrientationMode::automatic;
            else if (*name == "portrait")
                out.defaultOrientation = MorvaneOrientationMode::portrait;
            else if (*name == "landscape")
                out.defaultOrientation = MorvaneOrientationMode::landscape;
        }
    }
    out.defaultProfileMode = fallback.defaultProfileMode;
    if (const MorvaneJson *value = find(json, {"defaultProfileMode"})) {
        if (auto name = lowerText(*value)) {
            if (*name == "auto")
                out.defaultProfileMode = MorvaneDeviceProfileMode::automatic;
            else if (*name == "manual")
                out.defaultProfileMode = MorvaneDeviceProfileMode::manual;
        }
    }
    out.allowUserOrientationChange =
        truth(json, {"allowUserOrientationChange"}, fallback.allowUserOrientationChange);
    out.showScreenDiagnostics =
        truth(json, {"showScreenDiagnostics"}, fallback.showScreenDiagnostics);
    out.enableLowDensityOptimization =
        truth(json, {"enableLowDensityOptimization"}, fallback.enableLowDensityOptimization);
    out.allowDeviceProfileCustomization =
        truth(json, {"allowDeviceProfileCustomization"}, fallback.allowDeviceProfileCustomization);
    return out;
}

MorvaneJson MorvaneDisplayConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["defaultOrientation"] = toStd(memberName(defaultOrientation));
    out["defaultProfileMode"] = toStd(memberName(defaultProfileMode));
    out["allowUserOrientationChange"] = allowUserOrientationChange;
    out["showScreenDiagnostics"] = showScreenDiagnostics;
    out["enableLowDensityOptimization"] = enableLowDensityOptimization;
    out["allowDeviceProfileCustomization"] = allowDeviceProfileCustomization;
    return out;
}

// ---- modules

MorvaneModulesConfig MorvaneModulesConfig::fromJson(const MorvaneJson *json,
                                                    const MorvaneModulesConfig &fallback)
{
    if (!json || json->is_null())
        return fallback;
    if (!json->is_object())
        typeError("", "an object", *json);
    return MorvaneModulesConfig{*json};
}

} // namespace morvane
