#pragma once

#include "config/config_json.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vengine {
class Engine;
}

class MorvaneDatabaseFactory;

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

/// Runs the task on a nested event loop and gives its value or rethrows its failure; fails
/// the test when it takes longer than `timeoutMs`.
template <typename T> T await(QCoro::Task<T> task, int timeoutMs = 20000)
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                value.emplace(true);
            } else {
                value.emplace(co_await task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.quit(); });
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("task did not complete in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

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
    std::unique_ptr<QTemporaryDir> _dataHome;
    QByteArray _savedDataHome;
    std::unique_ptr<vengine::Engine> _engine;
};

} // namespace storage_test
