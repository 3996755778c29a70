/*
 * Stores records and settings as JSON text in SQLite files, opening files and creating tables the
 * first time they are needed. An operation resolves its file name, obtains the shared handle,
 * makes sure the table exists and then runs its statement. Callers that need the same file or
 * table at once share one pending completion. A transaction holds a gate on its file, so
 * statements from outside wait while its own go straight to the connection. Since any `co_await`
 * lets other work run, state is looked up again afterwards, and a generation counter shows whether
 * a reset happened in between.
 */
#include "storage/sqlite_storage_driver.h"

#include "config/morvane_config.h"
#include "core/morvane.h"
#include "storage/json_text.h"
#include "storage/storage_errors.h"
#include "storage/storage_log.h"
#include "storage/storage_names.h"

namespace morvane {

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

namespace {

// The settings statements further down spell this name out in their SQL, so changing it here means
// changing it there too.
const QString settingsTable = QStringLiteral("morvane_settings");
const QString settingsDatabase = QStringLiteral("morvane_settings.db");
const QString appDatabase = QStringLiteral("morvane_app.db");

// These names already end in ".db", so callers return them without `finishedDatabaseName`. Any
// strategy other than `forSettings` gets the app database.
QString builtInDatabaseName(StorageStrategy strategy)
{
    return strategy == StorageStrategy::forSettings ? settingsDatabase : appDatabase;
}

/// A candidate file name: checked against the name rule, then given its ".db".
QString finishedDatabaseName(const QString &candidate, StorageStrategy strategy)
{
    return withDatabaseExtension(
        checkedConfiguredDatabaseName(candidate, builtInDatabaseName(strategy)));
}

// SQL parameters can stand for values but not for table names, so the name has to be quoted into
// the statement text.
QString quotedTable(const QString &table)
{
    return quotedSqlIdentifier(table, QStringLiteral("collectionName"));
}

QString compactJson(const MorvaneJson &value)
{
    return QString::fromStdString(value.dump());
}

/// Keeps the statements of everyone else out of a database's connection while a transaction
/// runs on it: a statement inside BEGIN ... COMMIT belongs to the transaction, and would be
/// rolled back with it.
class TransactionGate
{
public:
    [[nodiscard]] bool busy() const { return bool(_active); }

    /// Resumes once no transaction holds the database. Nothing suspends between the return
    /// and the caller's next step, so a statement issued right after goes ahead of any
    /// transaction that begins later.
    QCoro::Task<void> waitUntilFree()
    {
        // Checked again after each wake-up: a transaction that waited too may have gone first.
        while (_active) {
            // `leave()` clears the member before completing, so this copy keeps the completion
            // alive for the waiter.
            const auto active = _active;
            auto waiting = active->wait();
            co_await waiting;
        }
    }

    /// Waits for the previous transaction, then holds the database.
    QCoro::Task<void> enter()
    {
        // Nothing suspends between the end of this wait and setting `_active`. If two transactions
        // wake together, the first one sets it, and the second finds it set in the loop and waits
        // again.
        auto waiting = waitUntilFree();
        co_await waiting;
        _active = morvane_async::SharedCompletion<void>::create();
    }

    // Clears the member before completing, so a waiter resumed from within `complete()` already
    // sees the gate free. Without a holder this does nothing.
    void leave()
    {
        if (const auto active = std::exchange(_active, nullptr))
            active->complete();
    }

private:
    // Null while no transaction holds the database; each transaction gets a fresh completion.
    std::shared_ptr<morvane_async::SharedCompletion<void>> _active;
};

/// The shared handle of one database file, as every operation outside a transaction gets it:
/// each statement first waits for the transaction holding the file, if any. The transaction's
/// own statements go to `inner` directly.
class GatedDatabase final : public MorvaneDatabase
{
public:
    explicit GatedDatabase(std::shared_ptr<MorvaneDatabase> inner)
        : _inner(std::move(inner)), _gate(std::make_shared<TransactionGate>())
    {
    }

    // Statements sent here skip the gate, so this is for the transaction that holds it.
    [[nodiscard]] const std::shared_ptr<MorvaneDatabase> &inner() const { return _inner; }
    [[nodiscard]] TransactionGate &gate() const { return *_gate; }

    QString path() const override { return _inner->path(); }

    QCoro::Task<void> execute(QString sql, QVariantList arguments) override
    {
        // The wait comes before the inner call is even created, so the statement cannot reach the
        // connection while a transaction holds it. The other statement methods follow the same
        // order.
        auto waiting = free();
        co_await waiting;
        auto running = _inner->execute(std::move(sql), std::move(arguments));
        co_await running;
    }

    QCoro::Task<SqlQueryResult> query(QString sql, QVariantList arguments) override
    {
        auto waiting = free();
        co_await waiting;
        auto running = _inner->query(std::move(sql), std::move(arguments));
        co_return co_await running;
    }

    QCoro::Task<qint64> insert(QString sql, QVariantList arguments) override
    {
        auto waiting = free();
        co_await waiting;
        auto running = _inner->insert(std::move(sql), std::move(arguments));
        co_return co_await running;
    }

    QCoro::Task<qint64> deleteRows(QString sql, QVariantList arguments) override
    {
        auto waiting = free();
        co_await waiting;
        auto running = _inner->deleteRows(std::move(sql), std::move(arguments));
        co_return co_await running;
    }

    // Neither this nor `close()` waits for the gate. `getDatabase` checks cached handles with
    // `isOpen()`, and that check would otherwise last as long as the running transaction.
    QCoro::Task<bool> isOpen() override { return _inner->isOpen(); }
    QCoro::Task<void> close() override { return _inner->close(); }

private:
    QCoro::Task<void> free()
    {
        // With no transaction running, the statement goes ahead without setting up a wait.
        if (!_gate->busy())
            co_return;
        // The gate outlives this wait even when the handle is dropped meanwhile.
        const auto gate = _gate;
        auto waiting = gate->waitUntilFree();
        co_await waiting;
    }

    std::shared_ptr<MorvaneDatabase> _inner;
    std::shared_ptr<TransactionGate> _gate;
};

// Builds the error without throwing it, leaving the throw to the caller.
InvalidArgumentError notCovered(const QString &databaseName, const QString &covered)
{
    return InvalidArgumentError(
        QStringLiteral("databaseName"), databaseName,
        QStringLiteral("The transaction covers the database %1 only").arg(covered));
}

} // namespace

/// The record operations of one running transaction: every statement goes to its connection
/// directly, past the gate that holds everyone else back.
class SqliteStorageDriver::Transaction final : public IMorvaneStorageTransaction
{
public:
    // `database` must be the inner connection. A gated handle would wait for the gate that this
    // very transaction holds, and neither would ever finish.
    Transaction(SqliteStorageDriver &driver, QString databaseName, Database database)
        : _driver(driver), _databaseName(std::move(databaseName)), _database(std::move(database))
    {
    }

    QCoro::Task<void> saveRecord(StoredRecord record) override
    {
        // Checked outside `guarded`, so a policy for another driver is refused without marking the
        // transaction as failed. No statement has run by then, and a body that catches the error
        // can still commit.
        require(record.policy);
        auto saveTask = guarded(_driver.saveRecordIn(this, std::move(record)));
        co_await saveTask;
    }
    QCoro::Task<void> list(StoragePolicy policy, RecordSink sink) override
    {
        require(policy);
        auto listTask = guarded(_driver.listIn(this, std::move(policy), std::move(sink)));
        co_await listTask;
    }
    QCoro::Task<void> remove(QString id, StoragePolicy policy) override
    {
        require(policy);
        auto removeTask = guarded(_driver.removeIn(this, std::move(id), std::move(policy)));
        co_await removeTask;
    }
    QCoro::Task<void> clear(StoragePolicy policy) override
    {
        require(policy);
        auto clearTask = guarded(_driver.clearIn(this, std::move(policy)));
        co_await clearTask;
    }

    /// The first failure of an operation, even one the body caught: SQLite may have ended the
    /// transaction with it, and what followed would then be kept statement by statement.
    [[nodiscard]] std::exception_ptr failure() const { return _failure; }

    /// The connection, for a statement on `databaseName`; throws when the transaction does not
    /// cover that file or has ended.
    [[nodiscard]] const Database &database(const QString &databaseName) const
    {
        // The first failure is reported again to every later operation, in preference to the "has
        // ended" error, so the original cause stays visible.
        if (_failure)
            std::rethrow_exception(_failure);
        if (_ended)
            throw InvalidArgumentError(QStringLiteral("transaction"), _databaseName,
                                       QStringLiteral("The transaction has ended"));
        // Compares resolved file names. A record whose metadata names another file is refused here
        // even when its policy matches, and because this happens inside `guarded`, the transaction
        // can no longer commit.
        if (databaseName != _databaseName)
            throw notCovered(databaseName, _databaseName);
        return _database;
    }

    [[nodiscard]] bool created(const QString &table) const
    {
        return _createdTables.contains(table);
    }
    void markCreated(const QString &table) { _createdTables.insert(table); }
    [[nodiscard]] const std::set<QString> &createdTables() const { return _createdTables; }
    // Called after the commit attempt and before any rollback, so an operation started while the
    // rollback runs is turned away.
    void end() { _ended = true; }

private:
    QCoro::Task<void> guarded(QCoro::Task<void> operation)
    {
        try {
            co_await operation;
        } catch (...) {
            // Later errors are often just consequences of the first, so only the first is kept.
            // The rethrow still tells the body about each one.
            if (!_failure)
                _failure = std::current_exception();
            throw;
        }
    }

    void require(const StoragePolicy &policy) const
    {
        // Another driver's collection cannot take part in SQLite's transaction.
        if (policy.localDriver != StorageDriverType::sqlite)
            throw InvalidArgumentError(
                QStringLiteral("localDriver"), toString(policy.localDriver),
                QStringLiteral("The transaction covers the SQLite database %1 only")
                    .arg(_databaseName));
    }

    // A plain reference, so the driver has to outlive the transaction.
    SqliteStorageDriver &_driver;
    QString _databaseName;
    Database _database;
    /// Tables first created inside the transaction: they exist for others only once it
    /// commits.
    std::set<QString> _createdTables;
    std::exception_ptr _failure;
    bool _ended = false;
};

// Created on the first call and then shared. Gates belong to the handles this instance caches, so
// callers exclude each other on a file only by going through the same driver.
SqliteStorageDriver &SqliteStorageDriver::shared()
{
    static SqliteStorageDriver instance;
    return instance;
}

QString SqliteStorageDriver::resolveSettingsDatabaseName()
{
    // The configuration is read only after initialisation; until then the settings live in the
    // built-in file.
    if (!Morvane::isInitialized())
        return settingsDatabase;
    const QString name = Morvane::config()
                             .storage.getEffectiveSqliteConfig(StorageStrategy::forSettings)
                             .defaultDatabaseName;
    if (name.isEmpty())
        return settingsDatabase;
    return finishedDatabaseName(name, StorageStrategy::forSettings);
}

// The first non-empty name wins: record metadata, then the policy, then the configured default,
// then the built-in name. With "a" in the metadata and "b" in the policy, a save goes to the file
// for "a". Listing, removing and clearing pass no record, so they would look in the file for "b".
QString SqliteStorageDriver::resolveDatabaseName(const StoragePolicy &policy,
                                                 const StoredRecord *record)
{
    // Metadata that is not an object, or whose `databaseName` is missing, empty or not a string,
    // is passed over without an error.
    if (record && record->metadata.is_object()) {
        const auto it = record->metadata.find("databaseName");
        if (it != record->metadata.end() && it->is_string() && !it->get<std::string>().empty())
            return finishedDatabaseName(QString::fromStdString(it->get<std::string>()),
                                        policy.strategy);
    }
    if (policy.databaseName && !policy.databaseName->isEmpty())
        return finishedDatabaseName(*policy.databaseName, policy.strategy);
    if (Morvane::isInitialized()) {
        const QString name =
            Morvane::config().storage.getEffectiveSqliteConfig(policy.strategy).defaultDatabaseName;
        if (!name.isEmpty())
            return finishedDatabaseName(name, policy.strategy);
    }
    return builtInDatabaseName(policy.strategy);
}

// Returns the cached handle if it is still open, joins an open already under way, or opens the
// file itself. Waiters get the opener's result, including its error.
QCoro::Task<std::shared_ptr<MorvaneDatabase>> SqliteStorageDriver::getDatabase(QString databaseName)
{
    // Work that began before a reset of the stores ends at its next step: the folder and the
    // handles it began with are no longer the stores', and what it would open or learn belongs
    // to nobody.
    const std::uint64_t generation = _generation;
    const auto resetMeanwhile = [databaseName] {
        return DatabaseException(
            QStringLiteral("unavailable"),
            QStringLiteral("%1: the stores were reset while it opened").arg(databaseName));
    };
    if (auto it = _openDatabases.find(databaseName); it != _openDatabases.end()) {
        // Copied out of the map because the entry may be replaced or erased during the wait below,
        // which would leave the iterator invalid.
        const Database cached = it->second;
        bool open = false;
        try {
            auto isOpenTask = cached->isOpen();
            open = co_await isOpenTask;
        } catch (const std::exception &) {
            // A handle that cannot answer is treated as closed and leads to a fresh open.
            open = false;
        }
        if (generation != _generation)
            throw resetMeanwhile();
        if (open)
            co_return cached;
        // Looked up anew after the suspension. The entry is erased only if it is still the handle
        // found closed; a different one was put there by another caller and is returned as it is.
        auto again = _openDatabases.find(databaseName);
        if (again != _openDatabases.end()) {
            if (again->second != cached)
                co_return again->second; // reopened by someone else meanwhile
            _openDatabases.erase(again);
        }
    }
    // Nothing suspends from here until the new entry is stored in `_pendingOpens`, so two callers
    // cannot both start opening the same file.
    if (auto it = _pendingOpens.find(databaseName); it != _pendingOpens.end()) {
        const auto pending = it->second;
        auto waitTask = pending->wait();
        co_return co_await waitTask;
    }

    const auto pending = PendingOpen::create();
    _pendingOpens[databaseName] = pending;
    Database database;
    std::exception_ptr error;
    try {
        // Chosen once and kept until a reset. This is inside the `try`, so a failure to get a
        // factory also reaches those waiting on `pending`.
        if (!_factory)
            _factory = getMorvaneDatabaseFactory();
        // The local copy keeps the factory alive across the waits, even if a reset drops the
        // member.
        const auto factory = _factory;
        auto getDatabasesPathTask = factory->getDatabasesPath();
        const QString folder = co_await getDatabasesPathTask;
        // A folder "/data" and the name "morvane_app.db" give "/data/morvane_app.db". With an
        // empty folder or "/", the bare name is used.
        const QString path = folder.isEmpty() || folder == QLatin1String("/")
                                 ? databaseName
                                 : folder + QLatin1Char('/') + databaseName;
        DatabaseOpenOptions options;
        options.version = 1;
        options.onConfigure = {QStringLiteral("PRAGMA foreign_keys = ON")};
        options.readOnly = false;
        options.singleInstance = true;
        auto openDatabaseTask = factory->openDatabase(path, options);
        // Wrapped before anyone sees it, so that all users share one gate; `transaction` relies on
        // finding this type.
        database = std::make_shared<GatedDatabase>(co_await openDatabaseTask);
    } catch (...) {
        error = std::current_exception();
    }
    // An open that outlived a reset counts as failed, and its handle is not cached.
    if (!error && generation != _generation)
        error = std::make_exception_ptr(resetMeanwhile());
    // After a reset, another open may have registered under the same name. Comparing the pointer
    // makes sure that only this call's own entry is removed.
    if (auto it = _pendingOpens.find(databaseName);
        it != _pendingOpens.end() && it->second == pending)
        _pendingOpens.erase(it);
    if (error) {
        // Waiters are failed before the rethrow; otherwise they would stay suspended for good.
        pending->fail(error);
        std::rethrow_exception(error);
    }
    // Cached before the waiters are released, so whatever they do next already finds the handle.
    _openDatabases[databaseName] = database;
    pending->complete(database);
    co_return database;
}

QCoro::Task<void> SqliteStorageDriver::ensureTable(Database database, QString databaseName,
                                                   QString table)
{
    // Keyed by file and table together, because the same table name can occur in several files.
    const std::pair<QString, QString> key{databaseName, table};
    if (_ensuredTables.contains(key))
        co_return;
    if (auto it = _pendingTables.find(key); it != _pendingTables.end()) {
        const auto pending = it->second;
        auto waitTask = pending->wait();
        // Rethrows the creator's error, so a waiter does not go on to use a missing table.
        co_await waitTask;
        co_return;
    }
    const auto pending = morvane_async::SharedCompletion<void>::create();
    // Stored before the first suspension, so a second caller finds it and does not run the same
    // statements.
    _pendingTables[key] = pending;
    const std::uint64_t generation = _generation;
    std::exception_ptr error;
    try {
        auto createTableTask = createTable(database, table);
        co_await createTableTask;
    } catch (...) {
        error = std::current_exception();
    }
    if (auto it = _pendingTables.find(key); it != _pendingTables.end() && it->second == pending)
        _pendingTables.erase(it);
    if (error) {
        pending->fail(error);
        std::rethrow_exception(error);
    }
    // After a reset the table may belong to a file no longer in use, so it is not remembered. The
    // callers still succeed, as their own database does have the table.
    if (generation == _generation)
        _ensuredTables.insert(key);
    pending->complete();
}

// Creates either the settings table or a record table with its index. Everything uses IF NOT
// EXISTS, so repeating it after a partial failure just adds what is missing.
QCoro::Task<void> SqliteStorageDriver::createTable(Database database, QString table)
{
    if (table == settingsTable) {
        const QString create = QStringLiteral("CREATE TABLE IF NOT EXISTS morvane_settings (\n"
                                              "  key TEXT PRIMARY KEY,\n"
                                              "  value TEXT NOT NULL,\n"
                                              "  updated_at TEXT NOT NULL\n"
                                              ")");
        auto executeTask = database->execute(create);
        co_await executeTask;
    } else {
        const QString quoted = quotedSqlIdentifier(table, QStringLiteral("collectionName"));
        // The table "notes" gets the index "idx_notes_updated". The full name is quoted as one
        // identifier, not assembled from quoted parts.
        const QString index =
            quotedSqlIdentifier(QStringLiteral("idx_") + table + QStringLiteral("_updated"),
                                QStringLiteral("collectionName"));
        const QString create = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\n"
                                              "  id TEXT PRIMARY KEY,\n"
                                              "  data TEXT NOT NULL,\n"
                                              "  updated_at TEXT NOT NULL\n"
                                              ")")
                                   .arg(quoted);
        auto executeTask2 = database->execute(create);
        co_await executeTask2;
        // Serves the newest-first order in `listIn`. Both names are filled in by a single `arg`
        // call, so a "%2" inside the first would not be replaced by the second.
        const QString createIndex =
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (updated_at DESC)")
                .arg(index, quoted);
        auto executeTask3 = database->execute(createIndex);
        co_await executeTask3;
    }
}

QCoro::Task<std::shared_ptr<MorvaneDatabase>>
SqliteStorageDriver::openTable(QString databaseName, QString table, Transaction *transaction)
{
    // The name is checked before the file is even opened.
    (void)quotedSqlIdentifier(table, QStringLiteral("collectionName"));
    if (transaction) {
        const Database database = transaction->database(databaseName);
        // `ensureTable` must not be used here. It could wait for a creation that itself waits at
        // the gate this transaction holds, and it would record the table for everyone before the
        // commit.
        if (!_ensuredTables.contains({databaseName, table}) && !transaction->created(table)) {
            auto createTableTask = createTable(database, table);
            co_await createTableTask;
            // Marked only after creation succeeded, so later operations in this transaction skip
            // it.
            transaction->markCreated(table);
        }
        co_return database;
    }
    auto getDatabaseTask = getDatabase(databaseName);
    Database database = co_await getDatabaseTask;
    auto ensureTableTask = ensureTable(database, databaseName, table);
    co_await ensureTableTask;
    co_return database;
}

QCoro::Task<std::shared_ptr<MorvaneDatabase>> SqliteStorageDriver::openSettings()
{
    const QString name = resolveSettingsDatabaseName();
    auto getDatabaseTask = getDatabase(name);
    Database database = co_await getDatabaseTask;
    auto ensureTableTask = ensureTable(database, name, settingsTable);
    co_await ensureTableTask;
    co_return database;
}

// Without a transaction, the operation uses the shared gated handle and waits its turn. The same
// holds for `list`, `remove` and `clear`.
QCoro::Task<void> SqliteStorageDriver::saveRecord(StoredRecord record)
{
    return saveRecordIn(nullptr, std::move(record));
}

QCoro::Task<void> SqliteStorageDriver::saveRecordIn(Transaction *transaction, StoredRecord record)
{
    const QString databaseName = resolveDatabaseName(record.policy, &record);
    const QString table = record.policy.collectionName;
    auto openTableTask = openTable(databaseName, table, transaction);
    Database database = co_await openTableTask;
    // A row with the same id is replaced as a whole; its old data is not merged.
    const QString sql =
        QStringLiteral("INSERT OR REPLACE INTO %1 (id, data, updated_at) VALUES (?, ?, ?)")
            .arg(quotedTable(table));
    // The time is stored as text, and `listIn` sorts by that text rather than by a date value.
    const QVariantList arguments{record.id, compactJson(record.data),
                                 record.updatedAt.toIso8601String()};
    auto insertTask = database->insert(sql, arguments);
    co_await insertTask;
}

QCoro::Task<void> SqliteStorageDriver::list(StoragePolicy policy, RecordSink sink)
{
    return listIn(nullptr, std::move(policy), std::move(sink));
}

QCoro::Task<void> SqliteStorageDriver::listIn(Transaction *transaction, StoragePolicy policy,
                                              RecordSink sink)
{
    const QString databaseName = resolveDatabaseName(policy);
    const QString table = policy.collectionName;
    auto openTableTask = openTable(databaseName, table, transaction);
    Database database = co_await openTableTask;
    const QString sql =
        QStringLiteral("SELECT data FROM %1 ORDER BY updated_at DESC").arg(quotedTable(table));
    auto queryTask = database->query(sql);
    // The complete result is in memory before the first record reaches the sink, so the query has
    // finished by then.
    const SqlQueryResult result = co_await queryTask;
    int row = 0;
    for (const QVariantList &values : result.rows) {
        ++row;
        // Rows are counted from 1 in the sorted order, so the newest record is described as "row 1
        // in morvane_app.db".
        const QString what = QStringLiteral("row %1 in %2").arg(row).arg(databaseName);
        const QVariant data = values.value(0);
        // A missing or non-text value is handed on as null JSON instead of being skipped, so
        // `deliver` still hears about the row.
        if (data.typeId() != QMetaType::QString) {
            deliver(sink, MorvaneJson(), table, what);
            continue;
        }
        const MorvaneJson object = parseJsonText(data.toString().toStdString());
        deliver(sink, object, table, what);
    }
}

QCoro::Task<void> SqliteStorageDriver::remove(QString id, StoragePolicy policy)
{
    return removeIn(nullptr, std::move(id), std::move(policy));
}

QCoro::Task<void> SqliteStorageDriver::removeIn(Transaction *transaction, QString id,
                                                StoragePolicy policy)
{
    const QString databaseName = resolveDatabaseName(policy);
    const QString table = policy.collectionName;
    auto openTableTask = openTable(databaseName, table, transaction);
    Database database = co_await openTableTask;
    // An id that is not stored matches no row, and the call still succeeds. A missing table has
    // been created by `openTable` before this runs.
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(quotedTable(table));
    const QVariantList arguments{id};
    auto deleteRowsTask = database->deleteRows(sql, arguments);
    co_await deleteRowsTask;
}

QCoro::Task<void> SqliteStorageDriver::clear(StoragePolicy policy)
{
    return clearIn(nullptr, std::move(policy));
}

QCoro::Task<void> SqliteStorageDriver::clearIn(Transaction *transaction, StoragePolicy policy)
{
    const QString databaseName = resolveDatabaseName(policy);
    const QString table = policy.collectionName;
    auto openTableTask = openTable(databaseName, table, transaction);
    Database database = co_await openTableTask;
    // Only the rows go. The table and its index stay, so the entry in `_ensuredTables` remains
    // true.
    const QString sql = QStringLiteral("DELETE FROM %1").arg(quotedTable(table));
    auto deleteRowsTask = database->deleteRows(sql);
    co_await deleteRowsTask;
}

// Takes the gate, begins, runs the body, then commits or rolls back and frees the gate. The body's
// operations have to go through the `work` object; a normal driver call on the same file awaited
// inside the body would wait for this transaction to end.
QCoro::Task<void> SqliteStorageDriver::transaction(StoragePolicy policy, TransactionBody body)
{
    const QString databaseName = resolveDatabaseName(policy);
    const std::uint64_t generation = _generation;
    auto getDatabaseTask = getDatabase(databaseName);
    const Database shared = co_await getDatabaseTask;
    // The inner connection and the gate are reachable only through this type.
    const auto gated = std::dynamic_pointer_cast<GatedDatabase>(shared);
    if (!gated)
        throw DatabaseException(QStringLiteral("unavailable"),
                                QStringLiteral("No transaction on %1").arg(databaseName));
    // `gated` keeps the gate alive for its waiters even if the handle is replaced meanwhile.
    auto enterTask = gated->gate().enter();
    co_await enterTask;
    const Database database = gated->inner();
    std::exception_ptr error;
    try {
        // IMMEDIATE takes the file's write lock now: another writer makes the transaction
        // fail before anything is changed, never halfway.
        auto beginTask = database->execute(QStringLiteral("BEGIN IMMEDIATE"));
        co_await beginTask;
    } catch (...) {
        // The language forbids `co_await` inside a handler, so the error is stored and dealt with
        // afterwards. The body's errors below are treated the same way, as the rollback has to be
        // awaited.
        error = std::current_exception();
    }
    if (error) {
        // Nothing has begun, so there is nothing to roll back, but the gate must be freed or later
        // statements on this file would wait forever.
        gated->gate().leave();
        std::rethrow_exception(error);
    }
    Transaction work(*this, databaseName, database);
    try {
        auto bodyTask = body(work);
        co_await bodyTask;
        // Blocks the commit even if the body swallowed the error of an operation and returned
        // normally.
        if (work.failure())
            std::rethrow_exception(work.failure());
        // A failed COMMIT can leave the transaction open, so its error takes the same path to
        // ROLLBACK as one from the body.
        auto commitTask = database->execute(QStringLiteral("COMMIT"));
        co_await commitTask;
    } catch (...) {
        error = std::current_exception();
    }
    work.end();
    if (error) {
        try {
            auto rollbackTask = database->execute(QStringLiteral("ROLLBACK"));
            co_await rollbackTask;
        } catch (const std::exception &e) {
            // SQLite may have rolled back already (some errors end the transaction).
            qCDebug(lcMorvaneStorage).noquote()
                << QStringLiteral("Rollback on %1: %2")
                       .arg(databaseName, QString::fromUtf8(e.what()));
        }
    } else if (generation == _generation) {
        // Only now do the new tables exist for other users. After a rollback or a reset they stay
        // unrecorded, and the next use creates them again if needed.
        for (const QString &table : work.createdTables())
            _ensuredTables.insert({databaseName, table});
    }
    // Freed only after the commit or rollback has finished, so a waiting statement cannot slip
    // into this transaction.
    gated->gate().leave();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<QHash<QString, MorvaneJson>> SqliteStorageDriver::getAllKeyValues()
{
    auto openSettingsTask = openSettings();
    Database database = co_await openSettingsTask;
    const QString sql = QStringLiteral("SELECT key, value FROM morvane_settings");
    auto queryTask = database->query(sql);
    const SqlQueryResult result = co_await queryTask;
    QHash<QString, MorvaneJson> values;
    for (const QVariantList &row : result.rows) {
        const QString key = row.value(0).toString();
        const QString text = row.value(1).toString();
        MorvaneJson value = parseJsonText(text.toStdString());
        // Text that is not valid JSON is returned as a plain string: a stored hello comes back as
        // the string "hello" and does not make the whole read fail.
        if (value.is_discarded())
            value = text.toStdString();
        values.insert(key, std::move(value));
    }
    co_return values;
}

QCoro::Task<void> SqliteStorageDriver::setKeyValue(QString key, MorvaneJson value)
{
    // Strings are stored with their JSON quotes, so the text "12" and the number 12 stay distinct
    // when read back.
    const QString text = compactJson(value);
    auto openSettingsTask = openSettings();
    Database database = co_await openSettingsTask;
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO morvane_settings "
                                       "(key, value, updated_at) VALUES (?, ?, ?)");
    const QVariantList arguments{key, text, MorvaneDateTime::now().toIso8601String()};
    auto insertTask = database->insert(sql, arguments);
    co_await insertTask;
}

QCoro::Task<void> SqliteStorageDriver::removeKeyValue(QString key)
{
    auto openSettingsTask = openSettings();
    Database database = co_await openSettingsTask;
    const QString sql = QStringLiteral("DELETE FROM morvane_settings WHERE key = ?");
    const QVariantList arguments{key};
    auto deleteRowsTask = database->deleteRows(sql, arguments);
    co_await deleteRowsTask;
}

QCoro::Task<void> SqliteStorageDriver::resetForTesting()
{
    // Raised before anything suspends, so opens and table creations still under way notice the
    // reset when they resume.
    ++_generation;
    // Moved into a local first, because a database opened while these are closing would otherwise
    // change the map during the loop.
    const auto databases = std::exchange(_openDatabases, {});
    // Dropping the entry does not strand its waiters: the opener holds its own pointer to the
    // completion and still fails or completes it.
    _pendingOpens.clear();
    _ensuredTables.clear();
    _pendingTables.clear();
    _factory.reset();
    for (const auto &[name, database] : databases) {
        // A handle that fails to close does not keep the remaining ones from being closed.
        try {
            auto closeTask = database->close();
            co_await closeTask;
        } catch (const std::exception &) {
        }
    }
}

} // namespace morvane
