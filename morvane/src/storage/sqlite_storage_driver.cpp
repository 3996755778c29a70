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

const QString kSettingsTable = QStringLiteral("morvane_settings");
const QString kSettingsDatabase = QStringLiteral("morvane_settings.db");
const QString kAppDatabase = QStringLiteral("morvane_app.db");

QString builtInDatabaseName(StorageStrategy strategy)
{
    return strategy == StorageStrategy::forSettings ? kSettingsDatabase : kAppDatabase;
}

/// A candidate file name: checked against the name rule, then given its ".db".
QString finishedDatabaseName(const QString &candidate, StorageStrategy strategy)
{
    return withDatabaseExtension(
        checkedConfiguredDatabaseName(candidate, builtInDatabaseName(strategy)));
}

QString quotedTable(const QString &table)
{
    return quotedSqlIdentifier(table, QStringLiteral("collectionName"));
}

QString compactJson(const MorvaneJson &value)
{
    return QString::fromStdString(value.dump());
}

} // namespace

SqliteStorageDriver &SqliteStorageDriver::shared()
{
    static SqliteStorageDriver instance;
    return instance;
}

QString SqliteStorageDriver::resolveSettingsDatabaseName()
{
    if (!Morvane::isInitialized())
        return kSettingsDatabase;
    const QString name = Morvane::config()
                             .storage.getEffectiveSqliteConfig(StorageStrategy::forSettings)
                             .defaultDatabaseName;
    if (name.isEmpty())
        return kSettingsDatabase;
    return finishedDatabaseName(name, StorageStrategy::forSettings);
}

QString SqliteStorageDriver::resolveDatabaseName(const StoragePolicy &policy,
                                                 const StoredRecord *record)
{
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

QCoro::Task<std::shared_ptr<MorvaneDatabase>> SqliteStorageDriver::getDatabase(QString databaseName)
{
    if (auto it = _openDatabases.find(databaseName); it != _openDatabases.end()) {
        const Database cached = it->second;
        bool open = false;
        try {
            auto isOpenTask = cached->isOpen();
            open = co_await isOpenTask;
        } catch (const std::exception &) {
            open = false;
        }
        if (open)
            co_return cached;
        auto again = _openDatabases.find(databaseName);
        if (again != _openDatabases.end()) {
            if (again->second != cached)
                co_return again->second; // reopened by someone else meanwhile
            _openDatabases.erase(again);
        }
    }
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
        if (!_factory)
            _factory = getMorvaneDatabaseFactory();
        const auto factory = _factory;
        auto getDatabasesPathTask = factory->getDatabasesPath();
        const QString folder = co_await getDatabasesPathTask;
        const QString path = folder.isEmpty() || folder == QLatin1String("/")
                                 ? databaseName
                                 : folder + QLatin1Char('/') + databaseName;
        DatabaseOpenOptions options;
        options.version = 1;
        options.onConfigure = {QStringLiteral("PRAGMA foreign_keys = ON")};
        options.readOnly = false;
        options.singleInstance = true;
        auto openDatabaseTask = factory->openDatabase(path, options);
        database = co_await openDatabaseTask;
    } catch (...) {
        error = std::current_exception();
    }
    if (auto it = _pendingOpens.find(databaseName);
        it != _pendingOpens.end() && it->second == pending)
        _pendingOpens.erase(it);
    if (error) {
        pending->fail(error);
        std::rethrow_exception(error);
    }
    _openDatabases[databaseName] = database;
    pending->complete(database);
    co_return database;
}

QCoro::Task<void> SqliteStorageDriver::ensureTable(Database database, QString databaseName,
                                                   QString table)
{
    const std::pair<QString, QString> key{databaseName, table};
    if (_ensuredTables.contains(key))
        co_return;
    if (auto it = _pendingTables.find(key); it != _pendingTables.end()) {
        const auto pending = it->second;
        auto waitTask = pending->wait();
        co_await waitTask;
        co_return;
    }
    const auto pending = morvane_async::SharedCompletion<void>::create();
    _pendingTables[key] = pending;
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
    _ensuredTables.insert(key);
    pending->complete();
}

QCoro::Task<void> SqliteStorageDriver::createTable(Database database, QString table)
{
    if (table == kSettingsTable) {
        const QString create = QStringLiteral("CREATE TABLE IF NOT EXISTS morvane_settings (\n"
                                              "  key TEXT PRIMARY KEY,\n"
                                              "  value TEXT NOT NULL,\n"
                                              "  updated_at TEXT NOT NULL\n"
                                              ")");
        auto executeTask = database->execute(create);
        co_await executeTask;
    } else {
        const QString quoted = quotedSqlIdentifier(table, QStringLiteral("collectionName"));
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
        const QString createIndex =
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (updated_at DESC)")
                .arg(index, quoted);
        auto executeTask3 = database->execute(createIndex);
        co_await executeTask3;
    }
}

QCoro::Task<std::shared_ptr<MorvaneDatabase>> SqliteStorageDriver::openTable(QString databaseName,
                                                                             QString table)
{
    // The name is checked before the file is even opened.
    (void)quotedSqlIdentifier(table, QStringLiteral("collectionName"));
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
    auto ensureTableTask = ensureTable(database, name, kSettingsTable);
    co_await ensureTableTask;
    co_return database;
}

QCoro::Task<void> SqliteStorageDriver::saveRecord(StoredRecord record)
{
    const QString databaseName = resolveDatabaseName(record.policy, &record);
    const QString table = record.policy.collectionName;
    auto openTableTask = openTable(databaseName, table);
    Database database = co_await openTableTask;
    const QString sql =
        QStringLiteral("INSERT OR REPLACE INTO %1 (id, data, updated_at) VALUES (?, ?, ?)")
            .arg(quotedTable(table));
    const QVariantList arguments{record.id, compactJson(record.data),
                                 record.updatedAt.toIso8601String()};
    auto insertTask = database->insert(sql, arguments);
    co_await insertTask;
}

QCoro::Task<void> SqliteStorageDriver::list(StoragePolicy policy, RecordSink sink)
{
    const QString databaseName = resolveDatabaseName(policy);
    const QString table = policy.collectionName;
    auto openTableTask = openTable(databaseName, table);
    Database database = co_await openTableTask;
    const QString sql =
        QStringLiteral("SELECT data FROM %1 ORDER BY updated_at DESC").arg(quotedTable(table));
    auto queryTask = database->query(sql);
    const SqlQueryResult result = co_await queryTask;
    int row = 0;
    for (const QVariantList &values : result.rows) {
        ++row;
        const QString what = QStringLiteral("row %1 in %2").arg(row).arg(databaseName);
        const QVariant data = values.value(0);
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
    const QString databaseName = resolveDatabaseName(policy);
    const QString table = policy.collectionName;
    auto openTableTask = openTable(databaseName, table);
    Database database = co_await openTableTask;
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(quotedTable(table));
    const QVariantList arguments{id};
    auto deleteRowsTask = database->deleteRows(sql, arguments);
    co_await deleteRowsTask;
}

QCoro::Task<void> SqliteStorageDriver::clear(StoragePolicy policy)
{
    const QString databaseName = resolveDatabaseName(policy);
    const QString table = policy.collectionName;
    auto openTableTask = openTable(databaseName, table);
    Database database = co_await openTableTask;
    const QString sql = QStringLiteral("DELETE FROM %1").arg(quotedTable(table));
    auto deleteRowsTask = database->deleteRows(sql);
    co_await deleteRowsTask;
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
        if (value.is_discarded())
            value = text.toStdString();
        values.insert(key, std::move(value));
    }
    co_return values;
}

QCoro::Task<void> SqliteStorageDriver::setKeyValue(QString key, MorvaneJson value)
{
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
    const auto databases = std::exchange(_openDatabases, {});
    _pendingOpens.clear();
    _ensuredTables.clear();
    _pendingTables.clear();
    _factory.reset();
    for (const auto &[name, database] : databases) {
        try {
            auto closeTask = database->close();
            co_await closeTask;
        } catch (const std::exception &) {
        }
    }
}

} // namespace morvane
