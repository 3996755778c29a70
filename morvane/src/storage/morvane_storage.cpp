/*
 * Serves settings from one in-process map and copies changes through to the SQLite table when a
 * driver resolves. The first load merges the table's rows into that map, and concurrent callers
 * share it. setValue and remove change memory before they queue for the write lock and only log a
 * failed write, whereas storeValue writes first and lets the failure reach its caller. The JSON
 * variants send objects down these same paths as text. The map has no lock of its own, so callers
 * must not use it from several threads at once.
 */
#include "storage/morvane_storage.h"

#include "config/morvane_config.h"
#include "core/morvane.h"
#include "storage/async_primitives.h"
#include "storage/json_text.h"
#include "storage/sqlite_storage_driver.h"
#include "storage/storage_log.h"

#include <QHash>
#include <QSet>

namespace morvane {

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

namespace {

struct StoreState
{
    QHash<QString, MorvaneJson> memory;
    // Stays false when no driver resolves or the load fails, so a later ensureInitialized tries
    // again.
    bool loaded = false;
    // Set only while a load runs; callers arriving then wait on it instead of reading the table
    // again.
    std::shared_ptr<morvane_async::SharedCompletion<void>> pendingLoad;
    /// Keys written or removed while the table was not loaded yet: newer than anything a
    /// load running now or later can bring, so the load must not replace them.
    QSet<QString> changedBeforeLoad;
    /// Write-throughs reach the table in the order of the calls.
    morvane_async::FifoLock writeLock;
};

StoreState &state()
{
    static StoreState instance;
    return instance;
}

// Once the store is loaded no further merge happens, so later changes need no record.
void noteChange(const QString &key, bool hasDriver)
{
    auto &s = state();
    if (hasDriver && !s.loaded)
        s.changedBeforeLoad.insert(key);
}

} // namespace

// Evaluated afresh on every call, so a store first used before initialisation picks up the driver
// afterwards.
SqliteStorageDriver *MorvaneStorage::resolveDriver()
{
    if (!Morvane::isInitialized())
        return nullptr;
    const StrategyConfig strategy =
        Morvane::config().storage.getStrategy(StorageStrategy::forSettings);
    if (strategy.localEngine.type != StorageDriverType::sqlite)
        return nullptr;
    return &SqliteStorageDriver::shared();
}

bool MorvaneStorage::isLoaded()
{
    return state().loaded;
}

std::optional<MorvaneJson> MorvaneStorage::peek(const QString &key)
{
    const auto &memory = state().memory;
    const auto it = memory.constFind(key);
    if (it == memory.constEnd())
        return std::nullopt;
    return it.value();
}

QCoro::Task<void> MorvaneStorage::ensureInitialized()
{
    auto &s = state();
    if (s.loaded)
        co_return;
    if (s.pendingLoad) {
        // The local copy keeps the completion alive, since the loader resets the shared pointer
        // before completing it.
        const auto pending = s.pendingLoad;
        auto waitTask = pending->wait();
        co_await waitTask;
        co_return;
    }
    const auto pending = morvane_async::SharedCompletion<void>::create();
    // Published before the first suspension, so a second caller cannot start a load of its own.
    s.pendingLoad = pending;
    try {
        if (SqliteStorageDriver *driver = resolveDriver()) {
            auto getAllKeyValuesTask = driver->getAllKeyValues();
            const QHash<QString, MorvaneJson> rows = co_await getAllKeyValuesTask;
            auto &now = state();
            for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
                // If a key is set to "dark" during the read and its row still says "light", memory
                // keeps "dark"; a key removed meanwhile does not come back either.
                if (!now.changedBeforeLoad.contains(it.key()))
                    now.memory.insert(it.key(), it.value());
            }
            now.loaded = true;
            now.changedBeforeLoad.clear();
        }
    } catch (const std::exception &e) {
        qCWarning(lcMorvaneStorage).noquote()
            << QStringLiteral("Could not load the settings; working in memory: %1")
                   .arg(QString::fromUtf8(e.what()));
    }
    auto &after = state();
    // After a reset the field may already belong to a newer load, which must stay in place.
    if (after.pendingLoad == pending)
        after.pendingLoad.reset();
    // Reached after a failed load too; otherwise the waiters would never resume.
    pending->complete();
}

QCoro::Task<std::optional<MorvaneJson>> MorvaneStorage::getValue(QString key)
{
    if (!state().loaded) {
        auto loading = ensureInitialized();
        co_await loading;
    }
    const std::optional<MorvaneJson> value = peek(key);
    if (!value || value->is_null())
        co_return std::nullopt;
    co_return value;
}

QCoro::Task<void> MorvaneStorage::setValue(QString key, MorvaneJson value)
{
    // Happens before any suspension, so a peek during the write already sees the new value.
    state().memory.insert(key, value);
    SqliteStorageDriver *driver = resolveDriver();
    noteChange(key, driver != nullptr);
    if (!driver)
        co_return;
    auto acquireTask = state().writeLock.acquire();
    // Held until the coroutine ends, so the next queued write starts only after this one has
    // finished or failed.
    const auto turn = co_await acquireTask;
    try {
        auto setKeyValueTask = driver->setKeyValue(key, std::move(value));
        co_await setKeyValueTask;
    } catch (const std::exception &e) {
        qCWarning(lcMorvaneStorage).noquote()
            << QStringLiteral("Could not write the setting \"%1\"; kept in memory only: %2")
                   .arg(key, QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> MorvaneStorage::storeValue(QString key, MorvaneJson value)
{
    SqliteStorageDriver *driver = resolveDriver();
    if (driver) {
        auto acquireTask = state().writeLock.acquire();
        const auto turn = co_await acquireTask;
        auto setKeyValueTask = driver->setKeyValue(key, value);
        co_await setKeyValueTask;
    }
    // A write that throws never gets here, which leaves the old value in memory.
    state().memory.insert(key, std::move(value));
    noteChange(key, driver != nullptr);
}

QCoro::Task<void> MorvaneStorage::storeJson(QString key, MorvaneJson json)
{
    // Unlike in setJson, an encoding failure is thrown to the caller.
    auto storing = storeValue(std::move(key), MorvaneJson(json.dump()));
    co_await storing;
}

QCoro::Task<void> MorvaneStorage::remove(QString key)
{
    state().memory.remove(key);
    SqliteStorageDriver *driver = resolveDriver();
    noteChange(key, driver != nullptr);
    if (!driver)
        co_return;
    auto acquireTask = state().writeLock.acquire();
    const auto turn = co_await acquireTask;
    try {
        auto removeKeyValueTask = driver->removeKeyValue(key);
        co_await removeKeyValueTask;
    } catch (const std::exception &e) {
        qCWarning(lcMorvaneStorage).noquote()
            << QStringLiteral("Could not remove the setting \"%1\" from the table: %2")
                   .arg(key, QString::fromUtf8(e.what()));
    }
}

QCoro::Task<std::optional<MorvaneJson>> MorvaneStorage::getJson(QString key)
{
    auto getValueTask = getValue(std::move(key));
    const std::optional<MorvaneJson> value = co_await getValueTask;
    if (!value)
        co_return std::nullopt;
    if (value->is_object())
        co_return value;
    if (value->is_string()) {
        // Text that is not JSON, nests too deep or decodes to a list or number ends as nothing,
        // without an exception.
        const MorvaneJson decoded = parseJsonText(value->get<std::string>());
        if (decoded.is_object())
            co_return decoded;
    }
    co_return std::nullopt;
}

QCoro::Task<void> MorvaneStorage::setJson(QString key, MorvaneJson json)
{
    std::string text;
    try {
        text = json.dump();
    } catch (const std::exception &e) {
        qCWarning(lcMorvaneStorage).noquote()
            << QStringLiteral("Could not encode the setting \"%1\": %2")
                   .arg(key, QString::fromUtf8(e.what()));
        // The key keeps its previous value in memory and in the table.
        co_return;
    }
    auto setValueTask = setValue(std::move(key), MorvaneJson(std::move(text)));
    co_await setValueTask;
}

void MorvaneStorage::resetForTesting()
{
    auto &s = state();
    s.memory.clear();
    s.loaded = false;
    s.pendingLoad.reset();
    s.changedBeforeLoad.clear();
}

} // namespace morvane
