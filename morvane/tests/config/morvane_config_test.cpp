/*
 * Exercises the life of a configuration: loading it from an asset file, writing it back as JSON,
 * deriving storage presets and filling in sections that are absent. The loading tests write a file
 * through `AssetFolder`, hand its reader to `loadFromAsset`, wait for the result and compare it
 * with the defaults or inspect the error. The asset path is a static setting that outlives each
 * test, so a loading test must create its folder before it loads. The remaining tests need no
 * files.
 */
#include "config_test_support.h"

#include "config/config_asset_reader.h"
#include "core/morvane.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vtest/await.h>

using namespace morvane;

namespace {

using vtest::await;

/// An asset bundle in a temporary folder, named as the application's configuration asset.
class AssetFolder
{
public:
    // Sets the shared path anew for each folder, which also undoes the empty path that an earlier
    // test may have left behind. Nothing restores the previous value on destruction.
    AssetFolder() { MorvaneConfig::setAssetPath(QStringLiteral("assets/config/test_config.json")); }

    // Returns void because `ASSERT_TRUE` leaves the function with a plain return. A failed open is
    // recorded as a failure, but the calling test carries on.
    void write(const QByteArray &content)
    {
        // Opening a file for writing does not create its parent folders, so they have to exist
        // first.
        QDir(_dir.path()).mkpath(QStringLiteral("assets/config"));
        // Built from the current asset path, so the file lies where the loader will look. The path
        // must therefore be set when this runs.
        QFile file(QDir(_dir.path()).filePath(MorvaneConfig::assetPath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed when it goes out of scope, so the content is on disk
        // before any load starts.
        file.write(content);
    }
    // The reader is given just the folder's path, so this object must stay alive until the load
    // has finished.
    std::shared_ptr<MorvaneAssetReader> reader() const
    {
        return std::make_shared<MorvaneDirectoryAssetReader>(_dir.path());
    }

private:
    // Removes the folder and its content on destruction, so no test sees the file of another.
    QTemporaryDir _dir;
};

} // namespace

TEST(ConfigLoading, NoOrUnusableAsset_GivesBuiltInDocumentAlone)
{
    const MorvaneConfig defaults = MorvaneConfig::defaults();
    EXPECT_EQ(defaults.name, QStringLiteral("Kestrow Morvane"));
    EXPECT_EQ(defaults.ui().headerBar.defaultHeight, 56.0);
    EXPECT_EQ(defaults.theme.themes.size(), 10u);

    // Valid JSON that is not an object, broken JSON and an empty file all fall back to the
    // defaults without an exception, unlike a key of the wrong type inside an object.
    for (const QByteArray &content :
         {QByteArray("[1,2]"), QByteArray("{ not json"), QByteArray("\"text\""), QByteArray()}) {
        AssetFolder folder;
        folder.write(content);
        EXPECT_EQ(await(MorvaneConfig::loadFromAsset(folder.reader())), defaults)
            << content.toStdString();
    }
    // Nothing is written here, so the asset file does not exist at all.
    AssetFolder empty;
    EXPECT_EQ(await(MorvaneConfig::loadFromAsset(empty.reader())), defaults);

    // An application that named no asset gets the built-in document, whatever the bundle holds
    AssetFolder unnamed;
    // Must come before the path is cleared, since `write` takes the file's name from that same
    // path.
    unnamed.write(R"({"name": "Otra"})");
    MorvaneConfig::setAssetPath(QString());
    EXPECT_EQ(await(MorvaneConfig::loadFromAsset(unnamed.reader())), defaults);
}

TEST(ConfigLoading, WrongTypedKey_FailsLoadNamingKey_NothingInstalled)
{
    // GIVEN a framework not yet started and an asset whose app name is a number
    Morvane::resetForTesting();
    AssetFolder folder;
    // The storage entry is valid, which shows that one bad key fails the whole load and is not
    // merely skipped.
    folder.write(R"({"app":{"name":5},"storage":{"defaultStrategy":"localOnly"}})");
    // WHEN the configuration is loaded THEN the load fails with an error naming the key
    try {
        (void)await(MorvaneConfig::loadFromAsset(folder.reader()));
        FAIL() << "the load must fail";
    } catch (const MorvaneConfigTypeError &error) {
        EXPECT_EQ(error.keyPath(), "app.name");
        // The message gives the kind of value found, "an integer", and not the 5 itself.
        EXPECT_STREQ(error.what(),
                     "Configuration key \"app.name\" must be a text, found an integer");
    }
    // AND nothing reached the global holder
    EXPECT_FALSE(Morvane::isInitialized());
    EXPECT_THROW((void)Morvane::config(), MorvaneStateError);
}

TEST(ConfigLoading, BrokenAsset_WarnsInLogWithoutValues)
{
    // Static because the handler must be a plain function pointer: a lambda that captured a local
    // list would not convert to one. It is cleared first, as a static list keeps its content if
    // the test is repeated in one process.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { messages.append(text); });
    AssetFolder folder;
    // The outer object is never closed, so parsing fails after the password has already been read
    // past.
    folder.write(R"({"storage":{"engines":{"rabbitMq":{"password":"pw-secret"}}},)");
    const MorvaneConfig config = await(MorvaneConfig::loadFromAsset(folder.reader()));
    // Restored before the first assertion, because a failing `ASSERT_EQ` returns at once and would
    // leave the handler installed for later tests.
    qInstallMessageHandler(previous);

    EXPECT_EQ(config, MorvaneConfig::defaults());
    // Guards the index accesses below and requires exactly one message for the load.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("is not valid JSON")))
        << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains(QStringLiteral("pw-secret")));
}

TEST(ConfigLoading, WrongTypedSecret_ErrorNamesKeyButNotValue)
{
    AssetFolder folder;
    // A number where a text belongs raises the type error with the secret as the offending value,
    // the case where a message would be most likely to quote it.
    folder.write(R"({"storage":{"engines":{"rabbitMq":{"password":987654}}}})");
    try {
        (void)await(MorvaneConfig::loadFromAsset(folder.reader()));
        FAIL() << "the load must fail";
    } catch (const MorvaneConfigTypeError &error) {
        EXPECT_EQ(error.keyPath(), "storage.engines.rabbitMq.password");
        EXPECT_EQ(std::string(error.what()).find("987654"), std::string::npos);
    }
}

TEST(ConfigLoading, ValidAsset_MergedOverBuiltIn)
{
    AssetFolder folder;
    folder.write(R"({"app":{"name":"Vintor Doduror"},"ui":{"headerBar":{"showBrand":true}}})");
    const MorvaneConfig config = await(MorvaneConfig::loadFromAsset(folder.reader()));
    EXPECT_EQ(config.name, QStringLiteral("Vintor Doduror"));
    EXPECT_EQ(config.app().name, QStringLiteral("Vintor Doduror"));
    EXPECT_TRUE(config.header.showBrand);
    // The asset sets another key of this same section, so the height staying at 56 shows that
    // sections merge key by key.
    EXPECT_EQ(config.header.defaultHeight, 56.0);
    EXPECT_EQ(config.app().tagline, QStringLiteral("Modern Cross-Platform Framework"));
}

TEST(ConfigWriting, ToJson_SectionOrderAndRoundTrip)
{
    const MorvaneConfig config = MorvaneConfig::defaults();
    const MorvaneJson out = config.toJson();
    EXPECT_EQ(keysOf(out), (std::vector<std::string>{"app", "ui", "devices", "presets", "i18n",
                                                     "auth", "storage", "connectivity", "display",
                                                     "modules", "systemNotifications", "debug"}));
    // Optional fields without a value are left out: there is no `id` here, no light or dark brand
    // image under `branding`, and no `backgroundColor` or `headerHeight` under `workspace`.
    EXPECT_EQ(keysOf(out["app"]),
              (std::vector<std::string>{"name", "tagline", "version", "buildNumber", "environment",
                                        "footerText", "morvaneVersion", "branding"}));
    EXPECT_EQ(keysOf(out["app"]["branding"]),
              (std::vector<std::string>{"logoAsset", "logoAssetLight", "logoAssetDark",
                                        "brandAsset", "tagline", "versionText", "footerText"}));
    EXPECT_EQ(
        keysOf(out["ui"]),
        (std::vector<std::string>{"theme", "headerBar", "footerBar", "sideActionBar", "workspace",
                                  "sideSheet", "splashScreen", "profileScreen", "notifications"}));
    EXPECT_EQ(keysOf(out["ui"]["theme"]),
              (std::vector<std::string>{"defaultBrightness", "defaultThemeId", "availableFonts",
                                        "radiusPresets", "allowCustomThemes", "enableRemoteSync",
                                        "themes"}));
    EXPECT_EQ(keysOf(out["ui"]["workspace"]),
              (std::vector<std::string>{"allowPinning", "resizeHandleWidth", "minPaneWidth",
                                        "defaultSplitRatio", "paneGap"}));
    EXPECT_EQ(out["ui"]["footerBar"].dump(), R"({"defaultHeight":80.0,"centerItems":false})");
    // An empty channel list is still written, unlike an unset optional field.
    EXPECT_EQ(out["systemNotifications"].dump(), R"({"enabled":true,"channels":[]})");

    // Parsing the written form gives the same configuration.
    EXPECT_EQ(MorvaneConfig::fromJson(out), config);
    // Also for a configuration with presets, channels and asset values.
    const MorvaneConfig rich = loadWith(json(R"({"presets":{"p":{"description":"d",
        "overrides":{"storage":{"defaultStrategy":"inMemory"}}}},
        "systemNotifications":{"channels":[{"id":"c","description":"x"}],"windows":{"guid":"g"}},
        "ui":{"headerBar":{"maxVisibleActions":2,"dividerColor":"#fff"},
              "workspace":{"backgroundColor":"#000"}}})"));
    EXPECT_EQ(MorvaneConfig::fromJson(rich.toJson()), rich);
}

TEST(ConfigPresets, StoragePresetsFollowOverrides)
{
    // Preset `a` overrides the strategy, while `b` overrides nothing and must end up equal to the
    // base storage section.
    const MorvaneConfig config = loadWith(json(R"({"storage":{"defaultStrategy":"localOnly"},
        "presets":{"a":{"overrides":{"storage":{"defaultStrategy":"inMemory"}}},"b":{}}})"));
    ASSERT_EQ(config.presets.size(), 2u);
    ASSERT_EQ(config.storagePresets.size(), 2u);
    EXPECT_EQ(config.storagePresets[0].first, QStringLiteral("a"));
    EXPECT_EQ(config.storagePresets[0].second.defaultStrategy, StorageStrategy::inMemory);
    EXPECT_EQ(config.storagePresets[1].second, config.storage);
    // The storage in force is the section's own.
    EXPECT_EQ(config.storage.defaultStrategy, StorageStrategy::localOnly);
    EXPECT_EQ(config.presets[1].second.description, QString());
}

TEST(ConstantConfig, GettersAssembleMissingSections)
{
    // This configuration has no interface section, yet `ui()` and `app()` still return complete
    // values. Testing `hasUiSection` first proves that they are assembled on request.
    const MorvaneConfig constant = MorvaneConfig::constant();
    EXPECT_FALSE(constant.hasUiSection());
    const MorvaneUiConfig ui = constant.ui();
    EXPECT_EQ(ui.footerBar.defaultHeight, 80.0);
    EXPECT_EQ(ui.sideSheet.barrierOpacity, 0.31);
    EXPECT_EQ(ui.notifications.position, QStringLiteral("bottomCenter"));
    EXPECT_EQ(ui.sideActionBar.collapsible.position, MorvaneSideBarPosition::right);
    const MorvaneAppConfig app = constant.app();
    EXPECT_EQ(app.version, QStringLiteral("1.0.0"));
    EXPECT_EQ(app.environment, QStringLiteral("production"));
    EXPECT_EQ(app.footerText, QStringLiteral("Powered by Kestrow Morvane"));
    EXPECT_TRUE(constant.systemNotifications.enabled);
    // By contrast, the defaults do carry both sections.
    EXPECT_TRUE(MorvaneConfig::defaults().hasUiSection());
    EXPECT_TRUE(MorvaneConfig::defaults().hasAppSection());
}
