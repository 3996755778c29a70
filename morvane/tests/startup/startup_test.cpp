/*
 * Starts the framework inside a private data home with a temporary asset folder, then reads the
 * process-wide services to see what start-up left in them. Tests put an asset or stored settings
 * in place, run the start, and compare the recorded steps and service state with what those inputs
 * call for. The services outlive a single test, so the fixture resets them before and after each
 * one, and the looping tests reset them again for each case. The last test needs no start at all
 * and exercises the theme hand-over alone.
 */
#include "storage_test_support.h"

#include "auth/morvane_auth.h"
#include "config/config_asset_reader.h"
#include "config/morvane_config.h"
#include "core/device_profiles/morvane_device_profile_manager.h"
#include "core/morvane.h"
#include "core/orientation/morvane_orientation_manager.h"
#include "core/startup/morvane_startup.h"
#include "core/startup/morvane_theme_registration.h"
#include "i18n/morvane_i18n.h"
#include "notifications/morvane_system_notifications.h"
#include "storage/morvane_storage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace morvane;
using namespace storage_test;
using Step = MorvaneStartupStep;

namespace {

// Compared as a whole with the recorded steps, so a step added, dropped or moved in start-up needs
// the same change here. Two other tests depend on the ends of this order: configuration comes
// first and systemNotifications last.
const std::vector<Step> allSteps{
    Step::configuration,         Step::moduleRegistry, Step::themes,
    Step::deviceProfileDefaults, Step::locale,         Step::orientation,
    Step::settingsStore,         Step::guestUser,      Step::deviceProfileChoices,
    Step::systemNotifications};

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Entered before the assertion below, because TearDown runs even when SetUp fails and
        // leaves the data home unconditionally.
        _home.enter();
        ASSERT_TRUE(_assets.isValid());
        // The reader is rooted in an empty temporary folder, so there is no configuration asset
        // until a test calls writeAsset().
        MorvaneStartup::setAssetReaderForTesting(
            std::make_shared<MorvaneDirectoryAssetReader>(_assets.path()));
        // The observer captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        MorvaneStartup::setStepObserverForTesting([this](Step step) { _steps.push_back(step); });
        // Japanese is listed first although tests without a configured default locale expect "en".
        // Taking the first preference blindly would therefore fail them.
        MorvaneI18n::setPreferredLocalesProviderForTesting([] {
            return QStringList{QStringLiteral("ja-JP"), QStringLiteral("en-US")};
        });
        resetServices();
    }
    void TearDown() override
    {
        // Empty values take the hooks out again, so no later start calls into a destroyed fixture
        // or reads its deleted folder.
        MorvaneStartup::setAssetReaderForTesting({});
        MorvaneStartup::setStepObserverForTesting({});
        MorvaneI18n::setPreferredLocalesProviderForTesting({});
        resetServices();
        resetFramework();
        // Left last, so the resets above still run with the private data home in place.
        _home.leave();
    }

    // Returns the services to their state before start-up and empties the step record. Loops call
    // it for each case, since themes, locale or drivers from the previous case would otherwise
    // show up in the next one's checks. The framework itself is reset separately by
    // resetFramework().
    void resetServices()
    {
        MorvaneThemeRegistration::resetForTesting();
        MorvaneDeviceProfileManager::shared()->resetForTesting();
        MorvaneI18n::resetForTesting();
        MorvaneOrientationManager::instance()->resetForTesting();
        MorvaneAuth::resetForTesting();
        // No UI engine here: the default driver's plug-in calls fail, which start-up survives.
        _defaultDriver = std::make_shared<MorvaneNativeNotificationDriver>();
        // The fixture keeps its own pointer to this driver, which lets a test tell by identity
        // whether start-up kept it or put another in its place.
        MorvaneSystemNotifications::resetForTesting(_defaultDriver);
        _steps.clear();
    }

    void writeAsset(const char *json)
    {
        // Opening a QFile does not create missing folders, so the folder that assetPath() lies in
        // must exist first.
        QDir(_assets.path()).mkpath(QStringLiteral("assets/config"));
        QFile file(QDir(_assets.path()).filePath(MorvaneConfig::assetPath()));
        // WriteOnly truncates, so a shorter asset leaves no tail of the previous case's text. The
        // file is flushed and closed when the function returns, before the start reads it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    PrivateDataHome _home;
    QTemporaryDir _assets;
    std::vector<Step> _steps;
    std::shared_ptr<MorvaneNativeNotificationDriver> _defaultDriver;
};

TEST_F(StartupTest, Init_NoAsset_RunsEveryStepInOrder)
{
    // GIVEN no configuration asset
    EXPECT_THROW((void)Morvane::config(), MorvaneStateError);
    // WHEN the framework starts
    await(Morvane::initWithJson());
    // THEN every step ran in its order, on the built-in configuration
    EXPECT_EQ(_steps, allSteps);
    // A fatal check, because config() on the next line throws while the framework is not
    // initialized.
    ASSERT_TRUE(Morvane::isInitialized());
    EXPECT_EQ(Morvane::config().name, QStringLiteral("Kestrow Morvane"));
    // AND each service was brought up with it
    EXPECT_EQ(MorvaneThemeRegistration::registrationCount(), 1);
    EXPECT_EQ(MorvaneThemeRegistration::registered().size(), 10u);
    EXPECT_EQ(MorvaneDeviceProfileManager::shared()->state().baseDefaults.size(), 9u);
    EXPECT_EQ(MorvaneI18n::currentLocale().languageCode, QStringLiteral("en"));
    EXPECT_EQ(MorvaneOrientationManager::instance()->lastRequest().size(), 4);
    EXPECT_TRUE(MorvaneStorage::isLoaded());
    EXPECT_TRUE(_defaultDriver->isInitialized());
    EXPECT_EQ(MorvaneSystemNotifications::driver(), _defaultDriver);
    EXPECT_FALSE(MorvaneAuth::driver()->hasUser());
}

// The choices are written through MorvaneStorage before any start, and the framework is then
// reset, so the values must come back from the database in the private data home.
TEST_F(StartupTest, Init_StoredChoices_AreRestoredFromTheSettingsDatabase)
{
    // GIVEN choices stored in the settings database by an earlier run
    installStorageConfig();
    await(MorvaneStorage::set(QStringLiteral("morvane_screen_orientation_mode"),
                              QStringLiteral("portrait")));
    await(MorvaneStorage::set(QStringLiteral("morvane_device_profile_mode"),
                              QStringLiteral("manual")));
    await(MorvaneStorage::set(QStringLiteral("morvane_device_profile_manual"),
                              QStringLiteral("tabletPortrait")));
    await(MorvaneStorage::setJson(QStringLiteral("morvane_auth_current_user"),
                                  MorvaneJson::parse(R"({"id": "guest-1"})")));
    await(MorvaneStorage::set(QStringLiteral("morvane_notif_master_enabled"), false));
    resetFramework();
    // WHEN the framework starts as a new process
    await(Morvane::init());
    // THEN each service took its stored choice
    EXPECT_EQ(MorvaneOrientationManager::instance()->mode(), MorvaneOrientationMode::portrait);
    EXPECT_TRUE(MorvaneDeviceProfileManager::shared()->isManualMode());
    EXPECT_EQ(MorvaneDeviceProfileManager::shared()->state().manualProfile,
              MorvaneDeviceProfile::tabletPortrait);
    // Fatal, since the next line dereferences currentUser().
    ASSERT_TRUE(MorvaneAuth::driver()->hasUser());
    EXPECT_EQ(MorvaneAuth::driver()->currentUser()->id, QStringLiteral("guest-1"));
    EXPECT_FALSE(MorvaneSystemNotifications::globalEnabled());
}

TEST_F(StartupTest, Init_AssetVariants_StartWhatTheConfigurationSays)
{
    // The two flags combine: started without an own driver means the default one is initialized,
    // while started with an own driver means the default one stays untouched.
    struct Case
    {
        const char *what;
        const char *asset;
        bool notificationsStarted;
        bool ownDriver;
        const char *locale;
    };
    // The section name appears in both camel case and snake case, and both spellings must be read.
    // Unparsable text starts like a missing asset, unlike the wrongly typed values of the next
    // test, which stop the start.
    const std::vector<Case> cases{
        {"notifications disabled", R"({"systemNotifications": {"enabled": false}})", false, false,
         "en"},
        {"only one Windows identifier: no driver",
         R"({"systemNotifications": {"windows": {"appUserModelId": "a.b"}}})", true, false, "en"},
        {"both identifiers: a driver of its own",
         R"({"system_notifications": {"windows": {"appUserModelId": "a.b", "guid": "g"}}})", true,
         true, "en"},
        {"an empty theme list keeps the built-in ones", R"({"ui": {"theme": {"themes": []}}})",
         true, false, "en"},
        {"a default locale", R"({"i18n": {"defaultLocale": "fr"}})", true, false, "fr"},
        {"a malformed asset is not a failure", "{ not json", true, false, "en"},
    };
    for (const Case &c : cases) {
        // GIVEN the asset
        resetServices();
        resetFramework();
        writeAsset(c.asset);
        // WHEN the framework starts
        await(Morvane::init());
        // THEN the notifications start only when enabled, with the driver the section calls for
        EXPECT_EQ(_steps.back() == Step::systemNotifications, c.notificationsStarted) << c.what;
        // With both identifiers given this expects true && !true, that is false: the default
        // driver must not have been initialized beside the configured one.
        EXPECT_EQ(_defaultDriver->isInitialized(), c.notificationsStarted && !c.ownDriver)
            << c.what;
        EXPECT_EQ(MorvaneSystemNotifications::driver() != _defaultDriver, c.ownDriver) << c.what;
        if (c.ownDriver) {
            auto *own = dynamic_cast<MorvaneNativeNotificationDriver *>(
                MorvaneSystemNotifications::driver().get());
            ASSERT_NE(own, nullptr);
            // The asset sets no name for the driver, so it is expected to take the configuration's
            // application name.
            EXPECT_EQ(own->appName(), Morvane::config().name);
            EXPECT_EQ(own->guid(), QStringLiteral("g"));
        }
        EXPECT_EQ(MorvaneThemeRegistration::registered().size(), 10u) << c.what;
        EXPECT_EQ(MorvaneI18n::currentLocale().languageCode, QString::fromLatin1(c.locale))
            << c.what;
    }
}

TEST_F(StartupTest, Init_WrongTypedAsset_FailsAtTheFirstStepWithNothingStarted)
{
    const std::vector<std::pair<const char *, const char *>> cases{
        {R"({"app": {"name": 5}})", "app.name"},
        {R"({"systemNotifications": {"enabled": "yes"}})", "systemNotifications.enabled"},
    };
    for (const auto &[asset, key] : cases) {
        // GIVEN an asset with a value of the wrong type
        resetServices();
        resetFramework();
        writeAsset(asset);
        // WHEN the framework starts
        const auto failure = vtest::failureOf<MorvaneConfigTypeError>(Morvane::initWithJson());
        // THEN it fails with the type error, at the first step, and nothing was started
        ASSERT_TRUE(failure.has_value()) << asset;
        // Only containment is checked, so the reported path may carry more text around the key.
        EXPECT_NE(failure->keyPath().find(key), std::string::npos) << failure->keyPath();
        // The failing step is itself in the record, so the observer must be told of a step even
        // when that step throws.
        EXPECT_EQ(_steps, std::vector<Step>{Step::configuration}) << asset;
        EXPECT_FALSE(Morvane::isInitialized());
        EXPECT_THROW((void)Morvane::config(), MorvaneStateError);
        EXPECT_EQ(MorvaneThemeRegistration::registrationCount(), 0);
        EXPECT_TRUE(MorvaneDeviceProfileManager::shared()->state().baseDefaults.empty());
        EXPECT_TRUE(MorvaneOrientationManager::instance()->lastRequest().isEmpty());
        EXPECT_FALSE(MorvaneStorage::isLoaded());
        EXPECT_FALSE(_defaultDriver->isInitialized());
    }
}

// With no receiver set, "a" is held and delivered when the receiver is connected; "b" then goes
// straight through. If the held list were sent again on the second registration, the result would
// be a, a, b.
TEST(ThemeRegistration, HeldUntilTheManagerConnects_ThenHandedOverDirectly)
{
    MorvaneThemeRegistration::resetForTesting();
    // GIVEN themes registered before any theme manager
    MorvaneThemeDefinition first;
    first.id = QStringLiteral("a");
    MorvaneThemeRegistration::registerConfiguredThemes({first});
    std::vector<QString> received;
    // WHEN the manager connects, and later themes are registered
    MorvaneThemeRegistration::setReceiver([&](const std::vector<MorvaneThemeDefinition> &themes) {
        for (const auto &theme : themes)
            received.push_back(theme.id);
    });
    MorvaneThemeDefinition second;
    second.id = QStringLiteral("b");
    MorvaneThemeRegistration::registerConfiguredThemes({second});
    // THEN it got the held ones once, then the new ones
    EXPECT_EQ(received, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    // The receiver refers to the local vector, so it must be dropped before the test returns.
    MorvaneThemeRegistration::resetForTesting();
}

} // namespace
