#include "vplugins/sqlite_plugin.h"

#include <vengine/messenger.h>
#include <vengine/method_channel.h>
#include <vengine/plugin_registry.h>
#include <vtest/test_identity.h>

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using vengine::MethodOutcome;

namespace {

QVariant null()
{
    return QVariant::fromValue(nullptr);
}

class SqlitePluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        vtest::useTestApplicationIdentity();
        _registry = std::make_unique<vengine::PluginRegistry>(&_messenger);
        vplugins::registerSqlitePlugin(
            _registry->registrarForPlugin(QStringLiteral("SqlitePlugin")));
    }

    // The plug-in goes first, as it does when the engine shuts down.
    void TearDown() override { _registry.reset(); }

    MethodOutcome call(const QString &method, const QVariant &arguments = {})
    {
        return QCoro::waitFor(_channel.invoke(method, arguments));
    }

    QString file(const QString &name) const { return _dir.filePath(name); }

    qint64 open(const QString &path, QVariantMap extra = {})
    {
        extra.insert(QStringLiteral("path"), path);
        const MethodOutcome outcome = call(QStringLiteral("openDatabase"), extra);
        EXPECT_EQ(outcome.kind, MethodOutcome::Kind::Success) << outcome.message.toStdString();
        return outcome.value.toLongLong();
    }

    MethodOutcome statement(const QString &method, qint64 id, const QString &sql,
                            const QVariantList &arguments = {})
    {
        return call(method, QVariantMap{{QStringLiteral("id"), id},
                                        {QStringLiteral("sql"), sql},
                                        {QStringLiteral("arguments"), arguments}});
    }

    QVariant ok(const QString &method, qint64 id, const QString &sql,
                const QVariantList &arguments = {})
    {
        const MethodOutcome outcome = statement(method, id, sql, arguments);
        EXPECT_EQ(outcome.kind, MethodOutcome::Kind::Success)
            << method.toStdString() << " " << sql.toStdString() << ": "
            << outcome.code.toStdString() << " " << outcome.message.toStdString();
        return outcome.value;
    }

    QVariantList rows(qint64 id, const QString &sql, const QVariantList &arguments = {})
    {
        return ok(QStringLiteral("query"), id, sql, arguments)
            .toMap()
            .value(QStringLiteral("rows"))
            .toList();
    }

    QTemporaryDir _dir;
    vengine::BinaryMessenger _messenger;
    std::unique_ptr<vengine::PluginRegistry> _registry;
    vengine::MethodChannel _channel{QStringLiteral("vintor/sqlite"), &_messenger};
};

TEST_F(SqlitePluginTest, Statements_OnRealFile_ChangeAndReadRowsAndPersist)
{
    // GIVEN a new database file in a folder that does not exist yet
    const QString path = file(QStringLiteral("sub/app.db"));
    const qint64 id = open(path);

    // WHEN a table is made and rows are inserted, updated and deleted
    EXPECT_TRUE(ok(QStringLiteral("execute"), id,
                   QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INT)"))
                    .isNull());
    EXPECT_EQ(ok(QStringLiteral("insert"), id,
                 QStringLiteral("INSERT INTO t (name, n) VALUES (?, ?)"),
                 {QStringLiteral("ana"), 1}),
              1);
    EXPECT_EQ(ok(QStringLiteral("insert"), id,
                 QStringLiteral("INSERT INTO t (name, n) VALUES (?, ?)"),
                 {QStringLiteral("beto"), 2}),
              2);
    EXPECT_EQ(ok(QStringLiteral("insert"), id,
                 QStringLiteral("INSERT INTO t (name, n) VALUES (?, ?)"),
                 {QStringLiteral("cora"), 3}),
              3);
    EXPECT_EQ(ok(QStringLiteral("update"), id,
                 QStringLiteral("UPDATE t SET n = n * 10 WHERE n >= ?"), {2}),
              2);
    EXPECT_EQ(ok(QStringLiteral("update"), id, QStringLiteral("UPDATE t SET n = 0 WHERE name = ?"),
                 {QStringLiteral("nadie")}),
              0);
    EXPECT_EQ(ok(QStringLiteral("delete"), id, QStringLiteral("DELETE FROM t WHERE name = ?"),
                 {QStringLiteral("ana")}),
              1);

    // THEN a query gives the columns in the statement's order and the rows
    const QVariantMap result =
        ok(QStringLiteral("query"), id, QStringLiteral("SELECT n, name FROM t ORDER BY id"))
            .toMap();
    EXPECT_EQ(result.value(QStringLiteral("columns")).toList(),
              (QVariantList{QStringLiteral("n"), QStringLiteral("name")}));
    EXPECT_EQ(result.value(QStringLiteral("rows")).toList(),
              (QVariantList{QVariantList{20, QStringLiteral("beto")},
                            QVariantList{30, QStringLiteral("cora")}}));
    EXPECT_EQ(ok(QStringLiteral("query"), id, QStringLiteral("SELECT * FROM t WHERE id = ?"), {99})
                  .toMap(),
              (QVariantMap{
                  {QStringLiteral("columns"),
                   QVariantList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("n")}},
                  {QStringLiteral("rows"), QVariantList{}}}));

    // AND the data is on disk after closing and opening again
    EXPECT_TRUE(call(QStringLiteral("closeDatabase"), QVariantMap{{QStringLiteral("id"), id}})
                    .value.isNull());
    EXPECT_TRUE(QFileInfo::exists(path));
    const qint64 again = open(path);
    EXPECT_NE(again, id);
    EXPECT_EQ(rows(again, QStringLiteral("SELECT count(*) FROM t")),
              (QVariantList{QVariantList{2}}));
}

TEST_F(SqlitePluginTest, Statements_Scripts_ExecuteRunsAllOthersRefuseMoreThanOne)
{
    // GIVEN an open database
    const qint64 id = open(file(QStringLiteral("script.db")));

    // WHEN execute gets a script of several statements THEN all of them run
    ok(QStringLiteral("execute"), id,
       QStringLiteral("CREATE TABLE a (x); -- first\n CREATE TABLE b (y);\n"));
    EXPECT_EQ(rows(id, QStringLiteral("SELECT count(*) FROM sqlite_master")),
              (QVariantList{QVariantList{2}}));

    // WHEN insert gets two statements THEN it is refused before anything runs
    const MethodOutcome twice =
        statement(QStringLiteral("insert"), id,
                  QStringLiteral("INSERT INTO a VALUES (1); INSERT INTO a VALUES (2)"));
    EXPECT_EQ(twice.code, QStringLiteral("bad_args"));
    EXPECT_EQ(rows(id, QStringLiteral("SELECT count(*) FROM a")), (QVariantList{QVariantList{0}}));

    // WHEN an insert is ignored THEN no rowid is claimed for it
    ok(QStringLiteral("execute"), id, QStringLiteral("CREATE TABLE u (k TEXT PRIMARY KEY)"));
    EXPECT_EQ(ok(QStringLiteral("insert"), id, QStringLiteral("INSERT INTO u VALUES (?)"),
                 {QStringLiteral("k")}),
              1);
    EXPECT_EQ(ok(QStringLiteral("insert"), id, QStringLiteral("INSERT OR IGNORE INTO u VALUES (?)"),
                 {QStringLiteral("k")}),
              0);
    // AND an update that is a read reports no changes left over from the insert
    EXPECT_EQ(ok(QStringLiteral("update"), id, QStringLiteral("SELECT 1")), 0);
}

TEST_F(SqlitePluginTest, Values_EverySqliteType_RoundTrip)
{
    // GIVEN a table without declared types, so values keep their own storage class
    const qint64 id = open(file(QStringLiteral("types.db")));
    ok(QStringLiteral("execute"), id, QStringLiteral("CREATE TABLE v (value)"));
    const QByteArray bytes("\x00\x01\xff\x00z", 5);
    const QVariantList values{null(),
                              qlonglong(0),
                              qlonglong(-7),
                              qlonglong(Q_INT64_C(9007199254740993)),
                              std::numeric_limits<qlonglong>::min(),
                              1.5,
                              -0.25e-300,
                              QString(),
                              QStringLiteral("ñandú — 🎵 \"'; DROP TABLE v; --"),
                              bytes,
                              QByteArray("")};
    const QStringList storage{
        QStringLiteral("null"),    QStringLiteral("integer"), QStringLiteral("integer"),
        QStringLiteral("integer"), QStringLiteral("integer"), QStringLiteral("real"),
        QStringLiteral("real"),    QStringLiteral("text"),    QStringLiteral("text"),
        QStringLiteral("blob"),    QStringLiteral("blob")};

    // WHEN each value is bound as a parameter and read back
    for (const QVariant &value : values)
        ok(QStringLiteral("insert"), id, QStringLiteral("INSERT INTO v VALUES (?)"), {value});
    ok(QStringLiteral("insert"), id, QStringLiteral("INSERT INTO v VALUES (?)"), {true});
    ok(QStringLiteral("insert"), id, QStringLiteral("INSERT INTO v VALUES (?)"), {false});
    const QVariantList read =
        rows(id, QStringLiteral("SELECT value, typeof(value) FROM v ORDER BY rowid"));

    // THEN each comes back as it went, with SQLite's own storage class
    ASSERT_EQ(read.size(), values.size() + 2);
    for (int i = 0; i < values.size(); ++i) {
        const QVariantList row = read.at(i).toList();
        SCOPED_TRACE(i);
        EXPECT_EQ(row.at(1).toString(), storage.at(i));
        if (values.at(i).typeId() == QMetaType::Nullptr) {
            EXPECT_EQ(row.at(0).typeId(), QMetaType::Nullptr);
            continue;
        }
        EXPECT_EQ(row.at(0).typeId(), values.at(i).typeId());
        EXPECT_EQ(row.at(0), values.at(i));
    }
    // AND bools bind as the integers 1 and 0
    EXPECT_EQ(read.at(values.size()).toList(), (QVariantList{1, QStringLiteral("integer")}));
    EXPECT_EQ(read.at(values.size() + 1).toList(), (QVariantList{0, QStringLiteral("integer")}));
}

TEST_F(SqlitePluginTest, Errors_FailingStatement_GivesSqliteCodeMessageAndSql)
{
    // GIVEN a table with a unique key that already holds a row
    const qint64 id = open(file(QStringLiteral("errors.db")));
    ok(QStringLiteral("execute"), id, QStringLiteral("CREATE TABLE t (k TEXT PRIMARY KEY)"));
    ok(QStringLiteral("insert"), id, QStringLiteral("INSERT INTO t VALUES (?)"),
       {QStringLiteral("a")});

    struct Case
    {
        const char *method;
        QString sql;
        QVariantList arguments;
        qlonglong resultCode;
        const char *message;
    };
    const Case cases[] = {
        {"query", QStringLiteral("SELEC * FROM t"), {}, 1, "syntax error"},
        {"query", QStringLiteral("SELECT * FROM missing"), {}, 1, "no such table: missing"},
        {"insert",
         QStringLiteral("INSERT INTO t VALUES (?)"),
         {QStringLiteral("a")},
         19,
         "UNIQUE constraint failed: t.k"},
        {"execute", QStringLiteral("CREATE TABLE t (k)"), {}, 1, "table t already exists"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        // WHEN the statement fails
        const MethodOutcome outcome =
            statement(QString::fromUtf8(c.method), id, c.sql, c.arguments);
        // THEN the error carries SQLite's code and message and the statement's text
        EXPECT_EQ(outcome.kind, MethodOutcome::Kind::Error);
        EXPECT_EQ(outcome.code, QStringLiteral("sqlite_error"));
        EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(c.message)))
            << outcome.message.toStdString();
        const QVariantMap details = outcome.details.toMap();
        EXPECT_EQ(details.value(QStringLiteral("resultCode")), c.resultCode);
        EXPECT_EQ(details.value(QStringLiteral("extendedResultCode")).toLongLong() & 0xff,
                  c.resultCode);
        EXPECT_EQ(details.value(QStringLiteral("sql")), c.sql);
    }
    // AND the database still works afterwards
    EXPECT_EQ(rows(id, QStringLiteral("SELECT k FROM t")),
              (QVariantList{QVariantList{QStringLiteral("a")}}));
}

TEST_F(SqlitePluginTest, Ids_ClosedOrUnknown_AnswerDatabaseClosed)
{
    // GIVEN a database that was opened and closed
    const qint64 id = open(file(QStringLiteral("closed.db")));
    EXPECT_EQ(call(QStringLiteral("isOpen"), QVariantMap{{QStringLiteral("id"), id}}).value, true);
    EXPECT_TRUE(call(QStringLiteral("closeDatabase"), QVariantMap{{QStringLiteral("id"), id}})
                    .value.isNull());

    // WHEN its id (or one never given out) is used
    for (const qint64 used : {id, qint64(4242)}) {
        SCOPED_TRACE(used);
        // THEN statements and close answer database_closed, and isOpen answers false
        for (const char *method : {"execute", "query", "insert", "update", "delete"})
            EXPECT_EQ(statement(QString::fromUtf8(method), used, QStringLiteral("SELECT 1")).code,
                      QStringLiteral("database_closed"))
                << method;
        EXPECT_EQ(
            call(QStringLiteral("closeDatabase"), QVariantMap{{QStringLiteral("id"), used}}).code,
            QStringLiteral("database_closed"));
        const MethodOutcome open =
            call(QStringLiteral("isOpen"), QVariantMap{{QStringLiteral("id"), used}});
        EXPECT_EQ(open.kind, MethodOutcome::Kind::Success);
        EXPECT_EQ(open.value, false);
    }
}

TEST_F(SqlitePluginTest, Arguments_MissingOrMistyped_AnswerBadArgs)
{
    // GIVEN an open database
    const qint64 id = open(file(QStringLiteral("args.db")));
    const QString path = file(QStringLiteral("other.db"));

    struct Case
    {
        const char *method;
        QVariant arguments;
    };
    const Case cases[] = {
        {"openDatabase", QVariant()},
        {"openDatabase", QVariantList{path}},
        {"openDatabase", QVariantMap{}},
        {"openDatabase", QVariantMap{{QStringLiteral("path"), 3}}},
        {"openDatabase", QVariantMap{{QStringLiteral("path"), QStringLiteral("relative/app.db")}}},
        {"openDatabase", QVariantMap{{QStringLiteral("path"), QStringLiteral("app.db")}}},
        {"openDatabase", QVariantMap{{QStringLiteral("path"), QStringLiteral("")}}},
        {"openDatabase",
         QVariantMap{{QStringLiteral("path"), QString(path + QChar(u'\0') + QStringLiteral("x"))}}},
        {"openDatabase", QVariantMap{{QStringLiteral("path"), path},
                                     {QStringLiteral("readOnly"), QStringLiteral("true")}}},
        {"openDatabase",
         QVariantMap{{QStringLiteral("path"), path}, {QStringLiteral("singleInstance"), 1}}},
        {"openDatabase", QVariantMap{{QStringLiteral("path"), path},
                                     {QStringLiteral("version"), QStringLiteral("1")}}},
        {"openDatabase", QVariantMap{{QStringLiteral("path"), path},
                                     {QStringLiteral("onConfigure"), QStringLiteral("PRAGMA x")}}},
        {"openDatabase", QVariantMap{{QStringLiteral("path"), path},
                                     {QStringLiteral("onConfigure"), QVariantList{1}}}},
        {"closeDatabase", QVariantMap{}},
        {"closeDatabase", QVariantMap{{QStringLiteral("id"), QString::number(id)}}},
        {"isOpen", QVariantMap{{QStringLiteral("id"), 1.0}}},
        {"query", QVariantMap{{QStringLiteral("id"), id}}},
        {"query", QVariantMap{{QStringLiteral("sql"), QStringLiteral("SELECT 1")}}},
        {"query", QVariantMap{{QStringLiteral("id"), id},
                              {QStringLiteral("sql"), QStringLiteral("SELECT ?")},
                              {QStringLiteral("arguments"), QStringLiteral("x")}}},
        {"query", QVariantMap{{QStringLiteral("id"), id},
                              {QStringLiteral("sql"), QStringLiteral("SELECT ?")},
                              {QStringLiteral("arguments"), QVariantList{}}}},
        {"query", QVariantMap{{QStringLiteral("id"), id},
                              {QStringLiteral("sql"), QStringLiteral("SELECT 1")},
                              {QStringLiteral("arguments"), QVariantList{1}}}},
        {"query", QVariantMap{{QStringLiteral("id"), id},
                              {QStringLiteral("sql"), QStringLiteral("SELECT ?")},
                              {QStringLiteral("arguments"), QVariantList{QVariantList{}}}}},
        {"insert",
         QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("sql"), QStringLiteral("   ")}}},
        {"execute", QVariantMap{{QStringLiteral("id"), id},
                                {QStringLiteral("sql"), QVariantList{QStringLiteral("SELECT 1")}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " case " << (&c - cases));
        // WHEN the call is made THEN it is refused as bad arguments
        const MethodOutcome outcome = call(QString::fromUtf8(c.method), c.arguments);
        EXPECT_EQ(outcome.kind, MethodOutcome::Kind::Error);
        EXPECT_EQ(outcome.code, QStringLiteral("bad_args")) << outcome.message.toStdString();
        EXPECT_FALSE(outcome.message.isEmpty());
    }
    // AND nothing was created by the refused opens
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("app.db"))));
}

TEST_F(SqlitePluginTest, Methods_Unknown_AnswerNotImplemented)
{
    // GIVEN the plug-in WHEN a method it does not have is called THEN it is not implemented
    EXPECT_EQ(call(QStringLiteral("vacuumEverything"), QVariantMap{}).kind,
              MethodOutcome::Kind::NotImplemented);
    EXPECT_EQ(call(QStringLiteral("batch")).kind, MethodOutcome::Kind::NotImplemented);
}

TEST_F(SqlitePluginTest, Open_SingleInstance_SharesOneIdPerPath)
{
    // GIVEN a database opened with singleInstance
    const QString path = file(QStringLiteral("single.db"));
    const qint64 first = open(path, {{QStringLiteral("singleInstance"), true}});

    // WHEN the same path (also spelled differently) is opened with singleInstance again
    EXPECT_EQ(open(QDir(_dir.path()).filePath(QStringLiteral("./single.db")),
                   {{QStringLiteral("singleInstance"), true}}),
              first);
    // THEN it is the same database; without singleInstance it is a connection of its own
    const qint64 separate = open(path);
    EXPECT_NE(separate, first);
    EXPECT_NE(open(path, {{QStringLiteral("singleInstance"), true}}), separate);

    // WHEN it is closed THEN the next single-instance open gives a new id
    call(QStringLiteral("closeDatabase"), QVariantMap{{QStringLiteral("id"), first}});
    const qint64 reopened = open(path, {{QStringLiteral("singleInstance"), true}});
    EXPECT_NE(reopened, first);
    EXPECT_EQ(call(QStringLiteral("isOpen"), QVariantMap{{QStringLiteral("id"), reopened}}).value,
              true);
    EXPECT_EQ(call(QStringLiteral("isOpen"), QVariantMap{{QStringLiteral("id"), separate}}).value,
              true);

    // WHEN two single-instance opens of a new path are sent before either is answered
    QVariantList ids;
    QEventLoop loop;
    for (int i = 0; i < 2; ++i)
        _channel.invokeMethod(
            QStringLiteral("openDatabase"),
            QVariantMap{{QStringLiteral("path"), file(QStringLiteral("racing.db"))},
                        {QStringLiteral("singleInstance"), true}},
            [&](MethodOutcome outcome) {
                ids.append(outcome.value);
                if (ids.size() == 2)
                    loop.quit();
            });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // THEN both get the same id
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids.at(0), ids.at(1));
}

TEST_F(SqlitePluginTest, Open_OnConfigureAndVersion_AppliedAndFailuresIgnored)
{
    // GIVEN onConfigure with a valid pragma and a broken statement, and a version
    const QString path = file(QStringLiteral("configured.db"));
    const qint64 id = open(path, {{QStringLiteral("version"), 3},
                                  {QStringLiteral("onConfigure"),
                                   QVariantList{QStringLiteral("PRAGMA foreign_keys = ON"),
                                                QStringLiteral("NOT SQL AT ALL")}}});

    // THEN the pragma is in force, the broken statement did not stop the open,
    // and the version is the database's user_version
    EXPECT_EQ(rows(id, QStringLiteral("PRAGMA foreign_keys")), (QVariantList{QVariantList{1}}));
    EXPECT_EQ(rows(id, QStringLiteral("PRAGMA user_version")), (QVariantList{QVariantList{3}}));
    ok(QStringLiteral("execute"), id, QStringLiteral("CREATE TABLE p (id INTEGER PRIMARY KEY)"));
    ok(QStringLiteral("execute"), id,
       QStringLiteral("CREATE TABLE c (p INTEGER REFERENCES p(id))"));
    EXPECT_EQ(
        statement(QStringLiteral("insert"), id, QStringLiteral("INSERT INTO c VALUES (?)"), {5})
            .details.toMap()
            .value(QStringLiteral("resultCode")),
        19);

    // AND a connection without it does not enforce foreign keys
    const qint64 plain = open(path);
    EXPECT_EQ(rows(plain, QStringLiteral("PRAGMA foreign_keys")), (QVariantList{QVariantList{0}}));
}

TEST_F(SqlitePluginTest, Open_ReadOnly_RefusesMissingFileAndWrites)
{
    // GIVEN a missing file WHEN opened read-only THEN the open fails and nothing is created
    const QString path = file(QStringLiteral("ro.db"));
    const MethodOutcome missing =
        call(QStringLiteral("openDatabase"),
             QVariantMap{{QStringLiteral("path"), path}, {QStringLiteral("readOnly"), true}});
    EXPECT_EQ(missing.code, QStringLiteral("sqlite_error"));
    EXPECT_EQ(missing.details.toMap().value(QStringLiteral("resultCode")), 14); // SQLITE_CANTOPEN
    EXPECT_FALSE(QFileInfo::exists(path));

    // AND a failed single-instance open is not kept for later opens of that path
    const QVariantMap single{{QStringLiteral("path"), path},
                             {QStringLiteral("readOnly"), true},
                             {QStringLiteral("singleInstance"), true}};
    EXPECT_EQ(call(QStringLiteral("openDatabase"), single).code, QStringLiteral("sqlite_error"));

    // GIVEN an existing database WHEN opened read-only THEN it reads but refuses writes
    const qint64 writer = open(path);
    ok(QStringLiteral("execute"), writer, QStringLiteral("CREATE TABLE t (x)"));
    const qint64 reader =
        open(path, {{QStringLiteral("readOnly"), true}, {QStringLiteral("singleInstance"), true}});
    EXPECT_EQ(rows(reader, QStringLiteral("SELECT count(*) FROM t")),
              (QVariantList{QVariantList{0}}));
    const MethodOutcome write =
        statement(QStringLiteral("insert"), reader, QStringLiteral("INSERT INTO t VALUES (1)"));
    EXPECT_EQ(write.code, QStringLiteral("sqlite_error"));
    EXPECT_EQ(write.details.toMap().value(QStringLiteral("resultCode")), 8); // SQLITE_READONLY
}

TEST_F(SqlitePluginTest, Queues_ManyConcurrentCallsOnTwoDatabases_KeepOrderPerDatabase)
{
    // GIVEN two databases
    const qint64 a = open(file(QStringLiteral("a.db")));
    const qint64 b = open(file(QStringLiteral("b.db")));
    for (const qint64 id : {a, b})
        ok(QStringLiteral("execute"), id, QStringLiteral("CREATE TABLE log (seq INTEGER)"));

    // WHEN many calls are sent on both at once, without waiting for any answer
    constexpr int count = 300;
    QList<qlonglong> answersA;
    QList<qlonglong> answersB;
    int pending = 0;
    QEventLoop loop;
    const auto send = [&](qint64 id, int seq, QList<qlonglong> *answers) {
        ++pending;
        _channel.invokeMethod(
            QStringLiteral("insert"),
            QVariantMap{{QStringLiteral("id"), id},
                        {QStringLiteral("sql"), QStringLiteral("INSERT INTO log (seq) VALUES (?)")},
                        {QStringLiteral("arguments"), QVariantList{seq}}},
            [&, answers](MethodOutcome outcome) {
                answers->append(outcome.value.toLongLong());
                if (--pending == 0)
                    loop.quit();
            });
    };
    for (int seq = 1; seq <= count; ++seq) {
        send(a, seq, &answersA);
        send(b, seq, &answersB);
    }
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();

    // THEN every call was answered, in the order sent, and ran in that order on its database
    ASSERT_EQ(pending, 0);
    QList<qlonglong> expected;
    QVariantList expectedRows;
    for (int seq = 1; seq <= count; ++seq) {
        expected.append(seq);
        expectedRows.append(QVariant(QVariantList{seq}));
    }
    EXPECT_EQ(answersA, expected);
    EXPECT_EQ(answersB, expected);
    EXPECT_EQ(rows(a, QStringLiteral("SELECT seq FROM log ORDER BY rowid")), expectedRows);
    EXPECT_EQ(rows(b, QStringLiteral("SELECT seq FROM log ORDER BY rowid")), expectedRows);
}

TEST_F(SqlitePluginTest, Queues_SlowStatementOnOneDatabase_DoesNotHoldBackTheOther)
{
    // GIVEN two databases, one busy with a long statement
    const qint64 slow = open(file(QStringLiteral("slow.db")));
    const qint64 quick = open(file(QStringLiteral("quick.db")));
    QStringList finished;
    QEventLoop loop;
    _channel.invokeMethod(
        QStringLiteral("query"),
        QVariantMap{
            {QStringLiteral("id"), slow},
            {QStringLiteral("sql"),
             QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                            "WHERE x < 1000000) SELECT count(*) FROM c")}},
        [&](MethodOutcome) {
            finished.append(QStringLiteral("slow"));
            loop.quit();
        });
    // WHEN the other database is asked something meanwhile
    _channel.invokeMethod(QStringLiteral("query"),
                          QVariantMap{{QStringLiteral("id"), quick},
                                      {QStringLiteral("sql"), QStringLiteral("SELECT 1")}},
                          [&](MethodOutcome) { finished.append(QStringLiteral("quick")); });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();

    // THEN its answer does not wait for the long statement
    EXPECT_EQ(finished, (QStringList{QStringLiteral("quick"), QStringLiteral("slow")}));
}

TEST_F(SqlitePluginTest, Shutdown_WithQueuedWrites_FinishesThemBeforeClosing)
{
    // GIVEN writes still queued on a database
    const QString path = file(QStringLiteral("shutdown.db"));
    const qint64 id = open(path);
    ok(QStringLiteral("execute"), id, QStringLiteral("CREATE TABLE t (x)"));
    for (int i = 0; i < 50; ++i)
        _channel.invokeMethod(
            QStringLiteral("insert"),
            QVariantMap{{QStringLiteral("id"), id},
                        {QStringLiteral("sql"), QStringLiteral("INSERT INTO t VALUES (?)")},
                        {QStringLiteral("arguments"), QVariantList{i}}},
            {});
    QCoreApplication::processEvents(); // the messenger hands the calls to the plug-in

    // WHEN the plug-in goes away
    _registry.reset();

    // THEN every queued write reached the file
    _registry = std::make_unique<vengine::PluginRegistry>(&_messenger);
    vplugins::registerSqlitePlugin(_registry->registrarForPlugin(QStringLiteral("SqlitePlugin")));
    EXPECT_EQ(rows(open(path), QStringLiteral("SELECT count(*) FROM t")),
              (QVariantList{QVariantList{50}}));
}

struct PathCase
{
    const char *name;
    const char *dataHome; ///< nullptr: unset
    const char *expectedUnderRoot;
};

class DatabasesPathTest : public SqlitePluginTest, public ::testing::WithParamInterface<PathCase>
{
};

TEST_P(DatabasesPathTest, GetDatabasesPath_FromEnvironment_CreatesPrivateFolder)
{
    // GIVEN a HOME and an XDG_DATA_HOME as the case says, inside a fresh folder
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const PathCase &c = GetParam();
    qputenv("HOME", file(QStringLiteral("home")).toLocal8Bit());
    if (c.dataHome)
        qputenv("XDG_DATA_HOME", QByteArray(c.dataHome).replace("@", _dir.path().toLocal8Bit()));
    else
        qunsetenv("XDG_DATA_HOME");

    // WHEN the folder is asked for, twice
    const MethodOutcome outcome = call(QStringLiteral("getDatabasesPath"));
    const MethodOutcome again = call(QStringLiteral("getDatabasesPath"));
    qputenv("HOME", oldHome);
    qputenv("XDG_DATA_HOME", oldData);

    // THEN it is the expected absolute folder, made and private to the user
    ASSERT_EQ(outcome.kind, MethodOutcome::Kind::Success) << outcome.message.toStdString();
    const QString expected = _dir.path() + QString::fromLatin1(c.expectedUnderRoot);
    EXPECT_EQ(outcome.value.toString(), expected);
    const QFileInfo info(expected);
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    // AND asking again, with the folder there, gives the same one
    EXPECT_EQ(again.value.toString(), expected);
}

TEST_F(SqlitePluginTest, GetDatabasesPath_ApplicationNamedNoFolder_AnswersAnError)
{
    // GIVEN an application that has not said what its data folder is called
    vengine::setApplicationIdentity({});
    // WHEN the folder is asked for
    const MethodOutcome outcome = call(QStringLiteral("getDatabasesPath"));
    vtest::useTestApplicationIdentity();
    // THEN the answer is an error, never a folder at the data root
    EXPECT_EQ(outcome.kind, MethodOutcome::Kind::Error);
    EXPECT_EQ(outcome.code, QStringLiteral("io_error"));
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("data folder")))
        << outcome.message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Environment, DatabasesPathTest,
    ::testing::Values(PathCase{"dataHome", "@/xdg/data", "/xdg/data/vintor_connect/databases"},
                      PathCase{"unset", nullptr, "/home/.local/share/vintor_connect/databases"},
                      PathCase{"empty", "", "/home/.local/share/vintor_connect/databases"},
                      PathCase{"relative", "rel/data",
                               "/home/.local/share/vintor_connect/databases"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
