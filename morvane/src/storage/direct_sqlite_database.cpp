#include "morvane_database.h"
#include "storage_errors.h"
#include "storage_log.h"

#include <QDir>
#include <QFuture>
#include <QPromise>
#include <QStandardPaths>
#include <QVariantMap>

#include <qcoro/qcorofuture.h>

#include <vengine/application_identity.h>
#include <vengine/sqlite/database_registry.h>
#include <vengine/sqlite/databases_path.h>
#include <vengine/user_folders.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>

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

namespace sqlite = vengine::sqlite;
using vengine::MethodOutcome;

/// The direct binding's databases: the same registry, workers and checks as the host's
/// plug-in. Single instances are per process, whichever factory opened them. Never destroyed:
/// handles kept in static objects may still close at exit.
sqlite::DatabaseRegistry &registry()
{
    static auto *instance = new sqlite::DatabaseRegistry;
    return *instance;
}

/// The registry's error answer as the exception the plug-in's client raises for it too.
DatabaseException toException(const MethodOutcome &outcome)
{
    const QVariantMap details = outcome.details.toMap();
    std::optional<int> resultCode;
    if (details.contains(QStringLiteral("resultCode")))
        resultCode = details.value(QStringLiteral("resultCode")).toInt();
    return DatabaseException(outcome.code, outcome.message, resultCode,
                             details.value(QStringLiteral("sql")).toString());
}

/// Makes one registry call and waits on the event loop for its answer.
QCoro::Task<QVariant> call(std::function<void(sqlite::DatabaseRegistry::Reply)> request)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    auto outcome = std::make_shared<MethodOutcome>();
    request([promise, outcome](const MethodOutcome &answer) {
        *outcome = answer;
        promise->finish();
    });
    auto finishing = qCoro(done).waitForFinished();
    co_await finishing;
    if (outcome->kind != MethodOutcome::Kind::Success)
        throw toException(*outcome);
    co_return outcome->value;
}

/// One open database number, shared by the handles that single instance gave it. When the
/// last handle goes without closing it, it is closed once its queued statements have run.
class Connection
{
public:
    explicit Connection(qint64 id) : _id(id) {}

    ~Connection()
    {
        if (_closed.exchange(true))
            return;
        auto closed = std::make_shared<std::promise<void>>();
        std::future<void> done = closed->get_future();
        registry().close(_id, [closed](const MethodOutcome &) { closed->set_value(); });
        done.wait();
    }

    qint64 id() const { return _id; }
    /// True for the first caller only: the one who closes the number.
    bool claimClose() { return !_closed.exchange(true); }

private:
    const qint64 _id;
    std::atomic_bool _closed{false};
};

/// The handle for `id`: single-instance opens of one path share its connection.
std::shared_ptr<Connection> connectionFor(qint64 id)
{
    static std::mutex mutex;
    static std::map<qint64, std::weak_ptr<Connection>> connections;
    std::lock_guard lock(mutex);
    std::erase_if(connections, [](const auto &entry) { return entry.second.expired(); });
    if (auto existing = connections[id].lock())
        return existing;
    auto connection = std::make_shared<Connection>(id);
    connections[id] = connection;
    return connection;
}

class DirectSqliteDatabase final : public MorvaneDatabase
{
public:
    DirectSqliteDatabase(QString path, std::shared_ptr<Connection> connection)
        : _path(std::move(path)), _connection(std::move(connection))
    {
    }

    QString path() const override { return _path; }

    QCoro::Task<void> execute(QString sql, QVariantList arguments) override
    {
        auto running = statement(sqlite::StatementKind::Execute, sql, arguments);
        co_await running;
    }

    QCoro::Task<SqlQueryResult> query(QString sql, QVariantList arguments) override
    {
        auto running = statement(sqlite::StatementKind::Query, sql, arguments);
        const QVariant reply = co_await running;
        co_return SqlQueryResult::fromReply(reply);
    }

    QCoro::Task<qint64> insert(QString sql, QVariantList arguments) override
    {
        auto running = statement(sqlite::StatementKind::Insert, sql, arguments);
        const QVariant reply = co_await running;
        co_return reply.toLongLong();
    }

    QCoro::Task<qint64> deleteRows(QString sql, QVariantList arguments) override
    {
        auto running = statement(sqlite::StatementKind::Changes, sql, arguments);
        const QVariant reply = co_await running;
        co_return reply.toLongLong();
    }

    QCoro::Task<bool> isOpen() override
    {
        const qint64 id = _connection->id();
        auto asking =
            call([id](sqlite::DatabaseRegistry::Reply reply) { registry().isOpen(id, reply); });
        const QVariant reply = co_await asking;
        co_return reply.toBool();
    }

    QCoro::Task<void> close() override
    {
        // A second close of the same connection has nothing left to do.
        if (!_connection->claimClose())
            co_return;
        const qint64 id = _connection->id();
        auto closing =
            call([id](sqlite::DatabaseRegistry::Reply reply) { registry().close(id, reply); });
        co_await closing;
    }

private:
    QCoro::Task<QVariant> statement(sqlite::StatementKind kind, QString sql, QVariantList arguments)
    {
        const qint64 id = _connection->id();
        return call([id, kind, sql, arguments](sqlite::DatabaseRegistry::Reply reply) {
            registry().run(id, kind, sql, arguments, reply);
        });
    }

    QString _path;
    std::shared_ptr<Connection> _connection;
};

class DirectSqliteFactory final : public MorvaneDatabaseFactory
{
public:
    QCoro::Task<QString> getDatabasesPath() override
    {
        QString error;
        const QString path = sqlite::databasesPath(&error);
        if (path.isEmpty())
            throw DatabaseException(QStringLiteral("io_error"), error);
        co_return path;
    }

    QCoro::Task<std::shared_ptr<MorvaneDatabase>> openDatabase(QString path,
                                                               DatabaseOpenOptions options) override
    {
        sqlite::OpenRequest request;
        request.path = path;
        request.readOnly = options.readOnly;
        request.version = options.version;
        request.onConfigure = options.onConfigure;
        request.singleInstance = options.singleInstance;
        auto opening = call(
            [request](sqlite::DatabaseRegistry::Reply reply) { registry().open(request, reply); });
        const QVariant reply = co_await opening;
        const qint64 id = reply.toLongLong();
        co_return std::make_shared<DirectSqliteDatabase>(path, connectionFor(id));
    }
};

} // namespace

std::shared_ptr<MorvaneDatabaseFactory> createDirectSqliteFactory()
{
    return std::make_shared<DirectSqliteFactory>();
}

} // namespace morvane
