/*
 * Converts the configuration sections from and to JSON. Branding, app, auth, connectivity, debug
 * and display each have a table that ties JSON keys to members, and `fromJson` and `toJson` hand
 * that same table to the shared `readFields` and `writeFields`, so one entry serves both
 * directions. Presets, locales and modules are converted by hand. Except for presets, reading
 * takes a fallback section next to the JSON, which lets a partial configuration be laid over an
 * earlier one.
 */
#include "app_config.h"

namespace morvane {

using namespace morvane_json;

QString memberName(MorvaneOrientationMode value)
{
    switch (value) {
    // The member is `automatic` but its text is "auto", as in the table of `displayFields`; the
    // two places have to change together.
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
    // Whatever is not `manual` gives "auto", so a third member would need its own case here and
    // its own pair in `displayFields`.
    return value == MorvaneDeviceProfileMode::manual ? QStringLiteral("manual")
                                                     : QStringLiteral("auto");
}

// ---- Branding

QString MorvaneAppBranding::resolveLogoAsset(MorvaneBrightness brightness) const
{
    // An unset variant falls through to the common logo, not to the other variant: in dark mode
    // with only `logoAsset` and `logoAssetLight` set, the result is `logoAsset`.
    if (brightness == MorvaneBrightness::dark && !logoAssetDark.isEmpty())
        return logoAssetDark;
    if (brightness == MorvaneBrightness::light && !logoAssetLight.isEmpty())
        return logoAssetLight;
    // Returned as it is, so the result can be empty even when the variant for the other brightness
    // is set.
    return logoAsset;
}

namespace {

const std::vector<Field<MorvaneAppBranding>> &brandingFields()
{
    using B = MorvaneAppBranding;
    // Built once, on the first call, and shared by reader and writer from then on. The two brand
    // variants carry `Written::whenSet` and the two logo variants do not, so the pairs follow
    // different rules when written.
    static const std::vector<Field<B>> fields{
        field({"logoAsset"}, &B::logoAsset),
        field({"logoAssetLight", "logoLight"}, &B::logoAssetLight),
        field({"logoAssetDark", "logoDark"}, &B::logoAssetDark),
        field({"brandAsset"}, &B::brandAsset),
        field({"brandAssetLight", "brandLight"}, &B::brandAssetLight, Written::whenSet),
        field({"brandAssetDark", "brandDark"}, &B::brandAssetDark, Written::whenSet),
        field({"tagline"}, &B::tagline),
        field({"versionText"}, &B::versionText),
        field({"footerText"}, &B::footerText),
    };
    return fields;
}

} // namespace

MorvaneAppBranding MorvaneAppBranding::fromJson(const MorvaneJson &json,
                                                const MorvaneAppBranding &fallback)
{
    return readFields(json, fallback, brandingFields());
}

MorvaneJson MorvaneAppBranding::toJson() const
{
    return writeFields(*this, brandingFields());
}

// ---- App

namespace {

const std::vector<Field<MorvaneAppConfig>> &appFields()
{
    using A = MorvaneAppConfig;
    // `versionText` is a second key for `version` here, whereas in branding it is a field of its
    // own. `tagline` and `footerText` occur in both tables too, with separate members behind them,
    // so setting one leaves the other alone.
    static const std::vector<Field<A>> fields{
        field({"id", "appId"}, &A::id, Written::whenSet),
        field({"name", "appName"}, &A::name),
        field({"tagline"}, &A::tagline, Written::whenSet),
        field({"version", "versionText"}, &A::version),
        field({"buildNumber", "build"}, &A::buildNumber),
        field({"environment", "env"}, &A::environment),
        field({"footerText"}, &A::footerText),
        field({"morvaneVersion", "frameworkVersion"}, &A::morvaneVersion),
        section("branding", &A::branding),
    };
    return fields;
}

} // namespace

MorvaneAppConfig MorvaneAppConfig::fromJson(const MorvaneJson &json,
                                            const MorvaneAppConfig &fallback)
{
    return readFields(json, fallback, appFields());
}

MorvaneJson MorvaneAppConfig::toJson() const
{
    return writeFields(*this, appFields());
}

// ---- Presets

MorvanePresetDefinition MorvanePresetDefinition::fromJson(const MorvaneJson &json)
{
    // A preset has no fallback to inherit from; it starts from the defaults of a new definition.
    MorvanePresetDefinition out;
    out.description = text(json, {"description"}, QString());
    const MorvaneJson *overrides = find(json, {"overrides"});
    // The pointer from `find` is passed on untested, so a missing key is left for `objectOrEmpty`
    // to handle.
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
    // The fallback goes in first, so it stays when the JSON has no `defaultLocale`.
    out.defaultLocale = fallback.defaultLocale;
    if (const MorvaneJson *locale = find(json, {"defaultLocale"})) {
        if (!locale->is_string())
            typeError("defaultLocale", "a text", *locale);
        const QString code = toQString(locale->get<std::string>());
        // An empty text or "system" in any letter case means no fixed locale. It has to clear the
        // value copied above: with the fallback "es", the JSON value "System" gives no locale
        // rather than "es".
        if (code.isEmpty() || code.compare(QStringLiteral("system"), Qt::CaseInsensitive) == 0)
            out.defaultLocale.reset();
        else
            out.defaultLocale = code;
    }
    out.supportedLocales = fallback.supportedLocales;
    // A non-empty list replaces the fallback list whole, without merging: ["en"] over ["es", "fr"]
    // leaves only "en". An empty list, or a value that is no list, leaves the fallback in place
    // without an error.
    if (const MorvaneJson *list = find(json, {"supportedLocales"});
        list && list->is_array() && !list->empty()) {
        QStringList codes;
        for (size_t i = 0; i < list->size(); ++i) {
            const MorvaneJson &item = (*list)[i];
            // One entry that is not text is an error, unlike a wrong type for the whole list. The
            // index counts from zero, so a bad third entry is named `supportedLocales[2]`.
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
    // "system" is what `fromJson` turns back into an unset locale. Leaving the key out would
    // instead let the reader's fallback take over.
    out["defaultLocale"] = defaultLocale ? toStd(*defaultLocale) : std::string("system");
    MorvaneJson locales = MorvaneJson::array();
    // An empty list is written as [], which `fromJson` passes over in favour of its fallback.
    for (const QString &code : supportedLocales)
        locales.push_back(toStd(code));
    out["supportedLocales"] = std::move(locales);
    out["translationsPath"] = toStd(translationsPath);
    return out;
}

// ---- auth, connectivity, debug

namespace {

const std::vector<Field<MorvaneAuthConfig>> &authFields()
{
    using A = MorvaneAuthConfig;
    // A new flag in the struct takes part in reading and writing only once it is listed here; the
    // same goes for the tables below.
    static const std::vector<Field<A>> fields{
        field({"allowGuest"}, &A::allowGuest),
        field({"enableEmailAuth"}, &A::enableEmailAuth),
        field({"enableGoogleAuth"}, &A::enableGoogleAuth),
        field({"autoMigrateGuestData"}, &A::autoMigrateGuestData),
    };
    return fields;
}

} // namespace

MorvaneAuthConfig MorvaneAuthConfig::fromJson(const MorvaneJson &json,
                                              const MorvaneAuthConfig &fallback)
{
    return readFields(json, fallback, authFields());
}

MorvaneJson MorvaneAuthConfig::toJson() const
{
    return writeFields(*this, authFields());
}

namespace {

const std::vector<Field<MorvaneConnectivityConfig>> &connectivityFields()
{
    using C = MorvaneConnectivityConfig;
    static const std::vector<Field<C>> fields{
        field({"enableBluetoothP2P"}, &C::enableBluetoothP2P),
        field({"enableRealtimeBroadcast"}, &C::enableRealtimeBroadcast),
    };
    return fields;
}

} // namespace

MorvaneConnectivityConfig
MorvaneConnectivityConfig::fromJson(const MorvaneJson &json,
                                    const MorvaneConnectivityConfig &fallback)
{
    return readFields(json, fallback, connectivityFields());
}

MorvaneJson MorvaneConnectivityConfig::toJson() const
{
    return writeFields(*this, connectivityFields());
}

namespace {

const std::vector<Field<MorvaneDebugConfig>> &debugFields()
{
    using D = MorvaneDebugConfig;
    static const std::vector<Field<D>> fields{
        field({"showDebugBanner"}, &D::showDebugBanner),
        field({"enableThemeStudio"}, &D::enableThemeStudio),
        field({"enableHttpInspector"}, &D::enableHttpInspector),
    };
    return fields;
}

} // namespace

MorvaneDebugConfig MorvaneDebugConfig::fromJson(const MorvaneJson &json,
                                                const MorvaneDebugConfig &fallback)
{
    return readFields(json, fallback, debugFields());
}

MorvaneJson MorvaneDebugConfig::toJson() const
{
    return writeFields(*this, debugFields());
}

// ---- display

namespace {

const std::vector<Field<MorvaneDisplayConfig>> &displayFields()
{
    using D = MorvaneDisplayConfig;
    // Each `choice` pairs the JSON texts with enum members. The texts repeat those of the two
    // `memberName` overloads and have to match them, or one mode would go by two names.
    static const std::vector<Field<D>> fields{
        choice("defaultOrientation", &D::defaultOrientation,
               {{"auto", MorvaneOrientationMode::automatic},
                {"portrait", MorvaneOrientationMode::portrait},
                {"landscape", MorvaneOrientationMode::landscape}}),
        choice("defaultProfileMode", &D::defaultProfileMode,
               {{"auto", MorvaneDeviceProfileMode::automatic},
                {"manual", MorvaneDeviceProfileMode::manual}}),
        field({"allowUserOrientationChange"}, &D::allowUserOrientationChange),
        field({"showScreenDiagnostics"}, &D::showScreenDiagnostics),
        field({"enableLowDensityOptimization"}, &D::enableLowDensityOptimization),
        field({"allowDeviceProfileCustomization"}, &D::allowDeviceProfileCustomization),
    };
    return fields;
}

} // namespace

MorvaneDisplayConfig MorvaneDisplayConfig::fromJson(const MorvaneJson &json,
                                                    const MorvaneDisplayConfig &fallback)
{
    return readFields(json, fallback, displayFields());
}

MorvaneJson MorvaneDisplayConfig::toJson() const
{
    return writeFields(*this, displayFields());
}

// ---- modules

MorvaneModulesConfig MorvaneModulesConfig::fromJson(const MorvaneJson *json,
                                                    const MorvaneModulesConfig &fallback)
{
    // The section comes as a pointer, so a caller can pass null for an absent one. Null and JSON
    // null keep the fallback, but {} does not: it replaces the fallback with an empty object.
    if (!json || json->is_null())
        return fallback;
    if (!json->is_object())
        typeError("", "an object", *json);
    // The object is taken over whole and its entries are not checked here. Nothing is merged: if
    // the fallback has modules "a" and "b" and the JSON names only "a", then "b" is gone.
    return MorvaneModulesConfig{*json};
}

} // namespace morvane
