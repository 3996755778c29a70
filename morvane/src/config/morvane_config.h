#pragma once

#include "app_config.h"
#include "config_json.h"
#include "device_config.h"
#include "interface_config.h"
#include "storage_config.h"
#include "system_notifications_config.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace morvane {

class MorvaneAssetReader;

/// The framework's global configuration: the built-in default document, with the
/// configuration asset deep-merged over it, parsed over the constant configuration.
/// Immutable once built; read through `Morvane::config()`.
class MorvaneConfig
{
public:
    /// Path of the configuration asset inside the application's asset bundle, as the
    /// application named it; empty until it does (the framework knows no asset of its own).
    [[nodiscard]] static QString assetPath();
    /// Names the configuration asset; the application does so before loading it.
    static void setAssetPath(QString path);

    QString name;
    MorvaneAppBranding branding;
    MorvaneHeaderConfig header;
    MorvaneAuthConfig auth;
    MorvaneStorageConfig storage;
    MorvaneI18nConfig i18n;
    MorvaneConnectivityConfig connectivity;
    MorvaneDebugConfig debug;
    MorvaneThemeConfig theme;
    MorvaneProfileConfig profile;
    MorvaneDisplayConfig display;
    MorvaneModulesConfig modules;
    MorvaneSystemNotificationsConfig systemNotifications;
    std::vector<MorvaneDeviceDefinition> devices;
    /// Per-profile tokens from the `devices` section only (empty when it gave none).
    MorvaneProfileConfigs profileConfigs;
    MorvaneNamedList<MorvanePresetDefinition> presets;
    /// One storage section per preset; carried, read by nothing.
    MorvaneNamedList<MorvaneStorageConfig> storagePresets;

    /// The `ui` section; for the constant configuration, one assembled from its sections.
    [[nodiscard]] MorvaneUiConfig ui() const;
    /// The `app` section; for the constant configuration, one assembled from its fields.
    [[nodiscard]] MorvaneAppConfig app() const;
    [[nodiscard]] bool hasUiSection() const { return _ui.has_value(); }
    [[nodiscard]] bool hasAppSection() const { return _app.has_value(); }

    /// The configuration compiled into the program, below the built-in document.
    static MorvaneConfig constant();
    /// The built-in default document as text, and decoded.
    static QByteArray builtInDocumentText();
    static MorvaneJson builtInDocument();
    /// The built-in document parsed over the constant configuration; fresh on every call.
    static MorvaneConfig defaults();

    /// Parses a configuration tree over `fallback` (`defaults()` when not given). Throws
    /// `MorvaneConfigTypeError` naming the key when a value has the wrong JSON type.
    static MorvaneConfig fromJson(const MorvaneJson &json);
    static MorvaneConfig fromJson(const MorvaneJson &json, const MorvaneConfig &fallback);
    /// The JSON form under the first key names. Storage secrets are in clear: never log it.
    [[nodiscard]] MorvaneJson toJson() const;

    static MorvaneJson deepMerge(const MorvaneJson &base, const MorvaneJson &over);

    /// The asset at `assetPath()` merged over the built-in document, parsed. A missing asset,
    /// one that is not a JSON object, or no asset path named, leaves the built-in document
    /// alone (the latter two with a warning in the log); a value of the wrong type fails the
    /// task with `MorvaneConfigTypeError`.
    /// `reader` defaults to the application's Qt resources.
    static QCoro::Task<MorvaneConfig>
    loadFromAsset(std::shared_ptr<MorvaneAssetReader> reader = {});

    /// The first enabled device definition whose rule matches, else the first one, else none.
    [[nodiscard]] const MorvaneDeviceDefinition *
    matchDevice(bool portrait, double dpr, double inches, double shortestSide) const;

    friend bool operator==(const MorvaneConfig &, const MorvaneConfig &) = default;

private:
    std::optional<MorvaneUiConfig> _ui;
    std::optional<MorvaneAppConfig> _app;
};

} // namespace morvane
