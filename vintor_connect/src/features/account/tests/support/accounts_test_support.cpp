#include "accounts_test_support.h"

#include "config/config_asset_reader.h"
#include "config/morvane_config.h"
#include "core/morvane.h"

#include <vtest/await.h>

using namespace morvane;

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
    _dataHome.enter();
    if (HasFatalFailure())
        return;
    installShippedConfig();
}

void ShippedConfigTest::TearDown()
{
    // Writes that nobody awaits (a chosen line, a central) finish before the stores go. Their
    // end shows nowhere (they are the holders' own detached work), so they get a span.
    vtest::runFor(200);
    storage_test::resetFramework();
    _dataHome.leave();
}

void ShippedConfigTest::restart()
{
    storage_test::resetStores();
}

QString ShippedConfigTest::databaseFile(const QString &name) const
{
    return _dataHome.databaseFile(name);
}

} // namespace accounts_test
