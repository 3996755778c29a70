#pragma once

#include "config/config_json.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <vtest/await.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace morvane;

namespace vengine {
class Engine;
}

namespace morvane {
class MorvaneDatabaseFactory;
}

namespace storage_test {

/// Counts what reaches the real factory and its databases; everything is passed on.
struct DatabaseCounters
{
    int opens = 0;
    QStringList statements;
    [[nodiscard]] int count(const QString &sqlStart) const;
};

/// Installs a counting wrapper around the real factory (plug-in or direct, whatever
/// `getMorvaneDatabaseFactory` gives) into the process-wide SQLite driver.
std::shared_ptr<DatabaseCounters> installCountingFactory();

/// Which SQLite access the code under test goes through.
enum class SqliteBackend { HostPlugin, DirectBinding };

std::string backendName(const ::testing::TestParamInfo<SqliteBackend> &info);

using vtest::await;

/// Lets queued events (such as persistence events) run.
void processEvents();

/// Installs a configuration whose `storage` section is `storage` and marks the framework
/// initialised.
void installStorageConfig(const MorvaneJson &storage = MorvaneJson::object());

/// The rows of `sql` on the file `path`, read with a separate connection, each value as text
/// ("NULL" for null).
std::vector<QStringList> queryFile(const QString &path, const QString &sql);
/// Runs `sql` on the file `path` with a separate connection; throws on failure.
void execFile(const QString &path, const QString &sql);

/// Captures the messages of the category "morvane.storage" while alive.
class StorageLogCapture
{
public:
    StorageLogCapture();
    ~StorageLogCapture();
    [[nodiscard]] QStringList messages() const;
    [[nodiscard]] bool contains(const QString &text) const;
};

/// Names the application as the softphone does (its data folder, keychain service, configuration
/// asset), for tests that run the framework and the host's plug-ins without App. Every program
/// linking this support starts so named.
void useTestApplicationIdentity();

/// A private data folder: XDG_DATA_HOME points at a fresh temporary folder between `enter`
/// and `leave`. Entering also names the application (`useTestApplicationIdentity`).
class PrivateDataHome
{
public:
    /// Makes the folder, points XDG_DATA_HOME at it and resets the framework and its stores.
    void enter();
    /// Points XDG_DATA_HOME back where it was and removes the folder.
    void leave();

    [[nodiscard]] QString path() const { return _dir->path(); }
    /// The database file `name` in the folder the framework keeps its databases in.
    [[nodiscard]] QString databaseFile(const QString &name) const;

private:
    std::unique_ptr<QTemporaryDir> _dir;
    QByteArray _saved;
};

/// As a new process: the shared SQLite driver's handles and the record and settings stores
/// forgotten; files and configuration kept.
void resetStores();
/// `resetStores`, then the framework's configuration and initialised flag too.
void resetFramework();

/// Each test gets a private data folder, fresh stores and drivers, and either a UI engine with
/// the host's SQLite plug-in registered (as the program has) or no engine at all.
class StorageBackendTest : public ::testing::TestWithParam<SqliteBackend>
{
public:
    StorageBackendTest();
    ~StorageBackendTest() override;

protected:
    void SetUp() override;
    void TearDown() override;

    /// The databases folder of this test.
    [[nodiscard]] QString databasesDir() const;
    [[nodiscard]] QString databaseFile(const QString &name) const;

    /// As a new process: memory, loaded flag, open handles and ensured tables forgotten
    /// (the configuration stays).
    void restart();

private:
    PrivateDataHome _dataHome;
    std::unique_ptr<vengine::Engine> _engine;
};

} // namespace storage_test
