/*
 * Brings the framework up in one coroutine: each step is reported to an optional observer, then
 * carried out, and awaited where it is asynchronous, before the next begins. The configuration is
 * loaded and installed first, since several later steps take their settings from it. An exception
 * from a step leaves the coroutine, so later steps do not run, and nothing here undoes the earlier
 * ones. Both `Morvane::init` and `Morvane::initWithJson` go through this same sequence.
 */
#include "morvane_startup.h"

#include "auth/morvane_auth.h"
#include "config/morvane_config.h"
#include "core/device_profiles/morvane_device_profile_manager.h"
#include "core/morvane.h"
#include "core/orientation/morvane_orientation_manager.h"
#include "core/startup/morvane_theme_registration.h"
#include "i18n/morvane_i18n.h"
#include "modules/morvane_module.h"
#include "notifications/morvane_system_notifications.h"
#include "storage/morvane_storage.h"

#include <optional>

namespace morvane {

namespace {

// Process-wide overrides for `run`. They stay in place from one run to the next until a setter
// replaces them.
struct StartupHooks
{
    std::shared_ptr<MorvaneAssetReader> assetReader;
    std::function<void(MorvaneStartupStep)> observer;
};

// The static is built on first use, so the setters can be called before any start-up.
StartupHooks &hooks()
{
    static StartupHooks h;
    return h;
}

// Called before a step's work, so when start-up fails the last step observed is the one that
// failed.
void begin(MorvaneStartupStep step)
{
    if (hooks().observer)
        hooks().observer(step);
}

/// The configured locales as written: "pt_BR" stays one code, which then shares no language
/// with the platform's "pt".
std::vector<MorvaneLocale> locales(const QStringList &names)
{
    std::vector<MorvaneLocale> result;
    for (const QString &name : names)
        result.push_back(MorvaneLocale{name, {}});
    return result;
}

/// The configured default locale, kept as written ("FR" or "pt_BR" stay what they are); none
/// for "system" or nothing.
std::optional<MorvaneLocale> defaultLocale(const std::optional<QString> &configured)
{
    // The comparison is case-sensitive: "system" gives none, while "System" would be taken as a
    // locale code.
    if (!configured || configured->isEmpty() || *configured == QLatin1String("system"))
        return std::nullopt;
    return MorvaneLocale{*configured, {}};
}

} // namespace

QString memberName(MorvaneStartupStep step)
{
    // There is no default case, so a compiler can warn when a new enumerator has no name here.
    switch (step) {
    case MorvaneStartupStep::configuration:
        return QStringLiteral("configuration");
    case MorvaneStartupStep::moduleRegistry:
        return QStringLiteral("moduleRegistry");
    case MorvaneStartupStep::themes:
        return QStringLiteral("themes");
    case MorvaneStartupStep::deviceProfileDefaults:
        return QStringLiteral("deviceProfileDefaults");
    case MorvaneStartupStep::locale:
        return QStringLiteral("locale");
    case MorvaneStartupStep::orientation:
        return QStringLiteral("orientation");
    case MorvaneStartupStep::settingsStore:
        return QStringLiteral("settingsStore");
    case MorvaneStartupStep::guestUser:
        return QStringLiteral("guestUser");
    case MorvaneStartupStep::deviceProfileChoices:
        return QStringLiteral("deviceProfileChoices");
    case MorvaneStartupStep::systemNotifications:
        return QStringLiteral("systemNotifications");
    }
    // Reached only by a value outside the enumerators; the result is a null string.
    return {};
}

QCoro::Task<void> MorvaneStartup::run()
{
    begin(MorvaneStartupStep::configuration);
    auto loading = MorvaneConfig::loadFromAsset(hooks().assetReader);
    MorvaneConfig loaded = co_await loading;
    // This coroutine keeps its own share of the configuration, so `config` stays valid across all
    // the waits below.
    auto config = std::make_shared<const MorvaneConfig>(std::move(loaded));
    // Before anything else starts: the settings store opens its database only once the
    // framework is initialised, and takes the database's name from this configuration.
    Morvane::installConfig(config);

    begin(MorvaneStartupStep::moduleRegistry);
    auto registry = MorvaneModuleRegistry::initialize();
    co_await registry;

    // With no configured themes the step is neither announced nor run, so the registration count
    // does not change and an observer sees `deviceProfileDefaults` straight after
    // `moduleRegistry`.
    const std::vector<MorvaneThemeDefinition> themes = config->ui().theme.themes;
    if (!themes.empty()) {
        begin(MorvaneStartupStep::themes);
        MorvaneThemeRegistration::registerConfiguredThemes(themes);
    }

    begin(MorvaneStartupStep::deviceProfileDefaults);
    MorvaneDeviceProfileManager::shared()->registerBaseDefaults(config->profileConfigs);

    begin(MorvaneStartupStep::locale);
    MorvaneI18n::resolveInitialLocale(defaultLocale(config->i18n.defaultLocale),
                                      locales(config->i18n.supportedLocales));

    begin(MorvaneStartupStep::orientation);
    auto orientation =
        MorvaneOrientationManager::instance()->init(config->display.defaultOrientation);
    co_await orientation;

    begin(MorvaneStartupStep::settingsStore);
    auto store = MorvaneStorage::ensureInitialized();
    co_await store;

    begin(MorvaneStartupStep::guestUser);
    auto guest = MorvaneAuth::initialize();
    co_await guest;

    // The same manager received its base defaults before the locale step; its loading waits until
    // `MorvaneStorage::ensureInitialized` has finished.
    begin(MorvaneStartupStep::deviceProfileChoices);
    auto choices = MorvaneDeviceProfileManager::shared()->loadFromStorage();
    co_await choices;

    const MorvaneSystemNotificationsConfig notifications = config->systemNotifications;
    if (notifications.enabled) {
        begin(MorvaneStartupStep::systemNotifications);
        // The native driver is built only when both identifiers are configured. With an
        // `appUserModelId` but no `guid`, for example, `driver` stays null and the initialisation
        // still runs with the channels.
        std::shared_ptr<MorvaneNotificationDriver> driver;
        if (notifications.appUserModelId && notifications.guid) {
            driver = std::make_shared<MorvaneNativeNotificationDriver>(
                config->name, notifications.appUserModelId, notifications.guid);
        }
        auto initializing = MorvaneSystemNotifications::initialize(driver, notifications.channels);
        co_await initializing;
    }
}

// Must be called before `run`, which looks at the reader once, at its first step.
void MorvaneStartup::setAssetReaderForTesting(std::shared_ptr<MorvaneAssetReader> reader)
{
    hooks().assetReader = std::move(reader);
}

// An empty function turns the reporting off again, because `begin` checks it before each call.
void MorvaneStartup::setStepObserverForTesting(std::function<void(MorvaneStartupStep)> observer)
{
    hooks().observer = std::move(observer);
}

} // namespace morvane

// The entry points are declared with the framework's global holder.
using namespace morvane;

QCoro::Task<void> Morvane::init()
{
    auto running = MorvaneStartup::run();
    co_await running;
}

QCoro::Task<void> Morvane::initWithJson()
{
    auto initializing = init();
    co_await initializing;
}
