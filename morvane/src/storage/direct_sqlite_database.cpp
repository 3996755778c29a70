#include "morvane_database.h"
#include "storage_errors.h"
#include "storage_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QStandardPaths>

#include <qcoro/qcorofuture.h>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <vengine/application_identity.h>
#include <vengine/user_folders.h>

#include <map>
#include <mutex>
#include <thread>

namespace morvane {

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

QString defaultDatabasesPath()
{
#if defined(Q_OS_MACOS)
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/databases");
#else
    // The host's SQLite plug-in and the App library's folders follow this same rule.
    const QString name = vengine::applicationIdentity().dataFolderName;
    if (name.isEmpty())
        return {};
    return QDir::cleanPath(vengine::xdgDataHome() + QLatin1Char('/') + name +
                           QStringLiteral("/databases"));
#endif
}

namespace {

/// The connection and the one thread that does all of its work, in posting order.
class SqliteWorker
{
public:
    using Job = std::function<void(sqlite3 *&)>;

    SqliteWorker() : _thread([this] { loop(); }) {}

    ~SqliteWorker()
    {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_one();
        _thread.join();
        if (_db)
            sqlite3_close_v2(_db);
    }

    void post(Job job)
    {
        {
            std::lock_guard lock(_mutex);
            _jobs.push_back(std::move(job));
        }
        _wake.notify_one();
    }

private:
    void loop()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(_mutex);
                _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
                if (_jobs.empty())
                    return;
                job = std::move(_jobs.front());
                _jobs.pop_front();
            }
            job(_db);
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stopping = false;
    sqlite3 *_db = nullptr;
    std::thread _thread;
};

[[noreturn]] void throwSqlite(sqlite3 *db, int rc, const QString &sql)
{
    const QString message =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw DatabaseException(QStringLiteral("sqlite_error"), message, rc & 0xff, sql);
}

void bindArgument(sqlite3 *db, sqlite3_stmt *statement, int index, const QVariant &value,
                  const QString &sql)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(statement, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(statement, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(statement, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(statement, index, value.toDouble());
            break;
        case QMetaType::QString: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement, index, text.constData(), int(text.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        default:
            throw DatabaseException(QStringLiteral("bad_args"),
                                    QStringLiteral("Unsupported argument type %1")
                                        .arg(QString::fromLatin1(value.typeName())),
                                    std::nullopt, sql);
        }
    }
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, sql);
}

QVariant columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
            sqlite3_column_bytes(statement, column)));
    case SQLITE_BLOB:
        return QVariant(
            QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                       sqlite3_column_bytes(statement, column)));
    default:
        return QVariant::fromValue(nullptr);
    }
}

struct StatementGuard
{
    sqlite3_stmt *statement = nullptr;
    ~StatementGuard() { sqlite3_finalize(statement); }
};

/// Runs one statement with its arguments bound; fills `result` with the rows when given.
void runStatement(sqlite3 *db, const QString &sql, const QVariantList &arguments,
                  SqlQueryResult *result)
{
    if (!db)
        throw DatabaseException(QStringLiteral("database_closed"),
                                QStringLiteral("The database is closed"), std::nullopt, sql);
    const QByteArray text = sql.toUtf8();
    StatementGuard guard;
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &guard.statement, &tail);
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, sql);
    if (!guard.statement)
        return; // only whitespace or a comment
    const int parameters = sqlite3_bind_parameter_count(guard.statement);
    if (parameters != arguments.size())
        throw DatabaseException(QStringLiteral("bad_args"),
                                QStringLiteral("The statement takes %1 arguments, %2 given")
                                    .arg(parameters)
                                    .arg(arguments.size()),
                                std::nullopt, sql);
    for (int i = 0; i < arguments.size(); ++i)
        bindArgument(db, guard.statement, i + 1, arguments.at(i), sql);
    const int columns = sqlite3_column_count(guard.statement);
    if (result) {
        for (int c = 0; c < columns; ++c)
            result->columns.append(QString::fromUtf8(sqlite3_column_name(guard.statement, c)));
    }
    while ((rc = sqlite3_step(guard.statement)) == SQLITE_ROW) {
        if (!result)
            continue;
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(columnValue(guard.statement, c));
        result->rows.append(std::move(row));
    }
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc, sql);
}

/// Posts `work` to the worker and waits on the event loop for its value or its error.
template <typename T>
QCoro::Task<T> onWorker(std::shared_ptr<SqliteWorker> worker, std::function<T(sqlite3 *&)> work)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    auto value = std::make_shared<std::optional<T>>();
    auto error = std::make_shared<std::exception_ptr>();
    worker->post([promise, value, error, work = std::move(work)](sqlite3 *&db) {
        try {
            value->emplace(work(db));
        } catch (...) {
            *error = std::current_exception();
        }
        promise->finish();
    });
    auto finishing = qCoro(done).waitForFinished();
    co_await finishing;
    if (*error)
        std::rethrow_exception(*error);
    co_return std::move(**value);
}

class DirectSqliteDatabase final : public MorvaneDatabase
{
public:
    DirectSqliteDatabase(QString path, std::shared_ptr<SqliteWorker> worker)
        : _path(std::move(path)), _worker(std::move(worker))
    {
    }

    QString path() const override { return _path; }
    bool openNow() const { return _open.load(); }

    QCoro::Task<void> execute(QString sql, QVariantList arguments) override
    {
        std::function<bool(sqlite3 *&)> work = [sql, arguments](sqlite3 *&db) {
            if (!db)
                throw DatabaseException(QStringLiteral("database_closed"),
                                        QStringLiteral("The database is closed"), std::nullopt,
                                        sql);
            // Several statements are allowed here; the arguments bind to the first.
            const QByteArray text = sql.toUtf8();
            const char *rest = text.constData();
            const char *end = rest + text.size();
            bool first = true;
            while (rest && rest < end) {
                sqlite3_stmt *statement = nullptr;
                const char *tail = nullptr;
                int rc = sqlite3_prepare_v2(db, rest, int(end - rest), &statement, &tail);
                if (rc != SQLITE_OK)
                    throwSqlite(db, rc, sql);
                rest = tail;
                if (!statement)
                    continue;
                StatementGuard guard{statement};
                const QVariantList bound = first ? arguments : QVariantList{};
                first = false;
                if (sqlite3_bind_parameter_count(statement) != bound.size())
                    throw DatabaseException(QStringLiteral("bad_args"),
                                            QStringLiteral("Argument count does not match"),
                                            std::nullopt, sql);
                for (int i = 0; i < bound.size(); ++i)
                    bindArgument(db, statement, i + 1, bound.at(i), sql);
                while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
                }
                if (rc != SQLITE_DONE)
                    throwSqlite(db, rc, sql);
            }
            return true;
        };
        auto running = onWorker<bool>(_worker, std::move(work));
        co_await running;
    }

    QCoro::Task<SqlQueryResult> query(QString sql, QVariantList arguments) override
    {
        std::function<SqlQueryResult(sqlite3 *&)> work = [sql, arguments](sqlite3 *&db) {
            SqlQueryResult result;
            runStatement(db, sql, arguments, &result);
            return result;
        };
        auto running = onWorker<SqlQueryResult>(_worker, std::move(work));
        co_return co_await running;
    }

    QCoro::Task<qint64> insert(QString sql, QVariantList arguments) override
    {
        std::function<qint64(sqlite3 *&)> work = [sql, arguments](sqlite3 *&db) {
            runStatement(db, sql, arguments, nullptr);
            return sqlite3_changes(db) > 0 ? qint64(sqlite3_last_insert_rowid(db)) : qint64(0);
        };
        auto running = onWorker<qint64>(_worker, std::move(work));
        co_return co_await running;
    }

    QCoro::Task<qint64> deleteRows(QString sql, QVariantList arguments) override
    {
        std::function<qint64(sqlite3 *&)> work = [sql, arguments](sqlite3 *&db) {
            runStatement(db, sql, arguments, nullptr);
            return qint64(sqlite3_changes(db));
        };
        auto running = onWorker<qint64>(_worker, std::move(work));
        co_return co_await running;
    }

    QCoro::Task<bool> isOpen() override { co_return _open.load(); }

    QCoro::Task<void> close() override
    {
        if (!_open.exchange(false))
            co_return;
        std::function<bool(sqlite3 *&)> work = [](sqlite3 *&db) {
            if (db)
                sqlite3_close_v2(db);
            db = nullptr;
            return true;
        };
        auto running = onWorker<bool>(_worker, std::move(work));
        co_await running;
    }

private:
    QString _path;
    std::shared_ptr<SqliteWorker> _worker;
    std::atomic_bool _open{true};
};

class DirectSqliteFactory final : public MorvaneDatabaseFactory
{
public:
    QCoro::Task<QString> getDatabasesPath() override
    {
        const QString path = defaultDatabasesPath();
        if (path.isEmpty())
            throw DatabaseException(QStringLiteral("io_error"),
                                    QStringLiteral("The application has not named its data "
                                                   "folder"));
        // Each missing level is made for this user only; existing ones are left alone.
        QString partial;
        for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            partial += QLatin1Char('/') + part;
            if (QFileInfo(partial).isDir())
                continue;
            if (!QDir().mkdir(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner) &&
                !QFileInfo(partial).isDir())
                throw DatabaseException(
                    QStringLiteral("io_error"),
                    QStringLiteral("Cannot create the databases folder %1").arg(path));
        }
        co_return path;
    }

    QCoro::Task<std::shared_ptr<MorvaneDatabase>> openDatabase(QString path,
                                                               DatabaseOpenOptions options) override
    {
        if (path.isEmpty() || !QFileInfo(path).isAbsolute())
            throw DatabaseException(
                QStringLiteral("bad_args"),
                QStringLiteral("The database path must be absolute: %1").arg(path));
        const QString key = QDir::cleanPath(path);
        if (options.singleInstance) {
            if (auto existing = openInstance(key))
                co_return existing;
        }
        auto worker = std::make_shared<SqliteWorker>();
        std::function<bool(sqlite3 *&)> work = [path, options](sqlite3 *&db) {
            if (!options.readOnly)
                QDir().mkpath(QFileInfo(path).absolutePath());
            const int flags = options.readOnly ? SQLITE_OPEN_READONLY
                                               : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
            sqlite3 *handle = nullptr;
            const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                           flags | SQLITE_OPEN_FULLMUTEX, nullptr);
            if (rc != SQLITE_OK) {
                const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle))
                                               : QString::fromUtf8(sqlite3_errstr(rc));
                sqlite3_close_v2(handle);
                throw DatabaseException(QStringLiteral("sqlite_error"),
                                        message + QStringLiteral(" (") + path + QLatin1Char(')'),
                                        rc & 0xff);
            }
            db = handle;
            for (const QString &statement : options.onConfigure) {
                try {
                    runStatement(db, statement, {}, nullptr);
                } catch (const std::exception &) {
                    // Configuration statements are best effort by contract.
                }
            }
            if (options.version && !options.readOnly) {
                SqlQueryResult current;
                runStatement(db, QStringLiteral("PRAGMA user_version"), {}, &current);
                const qint64 stored =
                    current.rows.isEmpty() ? 0 : current.rows.first().value(0).toLongLong();
                if (stored != *options.version) {
                    runStatement(db,
                                 QStringLiteral("PRAGMA user_version = %1").arg(*options.version),
                                 {}, nullptr);
                }
            }
            return true;
        };
        auto running = onWorker<bool>(worker, std::move(work));
        co_await running;
        auto database = std::make_shared<DirectSqliteDatabase>(path, std::move(worker));
        if (options.singleInstance) {
            // Another open of the same path may have finished while this one ran.
            if (auto existing = openInstance(key)) {
                auto closeTask = database->close();
                co_await closeTask;
                co_return existing;
            }
            std::lock_guard lock(_mutex);
            _instances[key] = database;
        }
        co_return database;
    }

private:
    std::shared_ptr<MorvaneDatabase> openInstance(const QString &key)
    {
        std::lock_guard lock(_mutex);
        auto it = _instances.find(key);
        if (it == _instances.end())
            return {};
        auto database = it->second.lock();
        if (!database || !database->openNow()) {
            _instances.erase(it);
            return {};
        }
        return database;
    }

    // Single instances are per process, like the plug-in's, whichever factory opened them.
    static inline std::mutex _mutex;
    static inline std::map<QString, std::weak_ptr<DirectSqliteDatabase>> _instances;
};

} // namespace

std::shared_ptr<MorvaneDatabaseFactory> createDirectSqliteFactory()
{
    return std::make_shared<DirectSqliteFactory>();
}

} // namespace morvane
