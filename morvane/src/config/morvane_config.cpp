/*
 * Turns a JSON document into a complete `MorvaneConfig` and back, and loads the start-up
 * configuration from a named asset. Fallbacks form a chain: hard-coded constants lie under the
 * built-in document, and the parsed result of that lies under the caller's JSON. `loadFromAsset`
 * also merges the asset over the built-in document before parsing, so a partial asset is enough.
 * Parsing keeps the full `app` and `ui` sections next to the fields copied out of them, and
 * `app()` and `ui()` prefer those stored sections. The asset path is shared by the whole process
 * and has to be set before loading starts.
 */
#include "morvane_config.h"

#include "config_asset_reader.h"
#include "config_merge.h"

#include <QLoggingCategory>

namespace morvane {

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

using namespace morvane_json;

Q_LOGGING_CATEGORY(lcMorvaneConfig, "morvane.config")

namespace {

// `Section` appears only as the return type, so callers must name it; `Parse` is deduced from the
// lambda. The parse runs inside `within`, which ties the work to the section's key.
template <typename Section, typename Parse>
Section parseSection(const MorvaneJson &json, const char *key, Parse parse)
{
    const MorvaneJson *value = object(json, {key});
    return within(key, [&] { return parse(objectOrEmpty(value)); });
}

} // namespace

// Bottom of the fallback chain. It reads no JSON, and apart from the name the fields keep their
// own initial values.
MorvaneConfig MorvaneConfig::constant()
{
    MorvaneConfig config;
    config.name = QStringLiteral("Kestrow Morvane");
    return config;
}

MorvaneJson MorvaneConfig::builtInDocument()
{
    // The local keeps the bytes alive while the parser walks the two iterators. This form of
    // `parse` throws on malformed text, so a syntax error in the built-in document surfaces here
    // instead of being skipped.
    const QByteArray text = builtInDocumentText();
    return MorvaneJson::parse(text.constBegin(), text.constEnd());
}

MorvaneConfig MorvaneConfig::defaults()
{
    // Must pass a fallback explicitly. The one-argument `fromJson` calls `defaults()` itself, so
    // using it here would recurse without end.
    return fromJson(builtInDocument(), constant());
}

MorvaneJson MorvaneConfig::deepMerge(const MorvaneJson &base, const MorvaneJson &over)
{
    // Argument order matters: the second document is laid over the first. The callers below pass
    // the more specific one second, such as a preset's overrides or the loaded asset.
    return morvaneDeepMerge(base, over);
}

MorvaneUiConfig MorvaneConfig::ui() const
{
    // A stored section wins over the separate fields. Code that changes `theme`, `header` or
    // `profile` after parsing won't see the change here unless `_ui` is updated as well.
    if (_ui)
        return *_ui;
    MorvaneUiConfig assembled;
    assembled.theme = theme;
    assembled.headerBar = header;
    assembled.profileScreen = profile;
    return assembled;
}

MorvaneAppConfig MorvaneConfig::app() const
{
    // As in `ui()`, the stored section comes first. The values below serve configs that were never
    // parsed, such as the one from `constant()`, which `fromJson` asks for its `app()` as a
    // fallback.
    if (_app)
        return *_app;
    MorvaneAppConfig assembled;
    assembled.id = QString();
    assembled.name = name;
    assembled.tagline = branding.tagline;
    assembled.version = branding.versionText.value_or(QStringLiteral("1.0.0"));
    assembled.buildNumber = 1;
    assembled.environment = QStringLiteral("production");
    assembled.footerText = branding.footerText;
    assembled.branding = branding;
    assembled.morvaneVersion = QStringLiteral("0.1.0");
    return assembled;
}

MorvaneConfig MorvaneConfig::fromJson(const MorvaneJson &json)
{
    return fromJson(json, defaults());
}

MorvaneConfig MorvaneConfig::fromJson(const MorvaneJson &json, const MorvaneConfig &fallback)
{
    if (!json.is_object())
        typeError("(root)", "an object", json);
    MorvaneConfig out;

    const MorvaneAppConfig app = parseSection<MorvaneAppConfig>(
        json, "app", [&](const auto &j) { return MorvaneAppConfig::fromJson(j, fallback.app()); });
    const MorvaneUiConfig ui = parseSection<MorvaneUiConfig>(
        json, "ui", [&](const auto &j) { return MorvaneUiConfig::fromJson(j, fallback.ui()); });

    MorvaneDevicesSection devices = within("devices", [&] {
        return MorvaneDevicesSection::fromJson(find(json, {"devices"}), fallback.profileConfigs);
    });

    // A `presets` object replaces the fallback's presets as a whole, so `{}` gives none. The
    // fallback list is taken only when the key is absent or isn't an object. Entries that aren't
    // objects are skipped one by one and don't spoil the rest.
    if (const MorvaneJson *presets = find(json, {"presets"}); presets && presets->is_object()) {
        for (auto it = presets->begin(); it != presets->end(); ++it) {
            if (!it.value().is_object())
                continue;
            out.presets.emplace_back(toQString(it.key()), within("presets." + it.key(), [&] {
                                         return MorvanePresetDefinition::fromJson(it.value());
                                     }));
        }
    } else {
        out.presets = fallback.presets;
    }

    out.storage = parseSection<MorvaneStorageConfig>(json, "storage", [&](const auto &j) {
        return MorvaneStorageConfig::fromJson(j, fallback.storage);
    });

    // Needs `out.presets` and `out.storage` finished first. It adds one entry for each preset in
    // the same order, including those that don't touch storage, so a preset's storage can be
    // looked up without a special case.
    for (const auto &[presetName, preset] : out.presets) {
        auto storage = preset.overrides.find("storage");
        if (storage == preset.overrides.end() || !storage->is_object()) {
            out.storagePresets.emplace_back(presetName, out.storage);
            continue;
        }
        // Starts from this document's storage, not the fallback's. If the storage has keys a and b
        // and the preset overrides only b, the result keeps a from the document and takes b from
        // the preset.
        const MorvaneJson merged = deepMerge(out.storage.toJson(), *storage);
        out.storagePresets.emplace_back(
            presetName, within("presets." + toStd(presetName) + ".overrides.storage", [&] {
                return MorvaneStorageConfig::fromJson(merged, out.storage);
            }));
    }

    out.name = app.name;
    out.branding = app.branding;
    out.header = ui.headerBar;
    out.theme = ui.theme;
    out.profile = ui.profileScreen;

    // An empty device list counts as "not given", so a document can't clear the devices with `[]`;
    // the fallback's list is used instead.
    out.devices = devices.devices.empty() ? fallback.devices : std::move(devices.devices);
    out.profileConfigs = std::move(devices.profileConfigs);

    out.i18n = parseSection<MorvaneI18nConfig>(
        json, "i18n", [&](const auto &j) { return MorvaneI18nConfig::fromJson(j, fallback.i18n); });
    out.auth = parseSection<MorvaneAuthConfig>(
        json, "auth", [&](const auto &j) { return MorvaneAuthConfig::fromJson(j, fallback.auth); });
    out.connectivity =
        parseSection<MorvaneConnectivityConfig>(json, "connectivity", [&](const auto &j) {
            return MorvaneConnectivityConfig::fromJson(j, fallback.connectivity);
        });
    out.display = parseSection<MorvaneDisplayConfig>(json, "display", [&](const auto &j) {
        return MorvaneDisplayConfig::fromJson(j, fallback.display);
    });
    // Passes on the raw lookup result, which is null when the key is absent, so
    // `MorvaneModulesConfig` itself has to deal with a missing or oddly typed value.
    out.modules = within("modules", [&] {
        return MorvaneModulesConfig::fromJson(find(json, {"modules"}), fallback.modules);
    });

    // Two spellings of the key are accepted. The variable starts with the camel-case one and goes
    // to `object` by address, and `within` then uses whatever it holds. `toJson` writes the
    // camel-case form only.
    std::string notificationsKey = "systemNotifications";
    const MorvaneJson *notifications =
        object(json, {"systemNotifications", "system_notifications"}, &notificationsKey);
    out.systemNotifications = within(notificationsKey, [&] {
        return MorvaneSystemNotificationsConfig::fromJson(objectOrEmpty(notifications),
                                                          fallback.systemNotifications);
    });

    out.debug = parseSection<MorvaneDebugConfig>(json, "debug", [&](const auto &j) {
        return MorvaneDebugConfig::fromJson(j, fallback.debug);
    });

    // Keeps the whole sections, because the fields above hold just parts of them. Without this,
    // `ui()` would lose the parsed footer, workspace and other sections that have no field of
    // their own.
    out._ui = ui;
    out._app = app;
    return out;
}

MorvaneJson MorvaneConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    // Goes through `app()` and `ui()` rather than the separate fields, so stored sections are
    // written in full. `storagePresets` isn't written, since `fromJson` derives it again from
    // `presets` and `storage`.
    out["app"] = app().toJson();
    out["ui"] = ui().toJson();
    MorvaneJson deviceList = MorvaneJson::array();
    for (const MorvaneDeviceDefinition &device : devices)
        deviceList.push_back(device.toJson());
    out["devices"] = std::move(deviceList);
    MorvaneJson presetMap = MorvaneJson::object();
    for (const auto &[presetName, preset] : presets)
        presetMap[toStd(presetName)] = preset.toJson();
    out["presets"] = std::move(presetMap);
    out["i18n"] = i18n.toJson();
    out["auth"] = auth.toJson();
    out["storage"] = storage.toJson();
    out["connectivity"] = connectivity.toJson();
    out["display"] = display.toJson();
    out["modules"] = modules.toJson();
    out["systemNotifications"] = systemNotifications.toJson();
    out["debug"] = debug.toJson();
    return out;
}

const MorvaneDeviceDefinition *MorvaneConfig::matchDevice(bool portrait, double dpr, double inches,
                                                          double shortestSide) const
{
    // The `morvane::` is required. Inside the class the plain name finds this member, which takes
    // four arguments, and the call wouldn't compile.
    return morvane::matchDevice(devices, portrait, dpr, inches, shortestSide);
}

namespace {

QString &assetPathValue()
{
    // Created on first use, so it can be set during static initialisation in another source file
    // without depending on the order of start-up.
    static QString path;
    return path;
}

} // namespace

QString MorvaneConfig::assetPath()
{
    return assetPathValue();
}

void MorvaneConfig::setAssetPath(QString path)
{
    assetPathValue() = std::move(path);
}

QCoro::Task<MorvaneConfig> MorvaneConfig::loadFromAsset(std::shared_ptr<MorvaneAssetReader> reader)
{
    if (!reader)
        reader = MorvaneAssetReader::resources();
    MorvaneJson document = builtInDocument();
    // Copied before the coroutine can suspend, so a later `setAssetPath` doesn't affect a load
    // already under way.
    const QString path = assetPath();
    if (path.isEmpty()) {
        qCWarning(lcMorvaneConfig)
            << "No configuration asset named; using the built-in configuration alone";
        co_return fromJson(document);
    }
    auto readTask = reader->read(path);
    const std::optional<QByteArray> bytes = co_await readTask;
    // When the reader returns no bytes, nothing is logged here and the built-in document is used
    // unchanged.
    if (bytes) {
        const MorvaneJson asset =
            MorvaneJson::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
        // A broken asset must not stop start-up, but it must not go unnoticed either: its
        // storage names decide which database files hold the user's records.
        if (asset.is_discarded())
            qCWarning(lcMorvaneConfig).noquote()
                << "Configuration asset" << path
                << "is not valid JSON; using the built-in configuration alone";
        else if (!asset.is_object())
            qCWarning(lcMorvaneConfig).noquote()
                << "Configuration asset" << path
                << "is not a JSON object; using the built-in configuration alone";
        else
            document = deepMerge(document, asset);
    }
    co_return fromJson(document);
}

} // namespace morvane
