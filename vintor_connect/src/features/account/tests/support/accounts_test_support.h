#pragma once

#include "storage_test_support.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace morvane;

namespace accounts_test {

using storage_test::await;
using storage_test::processEvents;
using storage_test::queryFile;

/// Each test gets a private data folder (XDG_DATA_HOME), fresh settings store, record drivers
/// and database handles, and the shipped configuration asset installed as the framework's
/// configuration. SQLite is reached through the library's direct binding.
class ShippedConfigTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// As a new process: memory and handles forgotten, files and configuration kept.
    void restart();

    [[nodiscard]] QString dataHome() const { return _dataHome.path(); }
    [[nodiscard]] QString databaseFile(const QString &name) const;

private:
    storage_test::PrivateDataHome _dataHome;
};

/// The ids of `items`, in order.
template <typename Item> QStringList ids(const QList<Item> &items)
{
    QStringList result;
    for (const Item &item : items)
        result << item.id();
    return result;
}

/// Loads the shipped "assets/config/vintor_config.json" over the built-in configuration and
/// installs it, as start-up does.
void installShippedConfig();

} // namespace accounts_test
