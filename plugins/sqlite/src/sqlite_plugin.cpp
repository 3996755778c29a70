/*
 * Turns calls on one method channel into work for a shared database registry and sends the
 * outcomes back as answers. A call is first matched by name, then its argument map is checked
 * entry by entry, and only a fully checked request reaches the registry. Refusals found here are
 * answered at once on the calling thread, while registry outcomes come back through a callback
 * that holds a copy of the call's result. The handler keeps no per-call state, so the registry is
 * the only thing calls share.
 */
#include "vplugins/sqlite_plugin.h"

#include <vengine/method_channel.h>
#include <vengine/sqlite/database_registry.h>
#include <vengine/sqlite/databases_path.h>

#include <QDir>
#include <QHash>
#include <QObject>
#include <QPointer>

namespace vplugins {

namespace {

namespace sqlite = vengine::sqlite;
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
        // The type is tested apart from the conversion because toMap() gives an empty map for a
        // list, say, which would then look like a map with every entry missing.
        _valid = arguments.typeId() == QMetaType::QVariantMap ||
                 arguments.typeId() == QMetaType::QVariantHash;
    }

    bool valid() const { return _valid; }
    const QString &error() const { return _error; }

    /// True when the entry is there and not null.
    bool has(const QString &key) const { return !isAbsent(_map.value(key)); }

    // The id is required, so a missing or null one fails just like one of the wrong type.
    bool id(qint64 *out) { return integer(QStringLiteral("id"), out, true); }

    // An absent optional entry succeeds and leaves *out untouched, so a caller that must tell
    // "absent" from a real value has to ask has() as well.
    bool integer(const QString &key, qint64 *out, bool required)
    {
        const QVariant value = _map.value(key);
        if (isAbsent(value) && !required)
            return true;
        // The stored type is compared because toLongLong() would also convert "1" or 1.5. A
        // required entry that is absent matches neither type and fails here too.
        if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
            return fail(key, QStringLiteral("an integer"));
        *out = value.toLongLong();
        return true;
    }

    // There is no optional form: an absent entry has no string type and fails. An empty string
    // passes.
    bool text(const QString &key, QString *out)
    {
        const QVariant value = _map.value(key);
        if (value.typeId() != QMetaType::QString)
            return fail(key, QStringLiteral("a string"));
        // Its content (a NUL character, say) is checked where SQLite is called.
        *out = value.toString();
        return true;
    }

    bool flag(const QString &key, bool *out)
    {
        const QVariant value = _map.value(key);
        // Absent or null keeps the default the caller put in *out.
        if (isAbsent(value))
            return true;
        // Numbers are not taken as flags: 1 is refused, not read as true.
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

    // Builds on list(), so an absent entry succeeds and appends nothing. With ["a", 1] the call
    // fails but "a" is already in *out, so the output must be dropped on failure.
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
        // An invalid variant means the key is missing; the Nullptr type is an explicit null sent
        // by the caller. Both count as absent.
        return !value.isValid() || value.typeId() == QMetaType::Nullptr;
    }

    bool fail(const QString &key, const QString &expected)
    {
        // For a numeric path this gives: "path" must be a string.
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

/// The channel's handler. Lives on the messenger's thread; the databases, their queues and
/// every check of their inputs are the shared SQLite registry's, which answers from the
/// databases' threads.
class SqlitePlugin : public QObject
{
public:
    SqlitePlugin(vengine::BinaryMessenger *messenger, QObject *parent) : QObject(parent)
    {
        // The handler captures a guarded pointer, which turns null when the plug-in is destroyed;
        // a plain this would dangle if a call came later.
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

private:
    void handle(const MethodCall &call, const MethodResult &result)
    {
        const QString &method = call.method;
        // Handled before the argument check because it takes no arguments. An empty path is the
        // failure signal, with the reason in error.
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
        // Names are checked before arguments, so an unknown method called without a map is
        // answered as not implemented, not as bad_args.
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

    // Captures the result by value because the registry may call back after handle() has returned.
    static sqlite::DatabaseRegistry::Reply answer(const MethodResult &result)
    {
        return [result](const MethodOutcome &outcome) { result.answer(outcome); };
    }

    void openDatabase(Arguments &args, const MethodResult &result)
    {
        OpenRequest request;
        qint64 version = 0;
        // The chain stops at the first failing entry, so error() names that one.
        if (!args.text(QStringLiteral("path"), &request.path) ||
            !args.integer(QStringLiteral("version"), &version, false) ||
            !args.flag(QStringLiteral("readOnly"), &request.readOnly) ||
            !args.flag(QStringLiteral("singleInstance"), &request.singleInstance) ||
            !args.strings(QStringLiteral("onConfigure"), &request.onConfigure)) {
            badArgs(result, args.error());
            return;
        }
        // Keeps "no version" apart from version 0: {version: 0} sets the optional to 0, while a
        // missing or null version leaves it empty.
        if (args.has(QStringLiteral("version")))
            request.version = version;
        _databases.open(std::move(request), answer(result));
    }

    void closeDatabase(Arguments &args, const MethodResult &result)
    {
        qint64 id = 0;
        if (!args.id(&id)) {
            badArgs(result, args.error());
            return;
        }
        _databases.close(id, answer(result));
    }

    void isOpen(Arguments &args, const MethodResult &result)
    {
        qint64 id = 0;
        if (!args.id(&id)) {
            badArgs(result, args.error());
            return;
        }
        _databases.isOpen(id, answer(result));
    }

    void runStatement(StatementKind kind, Arguments &args, const MethodResult &result)
    {
        qint64 id = 0;
        QString sql;
        QVariantList arguments;
        // A statement without "arguments" goes on with an empty list.
        if (!args.id(&id) || !args.text(QStringLiteral("sql"), &sql) ||
            !args.list(QStringLiteral("arguments"), &arguments)) {
            badArgs(result, args.error());
            return;
        }
        _databases.run(id, kind, std::move(sql), std::move(arguments), answer(result));
    }

    /// Destroyed with the plug-in: every database finishes its queue and is closed.
    sqlite::DatabaseRegistry _databases;
};

} // namespace

void registerSqlitePlugin(vengine::PluginRegistrar *registrar)
{
    // Not a leak: the registrar's owner becomes the QObject parent and deletes the plug-in.
    new SqlitePlugin(registrar->messenger(), registrar->owner());
}

} // namespace vplugins
