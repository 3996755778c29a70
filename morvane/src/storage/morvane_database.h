#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace morvane {

/// The rows a query returned, columns in the statement's order. Values are null, qlonglong,
/// double, QString or QByteArray.
struct SqlQueryResult
{
    QStringList columns;
    QList<QVariantList> rows;

    /// A query's answer as both SQLite back ends give it: {"columns": [...], "rows": [[...]]}.
    static SqlQueryResult fromReply(const QVariant &reply)
    {
        const QVariantMap answer = reply.toMap();
        SqlQueryResult result;
        for (const QVariant &column : answer.value(QStringLiteral("columns")).toList())
            result.columns.append(column.toString());
        for (const QVariant &row : answer.value(QStringLiteral("rows")).toList())
            result.rows.append(row.toList());
        return result;
    }
};

/// How to open a database file.
struct DatabaseOpenOptions
{
    std::optional<qint64> version;
    /// Statements run right after opening; their failures are ignored.
    QStringList onConfigure;
    bool readOnly = false;
    /// An already open handle for the same path is shared instead of opening a second one.
    bool singleInstance = true;
};

/// An open SQLite database. Its statements run one after another on the database's own
/// worker; every call is awaited from the event loop and fails with `DatabaseException`.
/// Values are always bound to the statement's parameters, never written into its text.
class MorvaneDatabase
{
public:
    virtual ~MorvaneDatabase() = default;

    [[nodiscard]] virtual QString path() const = 0;
    virtual QCoro::Task<void> execute(QString sql, QVariantList arguments = {}) = 0;
    virtual QCoro::Task<SqlQueryResult> query(QString sql, QVariantList arguments = {}) = 0;
    /// The rowid of the inserted row.
    virtual QCoro::Task<qint64> insert(QString sql, QVariantList arguments = {}) = 0;
    /// The number of rows the DELETE removed.
    virtual QCoro::Task<qint64> deleteRows(QString sql, QVariantList arguments = {}) = 0;
    virtual QCoro::Task<bool> isOpen() = 0;
    /// Closes the handle once the statements queued before have run.
    virtual QCoro::Task<void> close() = 0;
};

/// Where database files live and how they are opened: the host's SQLite plug-in or the
/// library's own binding.
class MorvaneDatabaseFactory
{
public:
    virtual ~MorvaneDatabaseFactory() = default;

    /// The absolute databases folder, created when missing.
    virtual QCoro::Task<QString> getDatabasesPath() = 0;
    /// Opens (creating unless read-only) the file at the absolute `path`.
    virtual QCoro::Task<std::shared_ptr<MorvaneDatabase>>
    openDatabase(QString path, DatabaseOpenOptions options) = 0;
};

/// The host's SQLite plug-in when the process's UI engine has it registered, else the
/// library's direct SQLite binding.
std::shared_ptr<MorvaneDatabaseFactory> getMorvaneDatabaseFactory();

/// The library's direct SQLite binding (one worker thread per open database).
std::shared_ptr<MorvaneDatabaseFactory> createDirectSqliteFactory();

/// The client of the host's SQLite plug-in on the channel "vintor/sqlite" of the process's
/// UI engine; throws `DatabaseException` ("unavailable") without an engine.
std::shared_ptr<MorvaneDatabaseFactory> createPluginSqliteFactory();

/// The databases folder on this platform: ${XDG_DATA_HOME:-$HOME/.local/share}/<name>/databases
/// on Linux, <name> being the application identity's data folder name (empty variables count
/// as unset). Empty while the application has named no data folder. Not created here.
QString defaultDatabasesPath();

} // namespace morvane
