/*
 * Runs SQL on SQLite databases that a plug-in holds, reached over a method channel of the UI
 * engine. Opening a database yields a numeric id, and the handle built around it sends that id
 * with each later call, so the handle itself owns no connection. All calls pass through one
 * coroutine that turns channel errors into `DatabaseException`, which lets callers handle a single
 * error type. The last function chooses between this route and the direct SQLite binding.
 */
#include "morvane_database.h"
#include "storage_errors.h"

#include <vengine/engine.h>
#include <vengine/method_channel.h>

#include <QVariantMap>

namespace morvane {

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

namespace {

const QString channelName = QStringLiteral("vintor/sqlite");

/// Calls the plug-in and turns its error answers into `DatabaseException`.
QCoro::Task<QVariant> callPlugin(vengine::MethodChannel channel, QString method,
                                 QVariantMap arguments)
{
    // Each handler below fills this, so it holds a value whenever control reaches the final throw.
    // Success leaves through `co_return`, and an exception of another type passes through
    // untranslated.
    std::optional<DatabaseException> failure;
    try {
        auto callTask = channel.call(method, arguments);
        co_return co_await callTask;
    } catch (const vengine::PlatformException &e) {
        // Details that are not a map become an empty one, which leaves the result code unset and
        // the SQL text empty.
        const QVariantMap details = e.details().toMap();
        std::optional<int> resultCode;
        // The presence check keeps "no code given" apart from a real code 0, since `toInt()` on a
        // missing entry would also give 0.
        if (details.contains(QStringLiteral("resultCode")))
            resultCode = details.value(QStringLiteral("resultCode")).toInt();
        failure.emplace(e.code(), e.message(), resultCode,
                        details.value(QStringLiteral("sql")).toString());
    } catch (const vengine::MissingPluginException &e) {
        failure.emplace(QStringLiteral("unavailable"), QString::fromUtf8(e.what()));
    } catch (const vengine::CodecError &e) {
        failure.emplace(QStringLiteral("bad_args"), QString::fromUtf8(e.what()));
    }
    throw *failure;
}

// Converts the plug-in's answer to a 64-bit number. Text such as "12" converts to 12, while an
// invalid answer or "abc" throws `bad_args` naming the method that was called.
qint64 toId(const QVariant &value, const QString &method)
{
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    if (!ok)
        throw DatabaseException(QStringLiteral("bad_args"),
                                QStringLiteral("Unexpected answer to %1").arg(method));
    return id;
}

class PluginSqliteDatabase final : public MorvaneDatabase
{
public:
    PluginSqliteDatabase(vengine::MethodChannel channel, qint64 id, QString path)
        : _channel(std::move(channel)), _id(id), _path(std::move(path))
    {
    }

    // Gives back the path passed when the database was opened, without asking the plug-in.
    QString path() const override { return _path; }

    QCoro::Task<void> execute(QString sql, QVariantList arguments) override
    {
        const QString method = QStringLiteral("execute");
        auto calling = callPlugin(_channel, method, statement(sql, arguments));
        co_await calling;
    }

    QCoro::Task<SqlQueryResult> query(QString sql, QVariantList arguments) override
    {
        const QString method = QStringLiteral("query");
        auto calling = callPlugin(_channel, method, statement(sql, arguments));
        const QVariant reply = co_await calling;
        co_return SqlQueryResult::fromReply(reply);
    }

    QCoro::Task<qint64> insert(QString sql, QVariantList arguments) override
    {
        const QString method = QStringLiteral("insert");
        auto calling = callPlugin(_channel, method, statement(sql, arguments));
        const QVariant reply = co_await calling;
        // The statement has already been sent and answered here, so a throw from `toId` does not
        // mean that nothing was written.
        co_return toId(reply, method);
    }

    QCoro::Task<qint64> deleteRows(QString sql, QVariantList arguments) override
    {
        const QString method = QStringLiteral("delete");
        auto calling = callPlugin(_channel, method, statement(sql, arguments));
        const QVariant reply = co_await calling;
        co_return toId(reply, method);
    }

    QCoro::Task<bool> isOpen() override
    {
        const QString method = QStringLiteral("isOpen");
        auto calling = callPlugin(_channel, method, idArgument());
        const QVariant answer = co_await calling;
        // An answer that cannot be read as a boolean becomes false, so the database then counts as
        // closed.
        co_return answer.toBool();
    }

    // The handle keeps its id after this, and later calls still send it; whether the database is
    // open is known only to the plug-in.
    QCoro::Task<void> close() override
    {
        const QString method = QStringLiteral("closeDatabase");
        auto calling = callPlugin(_channel, method, idArgument());
        co_await calling;
    }

private:
    QVariantMap idArgument() const { return {{QStringLiteral("id"), _id}}; }

    // Binds the SQL and its arguments to this database's id. The arguments travel as a separate
    // list, never merged into the SQL text.
    QVariantMap statement(const QString &sql, const QVariantList &arguments) const
    {
        return {{QStringLiteral("id"), _id},
                {QStringLiteral("sql"), sql},
                {QStringLiteral("arguments"), arguments}};
    }

    // Passed by value to `callPlugin`, so the coroutine of a running call holds its own copy.
    vengine::MethodChannel _channel;
    qint64 _id;
    QString _path;
};

class PluginSqliteFactory final : public MorvaneDatabaseFactory
{
public:
    explicit PluginSqliteFactory(vengine::BinaryMessenger *messenger)
        : _channel(channelName, messenger)
    {
    }

    QCoro::Task<QString> getDatabasesPath() override
    {
        const QString method = QStringLiteral("getDatabasesPath");
        auto calling = callPlugin(_channel, method, QVariantMap());
        const QVariant reply = co_await calling;
        co_return reply.toString();
    }

    QCoro::Task<std::shared_ptr<MorvaneDatabase>> openDatabase(QString path,
                                                               DatabaseOpenOptions options) override
    {
        QVariantMap arguments{{QStringLiteral("path"), path},
                              {QStringLiteral("readOnly"), options.readOnly},
                              {QStringLiteral("singleInstance"), options.singleInstance},
                              {QStringLiteral("onConfigure"), QVariant(options.onConfigure)}};
        // Sent only when set, so the plug-in can tell a missing version from a given one.
        if (options.version)
            arguments.insert(QStringLiteral("version"), *options.version);
        const QString method = QStringLiteral("openDatabase");
        auto calling = callPlugin(_channel, method, arguments);
        const QVariant reply = co_await calling;
        const qint64 id = toId(reply, method);
        // The handle gets its own copy of the channel and does not refer back to the factory.
        co_return std::make_shared<PluginSqliteDatabase>(_channel, id, path);
    }

private:
    vengine::MethodChannel _channel;
};

} // namespace

// Throws `unavailable` when there is no engine or it has no messenger; it never returns null.
std::shared_ptr<MorvaneDatabaseFactory> createPluginSqliteFactory()
{
    auto *engine = vengine::Engine::instance();
    if (!engine || !engine->messenger())
        throw DatabaseException(QStringLiteral("unavailable"),
                                QStringLiteral("No UI engine in this process"));
    return std::make_shared<PluginSqliteFactory>(engine->messenger());
}

std::shared_ptr<MorvaneDatabaseFactory> getMorvaneDatabaseFactory()
{
    auto *engine = vengine::Engine::instance();
    // The pointers are tested before use because a process may run without an engine or a plug-in
    // registry; each such case ends at the direct binding.
    if (engine && engine->plugins() &&
        engine->plugins()->hasPlugin(QStringLiteral("SqlitePlugin"))) {
        try {
            return createPluginSqliteFactory();
        } catch (const std::exception &) {
            // Falls through to the library's own binding.
        }
    }
    return createDirectSqliteFactory();
}

} // namespace morvane
