#include "morvane_database.h"
#include "storage_errors.h"

#include <vengine/engine.h>
#include <vengine/method_channel.h>

#include <QVariantMap>

namespace {

const QString kChannel = QStringLiteral("vintor/sqlite");

/// Calls the plug-in and turns its error answers into `DatabaseException`.
QCoro::Task<QVariant> callPlugin(vengine::MethodChannel channel, QString method,
                                 QVariantMap arguments)
{
    std::optional<DatabaseException> failure;
    try {
        co_return co_await channel.call(method, arguments);
    } catch (const vengine::PlatformException &e) {
        const QVariantMap details = e.details().toMap();
        std::optional<int> resultCode;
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

    QString path() const override { return _path; }

    QCoro::Task<void> execute(QString sql, QVariantList arguments) override
    {
        const QString method = QStringLiteral("execute");
        co_await callPlugin(_channel, method, statement(sql, arguments));
    }

    QCoro::Task<SqlQueryResult> query(QString sql, QVariantList arguments) override
    {
        const QString method = QStringLiteral("query");
        const QVariant reply = co_await callPlugin(_channel, method, statement(sql, arguments));
        const QVariantMap answer = reply.toMap();
        SqlQueryResult result;
        for (const QVariant &column : answer.value(QStringLiteral("columns")).toList())
            result.columns.append(column.toString());
        for (const QVariant &row : answer.value(QStringLiteral("rows")).toList())
            result.rows.append(row.toList());
        co_return result;
    }

    QCoro::Task<qint64> insert(QString sql, QVariantList arguments) override
    {
        const QString method = QStringLiteral("insert");
        const QVariant reply = co_await callPlugin(_channel, method, statement(sql, arguments));
        co_return toId(reply, method);
    }

    QCoro::Task<qint64> deleteRows(QString sql, QVariantList arguments) override
    {
        const QString method = QStringLiteral("delete");
        const QVariant reply = co_await callPlugin(_channel, method, statement(sql, arguments));
        co_return toId(reply, method);
    }

    QCoro::Task<bool> isOpen() override
    {
        const QString method = QStringLiteral("isOpen");
        const QVariant answer = co_await callPlugin(_channel, method, idArgument());
        co_return answer.toBool();
    }

    QCoro::Task<void> close() override
    {
        const QString method = QStringLiteral("closeDatabase");
        co_await callPlugin(_channel, method, idArgument());
    }

private:
    QVariantMap idArgument() const { return {{QStringLiteral("id"), _id}}; }

    QVariantMap statement(const QString &sql, const QVariantList &arguments) const
    {
        return {{QStringLiteral("id"), _id},
                {QStringLiteral("sql"), sql},
                {QStringLiteral("arguments"), arguments}};
    }

    vengine::MethodChannel _channel;
    qint64 _id;
    QString _path;
};

class PluginSqliteFactory final : public MorvaneDatabaseFactory
{
public:
    explicit PluginSqliteFactory(vengine::BinaryMessenger *messenger)
        : _channel(kChannel, messenger)
    {
    }

    QCoro::Task<QString> getDatabasesPath() override
    {
        const QString method = QStringLiteral("getDatabasesPath");
        const QVariant reply = co_await callPlugin(_channel, method, QVariantMap());
        co_return reply.toString();
    }

    QCoro::Task<std::shared_ptr<MorvaneDatabase>> openDatabase(QString path,
                                                               DatabaseOpenOptions options) override
    {
        QVariantMap arguments{{QStringLiteral("path"), path},
                              {QStringLiteral("readOnly"), options.readOnly},
                              {QStringLiteral("singleInstance"), options.singleInstance},
                              {QStringLiteral("onConfigure"), QVariant(options.onConfigure)}};
        if (options.version)
            arguments.insert(QStringLiteral("version"), *options.version);
        const QString method = QStringLiteral("openDatabase");
        const QVariant reply = co_await callPlugin(_channel, method, arguments);
        const qint64 id = toId(reply, method);
        co_return std::make_shared<PluginSqliteDatabase>(_channel, id, path);
    }

private:
    vengine::MethodChannel _channel;
};

} // namespace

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
