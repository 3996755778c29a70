#include "vplugins/sqlite_plugin.h"

#include "database_worker.h"
#include "databases_path.h"

#include <vengine/method_channel.h>

#include <QDir>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

namespace vplugins {

namespace {

using sqlite::DatabaseWorker;
using sqlite::OpenRequest;
using sqlite::StatementKind;
using vengine::MethodCall;
using vengine::MethodOutcome;
using vengine::MethodResult;

const QString channelName = QStringLiteral("vintor/sqlite");

/// Reads one typed entry of a call's argument map; a failure names the entry.
class Arguments
{
public:
    explicit Arguments(const QVariant &arguments) : _map(arguments.toMap())
    {
        _valid = arguments.typeId() == QMetaType::QVariantMap ||
                 arguments.typeId() == QMetaType::QVariantHash;
    }

    bool valid() const { return _valid; }
    const QString &error() const { return _error; }

    /// True when the entry is there and not null.
    bool has(const QString &key) const { return !isAbsent(_map.value(key)); }

    bool id(qint64 *out) { return integer(QStringLiteral("id"), out, true); }

    bool integer(const QString &key, qint64 *out, bool required)
    {
        const QVariant value = _map.value(key);
        if (isAbsent(value) && !required)
            return true;
        if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
            return fail(key, QStringLiteral("an integer"));
        *out = value.toLongLong();
        return true;
    }

    bool text(const QString &key, QString *out)
    {
        const QVariant value = _map.value(key);
        if (value.typeId() != QMetaType::QString)
            return fail(key, QStringLiteral("a string"));
        *out = value.toString();
        // SQLite reads C strings: text after a NUL would be dropped without a word.
        if (out->contains(QChar(u'\0')))
            return fail(key, QStringLiteral("a string without NUL characters"));
        return true;
    }

    bool flag(const QString &key, bool *out)
    {
        const QVariant value = _map.value(key);
        if (isAbsent(value))
            return true;
        if (value.typeId() != QMetaType::Bool)
            return fail(key, QStringLiteral("a bool"));
        *out = value.toBool();
        return true;
    }

    bool list(const QString &key, QVariantList *out)
    {
        const QVariant value = _map.value(key);
        if (isAbsent(value))
            return true;
        if (value.typeId() != QMetaType::QVariantList)
            return fail(key, QStringLiteral("a list"));
        *out = value.toList();
        return true;
    }

    bool strings(const QString &key, QStringList *out)
    {
        QVariantList values;
        if (!list(key, &values))
            return false;
        for (const QVariant &value : values) {
            if (value.typeId() != QMetaType::QString)
                return fail(key, QStringLiteral("a list of strings"));
            out->append(value.toString());
        }
        return true;
    }

private:
    static bool isAbsent(const QVariant &value)
    {
        return !value.isValid() || value.typeId() == QMetaType::Nullptr;
    }

    bool fail(const QString &key, const QString &expected)
    {
        _error = QStringLiteral("\"%1\" must be %2").arg(key, expected);
        return false;
    }

    QVariantMap _map;
    bool _valid = false;
    QString _error;
};

void badArgs(const MethodResult &result, const QString &message)
{
    result.error(QStringLiteral("bad_args"), message);
}

void databaseClosed(const MethodResult &result, qint64 id)
{
    result.error(QStringLiteral("database_closed"),
                 QStringLiteral("Database %1 is not open").arg(id));
}

/// The channel's handler and the open databases. Lives on the messenger's thread; only the
/// workers' jobs run elsewhere, and they touch nothing of this object.
class SqlitePlugin : public QObject
{
public:
    SqlitePlugin(vengine::BinaryMessenger *messenger, QObject *parent) : QObject(parent)
    {
        QPointer<SqlitePlugin> self(this);
        vengine::MethodChannel(channelName, messenger)
            .setMethodCallHandler([self](const MethodCall &call, MethodResult result) {
                if (!self) {
                    result.notImplemented();
                    return;
                }
                self->handle(call, std::move(result));
            });
    }

    ~SqlitePlugin() override
    {
        // Workers finish their queues before they close, so no queued write is lost.
        _open.clear();
        _retired.clear();
    }

private:
    struct Database
    {
        std::unique_ptr<DatabaseWorker> worker;
        QString singleInstancePath; ///< Empty unless opened with singleInstance.
    };

    void handle(const MethodCall &call, const MethodResult &result)
    {
        dropFailedOpens();
        reapRetired();
        const QString &method = call.method;
        if (method == QLatin1String("getDatabasesPath")) {
            QString error;
            const QString path = sqlite::databasesPath(&error);
            if (path.isEmpty())
                result.error(QStringLiteral("io_error"), error);
            else
                result.success(path);
            return;
        }
        static const QHash<QString, StatementKind> statements{
            {QStringLiteral("execute"), StatementKind::Execute},
            {QStringLiteral("query"), StatementKind::Query},
            {QStringLiteral("insert"), StatementKind::Insert},
            {QStringLiteral("update"), StatementKind::Changes},
            {QStringLiteral("delete"), StatementKind::Changes},
        };
        const bool known = method == QLatin1String("openDatabase") ||
                           method == QLatin1String("closeDatabase") ||
                           method == QLatin1String("isOpen") || statements.contains(method);
        if (!known) {
            result.notImplemented();
            return;
        }
        Arguments args(call.arguments);
        if (!args.valid()) {
            badArgs(result, QStringLiteral("The arguments must be a map"));
            return;
        }
        if (method == QLatin1String("openDatabase"))
            openDatabase(args, result);
        else if (method == QLatin1String("closeDatabase"))
            closeDatabase(args, result);
        else if (method == QLatin1String("isOpen"))
            isOpen(args, result);
        else
            runStatement(statements.value(method), args, result);
    }

    void openDatabase(Arguments &args, const MethodResult &result)
    {
        OpenRequest request;
        bool singleInstance = false;
        qint64 version = 0;
        if (!args.text(QStringLiteral("path"), &request.path) ||
            !args.integer(QStringLiteral("version"), &version, false) ||
            !args.flag(QStringLiteral("readOnly"), &request.readOnly) ||
            !args.flag(QStringLiteral("singleInstance"), &singleInstance) ||
            !args.strings(QStringLiteral("onConfigure"), &request.onConfigure)) {
            badArgs(result, args.error());
            return;
        }
        if (!QDir::isAbsolutePath(request.path)) {
            badArgs(result, QStringLiteral("\"path\" must be absolute: %1").arg(request.path));
            return;
        }
        request.path = QDir::cleanPath(request.path);
        if (args.has(QStringLiteral("version")))
            request.version = version;

        if (singleInstance) {
            if (const auto it = _singleInstance.constFind(request.path);
                it != _singleInstance.constEnd()) {
                if (Database *database = find(it.value())) {
                    // Behind the first open on the same queue: answer once it is settled.
                    const qint64 id = it.value();
                    post(database, id, result, [id, result](DatabaseWorker &worker) {
                        if (worker.isOpen())
                            result.success(QVariant::fromValue<qlonglong>(id));
                        else
                            result.answer(worker.openFailure());
                    });
                    return;
                }
            }
        }
        const qint64 id = _nextId++;
        Database database{std::make_unique<DatabaseWorker>(),
                          singleInstance ? request.path : QString()};
        post(&database, id, result, [id, request, result](DatabaseWorker &worker) {
            const MethodOutcome outcome = worker.open(request);
            if (outcome.kind == MethodOutcome::Kind::Success)
                result.success(QVariant::fromValue<qlonglong>(id));
            else
                result.answer(outcome);
        });
        if (singleInstance)
            _singleInstance.insert(request.path, id);
        _open.emplace(id, std::move(database));
    }

    void closeDatabase(Arguments &args, const MethodResult &result)
    {
        qint64 id = 0;
        if (!args.id(&id)) {
            badArgs(result, args.error());
            return;
        }
        Database *database = find(id);
        if (!database) {
            databaseClosed(result, id);
            return;
        }
        post(database, id, result, [result](DatabaseWorker &w) {
            w.close();
            result.success(QVariant::fromValue(nullptr));
        });
        retire(forget(id));
    }

    void isOpen(Arguments &args, const MethodResult &result)
    {
        qint64 id = 0;
        if (!args.id(&id)) {
            badArgs(result, args.error());
            return;
        }
        Database *database = find(id);
        if (!database) {
            result.success(false);
            return;
        }
        post(database, id, result, [result](DatabaseWorker &w) { result.success(w.isOpen()); });
    }

    void runStatement(StatementKind kind, Arguments &args, const MethodResult &result)
    {
        qint64 id = 0;
        QString sql;
        QVariantList arguments;
        if (!args.id(&id) || !args.text(QStringLiteral("sql"), &sql) ||
            !args.list(QStringLiteral("arguments"), &arguments)) {
            badArgs(result, args.error());
            return;
        }
        Database *database = find(id);
        if (!database) {
            databaseClosed(result, id);
            return;
        }
        post(database, id, result, [kind, sql, arguments, result](DatabaseWorker &w) {
            result.answer(w.run(kind, sql, arguments));
        });
    }

    static void post(Database *database, qint64 id, const MethodResult &result,
                     DatabaseWorker::Job job)
    {
        // Only a worker this object already let go refuses jobs; never leave a call unanswered.
        if (!database->worker->post(std::move(job)))
            databaseClosed(result, id);
    }

    /// The open database under `id`, if any.
    Database *find(qint64 id)
    {
        const auto it = _open.find(id);
        return it == _open.end() ? nullptr : &it->second;
    }

    void retire(std::unique_ptr<DatabaseWorker> worker)
    {
        worker->finish();
        _retired.push_back(std::move(worker));
    }

    /// Opens that failed give no id to anyone; their workers are let go.
    void dropFailedOpens()
    {
        std::vector<qint64> failed;
        for (const auto &[id, database] : _open) {
            if (database.worker->openFailed())
                failed.push_back(id);
        }
        for (const qint64 id : failed)
            retire(forget(id));
    }

    std::unique_ptr<DatabaseWorker> forget(qint64 id)
    {
        const auto it = _open.find(id);
        std::unique_ptr<DatabaseWorker> worker = std::move(it->second.worker);
        if (!it->second.singleInstancePath.isEmpty())
            _singleInstance.remove(it->second.singleInstancePath);
        _open.erase(it);
        return worker;
    }

    /// Joins the threads of closed databases once they have ended; joining never waits.
    void reapRetired()
    {
        std::erase_if(_retired, [](const std::unique_ptr<DatabaseWorker> &worker) {
            return worker->finished();
        });
    }

    std::map<qint64, Database> _open;
    QHash<QString, qint64> _singleInstance;
    std::vector<std::unique_ptr<DatabaseWorker>> _retired;
    qint64 _nextId = 1;
};

} // namespace

void registerSqlitePlugin(vengine::PluginRegistrar *registrar)
{
    new SqlitePlugin(registrar->messenger(), registrar->owner());
}

} // namespace vplugins
