#include "accounts_test_support.h"

#include "config/config_asset_reader.h"
#include "config/morvane_config.h"
#include "core/morvane.h"
#include "data/morvane_data.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"

#include <QEventLoop>
#include <QTimer>

namespace accounts_test {

void installShippedConfig()
{
    auto reader =
        std::make_shared<MorvaneDirectoryAssetReader>(QStringLiteral(VINTOR_CONNECT_SOURCE_DIR));
    auto config = std::make_shared<MorvaneConfig>(await(MorvaneConfig::loadFromAsset(reader)));
    Morvane::installConfig(std::move(config));
}

void ShippedConfigTest::SetUp()
{
    _dataHome = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(_dataHome->isValid());
    _savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", _dataHome->path().toUtf8());
    Morvane::resetForTesting();
    MorvaneStorage::resetForTesting();
    MorvaneData::resetForTesting();
    await(SqliteStorageDriver::shared().resetForTesting());
    installShippedConfig();
}

void ShippedConfigTest::TearDown()
{
    // Writes that nobody awaits (a chosen line, a central) finish before the stores go.
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    await(SqliteStorageDriver::shared().resetForTesting());
    MorvaneStorage::resetForTesting();
    MorvaneData::resetForTesting();
    Morvane::resetForTesting();
    qputenv("XDG_DATA_HOME", _savedDataHome);
    _dataHome.reset();
}

void ShippedConfigTest::restart()
{
    await(SqliteStorageDriver::shared().resetForTesting());
    MorvaneStorage::resetForTesting();
    MorvaneData::resetForTesting();
}

QString ShippedConfigTest::databaseFile(const QString &name) const
{
    return _dataHome->path() + QStringLiteral("/vintor_connect/databases/") + name;
}

} // namespace accounts_test
