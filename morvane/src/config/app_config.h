#pragma once

#include "config_json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace morvane {

/// How the orientation lock starts; JSON names "auto", "portrait", "landscape".
enum class MorvaneOrientationMode { automatic, portrait, landscape };
/// Whether the device profile follows the screen; JSON names "auto", "manual".
enum class MorvaneDeviceProfileMode { automatic, manual };
/// The toolkit's brightness, for picking a logo.
enum class MorvaneBrightness { light, dark };

QString memberName(MorvaneOrientationMode value);
QString memberName(MorvaneDeviceProfileMode value);

/// Logo and brand images and the splash screen's texts (`app.branding`).
struct MorvaneAppBranding
{
    QString logoAsset = QStringLiteral("assets/icons/app_icon.png");
    QString logoAssetLight = QStringLiteral("assets/icons/app_icon_light.png");
    QString logoAssetDark = QStringLiteral("assets/icons/app_icon_dark.png");
    QString brandAsset = QStringLiteral("assets/icons/app_icon_brand.png");
    std::optional<QString> brandAssetLight;
    std::optional<QString> brandAssetDark;
    std::optional<QString> tagline;
    std::optional<QString> versionText;
    std::optional<QString> footerText = QStringLiteral("Powered by Kestrow Morvane");

    /// The dark or light logo when set and not empty, else `logoAsset`.
    [[nodiscard]] QString resolveLogoAsset(MorvaneBrightness brightness) const;

    static MorvaneAppBranding fromJson(const MorvaneJson &json, const MorvaneAppBranding &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneAppBranding &, const MorvaneAppBranding &) = default;
};

/// Section `app`.
struct MorvaneAppConfig
{
    QString id;
    QString name = QStringLiteral("Kestrow Morvane");
    std::optional<QString> tagline;
    QString version = QStringLiteral("1.0.0");
    int buildNumber = 1;
    QString environment = QStringLiteral("production");
    std::optional<QString> footerText;
    MorvaneAppBranding branding;
    QString morvaneVersion = QStringLiteral("0.1.0");

    static MorvaneAppConfig fromJson(const MorvaneJson &json, const MorvaneAppConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneAppConfig &, const MorvaneAppConfig &) = default;
};

/// One entry of `presets`; carried, read by nothing but the per-preset storage sections.
struct MorvanePresetDefinition
{
    QString description;
    MorvaneJson overrides = MorvaneJson::object();

    static MorvanePresetDefinition fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvanePresetDefinition &,
                           const MorvanePresetDefinition &) = default;
};

/// Named entries in the order the configuration gives them.
template <typename T> using MorvaneNamedList = std::vector<std::pair<QString, T>>;

/// Section `i18n`. Locales are language codes as written ("pt", or "pt_BR" unsplit).
struct MorvaneI18nConfig
{
    /// None: follow the system.
    std::optional<QString> defaultLocale;
    QStringList supportedLocales = {QStringLiteral("es"), QStringLiteral("en"),
                                    QStringLiteral("pt"), QStringLiteral("fr"),
                                    QStringLiteral("de"), QStringLiteral("it")};
    QString translationsPath = QStringLiteral("assets/i18n");

    static MorvaneI18nConfig fromJson(const MorvaneJson &json, const MorvaneI18nConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneI18nConfig &, const MorvaneI18nConfig &) = default;
};

/// Section `auth`.
struct MorvaneAuthConfig
{
    bool allowGuest = true;
    bool enableEmailAuth = true;
    bool enableGoogleAuth = true;
    bool autoMigrateGuestData = true;

    static MorvaneAuthConfig fromJson(const MorvaneJson &json, const MorvaneAuthConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneAuthConfig &, const MorvaneAuthConfig &) = default;
};

/// Section `connectivity`.
struct MorvaneConnectivityConfig
{
    bool enableBluetoothP2P = false;
    bool enableRealtimeBroadcast = false;

    static MorvaneConnectivityConfig fromJson(const MorvaneJson &json,
                                              const MorvaneConnectivityConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneConnectivityConfig &,
                           const MorvaneConnectivityConfig &) = default;
};

/// Section `display`.
struct MorvaneDisplayConfig
{
    MorvaneOrientationMode defaultOrientation = MorvaneOrientationMode::automatic;
    MorvaneDeviceProfileMode defaultProfileMode = MorvaneDeviceProfileMode::automatic;
    bool allowUserOrientationChange = true;
    bool showScreenDiagnostics = true;
    bool enableLowDensityOptimization = true;
    bool allowDeviceProfileCustomization = true;

    static MorvaneDisplayConfig fromJson(const MorvaneJson &json,
                                         const MorvaneDisplayConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneDisplayConfig &, const MorvaneDisplayConfig &) = default;
};

/// Section `modules`: the whole object, as merged.
struct MorvaneModulesConfig
{
    MorvaneJson values = MorvaneJson::object();

    /// A copy of `json` when it is an object; the fallback itself when it is missing or null.
    /// Any other value is a type error.
    static MorvaneModulesConfig fromJson(const MorvaneJson *json,
                                         const MorvaneModulesConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const { return values; }

    friend bool operator==(const MorvaneModulesConfig &, const MorvaneModulesConfig &) = default;
};

/// Section `debug`.
struct MorvaneDebugConfig
{
    bool showDebugBanner = false;
    bool enableThemeStudio = false;
    bool enableHttpInspector = false;

    static MorvaneDebugConfig fromJson(const MorvaneJson &json, const MorvaneDebugConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneDebugConfig &, const MorvaneDebugConfig &) = default;
};

} // namespace morvane
