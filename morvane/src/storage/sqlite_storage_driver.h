#pragma once

#include "storage/async_primitives.h"
#include "storage/morvane_database.h"
#include "storage/storage_driver.h"

#include <QHash>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace morvane {

/// Records in one table per collection of a SQLite file in the databases folder, and the
/// settings table `morvane_settings`. Every database file is opened once per process and
/// shared by the settings table and the record collections.
class SqliteStorageDriver final : public IMorvaneStorageDriver
{
public:
    SqliteStorageDriver() = default;

    /// The process-wide instance, used by the settings store and registered by the record
    /// facade for the `sqlite` driver type.
    static SqliteStorageDriver &shared();

    QCoro::Task<void> saveRecord(StoredRecord record) override;
    QCoro::Task<void> list(StoragePolicy policy, RecordSink sink) override;
    QCoro::Task<void> remove(QString id, StoragePolicy policy) override;
    QCoro::Task<void> clear(StoragePolicy policy) override;
    /// One SQLite transaction (BEGIN IMMEDIATE, then COMMIT, or ROLLBACK when `body` or the
    /// commit fails) on the database file of `policy`'s collection, through the connection
    /// every other operation on that file shares. It covers the record collections of that
    /// file. While it runs, every other statement on the file, of this driver and of the
    /// settings store, waits until it has ended, and so does a second transaction; an
    /// operation that `body` makes past the transaction on the same file therefore waits for
    /// ever.
    QCoro::Task<void> transaction(StoragePolicy policy, TransactionBody body) override;

    // Settings table.

    /// Every row of `morvane_settings`, values decoded from JSON (raw text when not JSON).
    QCoro::Task<QHash<QString, MorvaneJson>> getAllKeyValues();
    /// Upserts one row with the value as compact JSON text and the current local time.
    QCoro::Task<void> setKeyValue(QString key, MorvaneJson value);
    QCoro::Task<void> removeKeyValue(QString key);

    /// The open database for a file name in the databases folder; single-flight per name.
    QCoro::Task<std::shared_ptr<MorvaneDatabase>> getDatabase(QString databaseName);

    /// The file of the settings table: the `forSettings` SQLite name, ".db" appended.
    [[nodiscard]] static QString resolveSettingsDatabaseName();
    /// The file of a record operation; `record` is given by saves only.
    [[nodiscard]] static QString resolveDatabaseName(const StoragePolicy &policy,
                                                     const StoredRecord *record = nullptr);

    /// Tests only: closes every handle and forgets the factory and the ensured tables, as in
    /// a new process.
    QCoro::Task<void> resetForTesting();
    /// Tests only: the factory to use instead of `getMorvaneDatabaseFactory`.
    void setFactoryForTesting(std::shared_ptr<MorvaneDatabaseFactory> factory)
    {
        _factory = std::move(factory);
    }

private:
    using Database = std::shared_ptr<MorvaneDatabase>;
    using PendingOpen = morvane_async::SharedCompletion<Database>;
    class Transaction;

    // The record operations, run inside `transaction` when one is given.
    QCoro::Task<void> saveRecordIn(Transaction *transaction, StoredRecord record);
    QCoro::Task<void> listIn(Transaction *transaction, StoragePolicy policy, RecordSink sink);
    QCoro::Task<void> removeIn(Transaction *transaction, QString id, StoragePolicy policy);
    QCoro::Task<void> clearIn(Transaction *transaction, StoragePolicy policy);

    QCoro::Task<Database> openTable(QString databaseName, QString table,
                                    Transaction *transaction = nullptr);
    QCoro::Task<void> ensureTable(Database database, QString databaseName, QString table);
    QCoro::Task<void> createTable(Database database, QString table);
    QCoro::Task<Database> openSettings();

    std::shared_ptr<MorvaneDatabaseFactory> _factory;
    std::map<QString, Database> _openDatabases;
    std::map<QString, std::shared_ptr<PendingOpen>> _pendingOpens;
    /// (database name, table name) pairs whose table exists in this process.
    std::set<std::pair<QString, QString>> _ensuredTables;
    /// Table creations under way, so that concurrent first uses run the statements once.
    std::map<std::pair<QString, QString>, std::shared_ptr<morvane_async::SharedCompletion<void>>>
        _pendingTables;
    /// Counts the resets: work begun before one finishes on the handles and files it began
    /// with, and leaves what it learnt out of the caches above, which belong to what came after.
    std::uint64_t _generation = 0;
};

} // namespace morvane
