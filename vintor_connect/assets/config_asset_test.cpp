#include "app/app_identity.h"
#include "config/config_asset_reader.h"
#include "config/morvane_config.h"

#include <QFile>

#include <gtest/gtest.h>
#include <vtest/await.h>

using namespace morvane;

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

namespace {

MorvaneConfig loadShipped()
{
    vintor::installAppIdentity();
    auto loading = MorvaneConfig::loadFromAsset(MorvaneAssetReader::resources());
    return vtest::await(std::move(loading));
}

} // namespace

TEST(ShippedConfigAsset, Resource_IsAJsonObject)
{
    // GIVEN the asset compiled into the program, where the application's identity names it
    QFile file(QStringLiteral(":/") + vintor::appIdentity().configAssetPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // THEN it decodes to an object (a broken asset would silently fall back to the defaults)
    const MorvaneJson asset =
        MorvaneJson::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    ASSERT_FALSE(asset.is_discarded());
    EXPECT_TRUE(asset.is_object());
}

TEST(ShippedConfigAsset, Storage_SavedAndListedRecordsShareDatabaseFiles)
{
    // WHEN start-up loads the shipped asset over the built-in document
    const MorvaneConfig config = loadShipped();
    // THEN the settings table and "sip_accounts" resolve to vintor_settings.db, and the
    // localOnly collections ("contacts", "call_log") to vintor_app.db
    const MorvaneStorageConfig &storage = config.storage;
    EXPECT_EQ(storage.getEffectiveSqliteConfig(StorageStrategy::forSettings).defaultDatabaseName,
              QStringLiteral("vintor_settings.db"));
    EXPECT_EQ(storage.getEffectiveSqliteConfig(StorageStrategy::localOnly).defaultDatabaseName,
              QStringLiteral("vintor_app.db"));
    EXPECT_EQ(storage.getStrategy(StorageStrategy::forSettings).databaseName(),
              QStringLiteral("vintor_settings.db"));
    EXPECT_EQ(storage.getStrategy(StorageStrategy::localOnly).databaseName(),
              QStringLiteral("vintor_app.db"));
    for (StorageStrategy strategy : {StorageStrategy::forSettings, StorageStrategy::localOnly}) {
        const StrategyConfig row = storage.getStrategy(strategy);
        EXPECT_EQ(row.localEngine.type, StorageDriverType::sqlite);
        EXPECT_EQ(row.remoteEngine.type, RemoteSyncType::none);
        EXPECT_EQ(row.retentionDays, 30);
    }
}

TEST(ShippedConfigAsset, AppAndNotificationChannels)
{
    const MorvaneConfig config = loadShipped();
    EXPECT_EQ(config.name, QStringLiteral("Vintor Doduror"));
    EXPECT_TRUE(config.systemNotifications.enabled);
    ASSERT_EQ(config.systemNotifications.channels.size(), 2u);
    EXPECT_EQ(config.systemNotifications.channels[0].id, QStringLiteral("incoming_call"));
    EXPECT_EQ(config.systemNotifications.channels[1].id, QStringLiteral("registration"));
    // The built-in themes and devices stay.
    EXPECT_EQ(config.theme.themes.size(), 10u);
    EXPECT_EQ(config.devices.size(), 9u);
}
