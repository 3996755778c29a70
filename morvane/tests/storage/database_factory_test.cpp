#include "storage_test_support.h"

#include "storage/morvane_database.h"
#include "storage/storage_errors.h"

#include <vengine/engine.h>
#include <vplugins/sqlite_plugin.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/mman.h>

using namespace morvane;

using namespace storage_test;

namespace {

class DatabaseFactoryTest : public StorageBackendTest
{
protected:
    std::shared_ptr<MorvaneDatabase> openFile(const QString &name, DatabaseOpenOptions options = {})
    {
        auto factory = getMorvaneDatabaseFactory();
        const QString folder = await(factory->getDatabasesPath());
        return await(factory->openDatabase(folder + QLatin1Char('/') + name, options));
    }
};

TEST_P(DatabaseFactoryTest, DatabasesPath_FreshDataHome_IsCreatedPrivateAbsoluteFolder)
{
    // GIVEN a data folder without a databases folder
    ASSERT_FALSE(QFileInfo::exists(databasesDir()));
    // WHEN the factory reports its folder
    const QString folder = await(getMorvaneDatabaseFactory()->getDatabasesPath());
    // THEN it is the XDG data folder's vintor_connect/databases, created for the user only
    EXPECT_EQ(folder, databasesDir());
    const QFileInfo info(folder);
    EXPECT_TRUE(info.isDir());
    EXPECT_TRUE(info.isAbsolute());
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_P(DatabaseFactoryTest, Statements_AllValueKinds_RoundTripWithColumnOrder)
{
    // GIVEN an open database with a table of every storage class
    auto db = openFile(QStringLiteral("values.db"));
    await(db->execute(QStringLiteral("CREATE TABLE t (z, a, m, b, n)")));
    // WHEN a row of null, integer, real, text and blob (plus a truth value) is written
    const qint64 rowid = await(db->insert(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?)"),
                                          {QVariant::fromValue(nullptr), qint64(1) << 40, 2.5,
                                           QStringLiteral("añ\"o"), QByteArray("\x00\x01", 2)}));
    await(db->insert(QStringLiteral("INSERT INTO t (z) VALUES (?)"), {true}));
    const SqlQueryResult result =
        await(db->query(QStringLiteral("SELECT z, a, m, b, n FROM t ORDER BY rowid")));
    // THEN the values, their types and the statement's column order come back
    EXPECT_EQ(rowid, 1);
    EXPECT_EQ(result.columns,
              (QStringList{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("m"),
                           QStringLiteral("b"), QStringLiteral("n")}));
    ASSERT_EQ(result.rows.size(), 2);
    const QVariantList row = result.rows.at(0);
    EXPECT_TRUE(row.at(0).isNull());
    EXPECT_EQ(row.at(1).typeId(), QMetaType::LongLong);
    EXPECT_EQ(row.at(1).toLongLong(), qint64(1) << 40);
    EXPECT_EQ(row.at(2).typeId(), QMetaType::Double);
    EXPECT_EQ(row.at(2).toDouble(), 2.5);
    EXPECT_EQ(row.at(3).toString(), QStringLiteral("añ\"o"));
    EXPECT_EQ(row.at(4).toByteArray(), QByteArray("\x00\x01", 2));
    EXPECT_EQ(result.rows.at(1).at(0).toLongLong(), 1);
}

TEST_P(DatabaseFactoryTest, DeleteRows_MatchingAndMissing_ReportsChangedCount)
{
    // GIVEN three rows
    auto db = openFile(QStringLiteral("delete.db"));
    await(db->execute(QStringLiteral("CREATE TABLE t (v)")));
    for (int i = 0; i < 3; ++i)
        (void)await(db->insert(QStringLiteral("INSERT INTO t VALUES (?)"), {i % 2}));
    // WHEN deleting the matching rows, then rows that do not exist
    const qint64 first = await(db->deleteRows(QStringLiteral("DELETE FROM t WHERE v = ?"), {0}));
    const qint64 second = await(db->deleteRows(QStringLiteral("DELETE FROM t WHERE v = ?"), {7}));
    // THEN the counts are the rows removed
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
}

TEST_P(DatabaseFactoryTest, Statements_IssuedWithoutWaiting_RunInCallOrder)
{
    // GIVEN an open database
    auto db = openFile(QStringLiteral("order.db"));
    await(db->execute(QStringLiteral("CREATE TABLE t (v INTEGER)")));
    // WHEN fifty inserts are started before any is awaited
    std::vector<QCoro::Task<qint64>> inserts;
    for (int i = 0; i < 50; ++i)
        inserts.push_back(db->insert(QStringLiteral("INSERT INTO t VALUES (?)"), {i}));
    for (auto &insert : inserts)
        (void)await(std::move(insert));
    // THEN they ran in the order of the calls
    const SqlQueryResult result =
        await(db->query(QStringLiteral("SELECT v FROM t ORDER BY rowid")));
    ASSERT_EQ(result.rows.size(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(result.rows.at(i).at(0).toInt(), i);
}

TEST_P(DatabaseFactoryTest, Errors_BadSqlRelativePathAndClosedHandle_HaveTheirCodes)
{
    auto db = openFile(QStringLiteral("errors.db"));
    // WHEN a statement is invalid THEN SQLite's error arrives with its code and statement
    try {
        await(db->execute(QStringLiteral("SELEKT 1")));
        FAIL() << "no error";
    } catch (const DatabaseException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("sqlite_error"));
        EXPECT_EQ(e.resultCode(), 1);
        EXPECT_TRUE(e.message().contains(QStringLiteral("syntax error"))) << e.what();
    }
    // WHEN a relative path is opened THEN it is refused
    try {
        await(getMorvaneDatabaseFactory()->openDatabase(QStringLiteral("relative.db"), {}));
        FAIL() << "relative path accepted";
    } catch (const DatabaseException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("bad_args"));
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("relative.db"))));
    // WHEN the handle is closed THEN it says so and refuses statements
    await(db->close());
    EXPECT_FALSE(await(db->isOpen()));
    try {
        await(db->execute(QStringLiteral("SELECT 1")));
        FAIL() << "closed handle ran a statement";
    } catch (const DatabaseException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("database_closed"));
    }
}

TEST_P(DatabaseFactoryTest, Open_SingleInstanceTwice_SharesOneConnection)
{
    // GIVEN a database opened twice as single instance
    auto first = openFile(QStringLiteral("shared.db"));
    auto second = openFile(QStringLiteral("shared.db"));
    await(first->execute(QStringLiteral("CREATE TEMP TABLE only_here (v)")));
    // WHEN the second handle reads a temporary table of the first
    // THEN it sees it: both are the same connection
    EXPECT_NO_THROW(await(second->query(QStringLiteral("SELECT * FROM only_here"))));
    // AND closing one closes both
    await(first->close());
    EXPECT_FALSE(await(second->isOpen()));
}

TEST_P(DatabaseFactoryTest, Open_WithConfigureAndVersion_RunsThemAndIgnoresFailures)
{
    // GIVEN configuration statements of which one fails
    DatabaseOpenOptions options;
    options.version = 1;
    options.onConfigure = {QStringLiteral("PRAGMA foreign_keys = ON"),
                           QStringLiteral("NOT SQL AT ALL")};
    // WHEN the database is opened
    auto db = openFile(QStringLiteral("configured.db"), options);
    // THEN the good statement took effect, the bad one was ignored, and the version is set
    EXPECT_EQ(await(db->query(QStringLiteral("PRAGMA foreign_keys"))).rows.at(0).at(0).toInt(), 1);
    EXPECT_EQ(await(db->query(QStringLiteral("PRAGMA user_version"))).rows.at(0).at(0).toInt(), 1);
}

/// The exception `task` ends with, which must be a `DatabaseException`.
template <typename T> DatabaseException refusalOf(QCoro::Task<T> task)
{
    // A few seconds: a statement that hangs its worker must fail the test, not block it.
    std::optional<DatabaseException> failure =
        vtest::failureOf<DatabaseException>(std::move(task), 5000);
    if (!failure)
        throw std::runtime_error("the call succeeded");
    return *failure;
}

TEST_P(DatabaseFactoryTest, Statements_SqlHoldingNul_RefusedAndWorkerKeepsGoing)
{
    // GIVEN an open database with one row
    auto db = openFile(QStringLiteral("nul.db"));
    await(db->execute(QStringLiteral("CREATE TABLE t (v)")));
    (void)await(db->insert(QStringLiteral("INSERT INTO t VALUES (1)")));
    const QString sql =
        QStringLiteral("SELECT 1;") + QChar(u'\0') + QStringLiteral("DELETE FROM t");
    // WHEN each kind of call gets SQL holding a NUL character
    std::vector<DatabaseException> refusals;
    refusals.push_back(refusalOf(db->execute(sql)));
    refusals.push_back(refusalOf(db->query(sql)));
    refusals.push_back(refusalOf(db->insert(sql)));
    refusals.push_back(refusalOf(db->deleteRows(sql)));
    // THEN each is refused with the same message on either side
    for (const DatabaseException &e : refusals) {
        EXPECT_EQ(e.code(), QStringLiteral("bad_args"));
        EXPECT_EQ(e.message(), QStringLiteral("\"sql\" must be a string without NUL characters"));
    }
    // AND the database still answers, with its row in place
    EXPECT_EQ(await(db->query(QStringLiteral("SELECT count(*) FROM t")), 5000).rows.at(0).at(0), 1);
}

TEST_P(DatabaseFactoryTest, Statements_SecondStatementInSingleStatementCall_RefusedUnrun)
{
    // GIVEN a table with one row
    auto db = openFile(QStringLiteral("two.db"));
    await(db->execute(QStringLiteral("CREATE TABLE t (v)")));
    (void)await(db->insert(QStringLiteral("INSERT INTO t VALUES (1)")));
    // WHEN query, insert and delete get a second statement after the first
    std::vector<DatabaseException> refusals;
    refusals.push_back(refusalOf(db->query(QStringLiteral("SELECT * FROM t; DELETE FROM t"))));
    refusals.push_back(
        refusalOf(db->insert(QStringLiteral("INSERT INTO t VALUES (2); DELETE FROM t"))));
    refusals.push_back(
        refusalOf(db->deleteRows(QStringLiteral("DELETE FROM t WHERE v = 9; DELETE FROM t"))));
    // THEN each is refused with the same message, and neither statement ran
    for (const DatabaseException &e : refusals) {
        EXPECT_EQ(e.code(), QStringLiteral("bad_args"));
        EXPECT_EQ(e.message(), QStringLiteral("Only one statement is allowed"));
    }
    const SqlQueryResult rows = await(db->query(QStringLiteral("SELECT v FROM t")));
    ASSERT_EQ(rows.rows.size(), 1);
    EXPECT_EQ(rows.rows.at(0).at(0), 1);
    // AND a trailing comment or semicolon is no second statement
    EXPECT_EQ(await(db->query(QStringLiteral("SELECT v FROM t; -- done\n;"))).rows.size(), 1);
}

TEST_P(DatabaseFactoryTest, Open_BadPaths_RefusedWithTheSameMessagesAndNothingMade)
{
    auto factory = getMorvaneDatabaseFactory();
    const QString folder = await(factory->getDatabasesPath());
    const QString cut = folder + QStringLiteral("/cut.db");
    struct Case
    {
        QString path;
        QString message;
    };
    const Case cases[] = {
        {cut + QChar(u'\0') + QStringLiteral(".other"),
         QStringLiteral("\"path\" must be a string without NUL characters")},
        {QStringLiteral("relative.db"), QStringLiteral("\"path\" must be absolute: relative.db")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // WHEN the path is opened THEN it is refused as bad arguments with the message
        const DatabaseException e = refusalOf(factory->openDatabase(c.path, {}));
        EXPECT_EQ(e.code(), QStringLiteral("bad_args"));
        EXPECT_EQ(e.message(), c.message);
    }
    // AND no file was opened at the path cut at the NUL
    EXPECT_FALSE(QFileInfo::exists(cut));
}

TEST_P(DatabaseFactoryTest, Close_WithQueuedWrites_SingleInstanceReopenSeesThemAll)
{
    // GIVEN a single-instance database with many writes queued and its close behind them
    auto db = openFile(QStringLiteral("closing.db"));
    await(db->execute(QStringLiteral("CREATE TABLE t (v)")));
    constexpr int count = 300;
    std::vector<QCoro::Task<qint64>> inserts;
    for (int i = 0; i < count; ++i)
        inserts.push_back(db->insert(QStringLiteral("INSERT INTO t VALUES (?)"), {i}));
    auto closing = db->close();
    // WHEN the same path is opened again as single instance before the close is awaited
    auto again = openFile(QStringLiteral("closing.db"));
    const SqlQueryResult seen = await(again->query(QStringLiteral("SELECT count(*) FROM t")));
    // THEN the new connection came after the old one had run every queued write
    EXPECT_EQ(seen.rows.at(0).at(0).toLongLong(), count);
    for (auto &insert : inserts)
        (void)await(std::move(insert));
    await(std::move(closing));
    EXPECT_TRUE(await(again->isOpen()));
}

TEST_P(DatabaseFactoryTest, Writers_TwoConnectionsAtOnce_LoseNothing)
{
    // GIVEN two connections to one file
    DatabaseOpenOptions separate;
    separate.singleInstance = false;
    auto first = openFile(QStringLiteral("busy.db"), separate);
    auto second = openFile(QStringLiteral("busy.db"), separate);
    await(first->execute(QStringLiteral("CREATE TABLE t (who, n)")));
    // WHEN both write at the same time
    constexpr int count = 200;
    std::vector<QCoro::Task<qint64>> inserts;
    for (int i = 0; i < count; ++i) {
        inserts.push_back(first->insert(QStringLiteral("INSERT INTO t VALUES (1, ?)"), {i}));
        inserts.push_back(second->insert(QStringLiteral("INSERT INTO t VALUES (2, ?)"), {i}));
    }
    int failed = 0;
    QString lastError;
    for (auto &insert : inserts) {
        try {
            (void)await(std::move(insert));
        } catch (const DatabaseException &e) {
            ++failed;
            lastError = e.message();
        }
    }
    // THEN every write landed: the connections waited for each other instead of failing
    EXPECT_EQ(failed, 0) << lastError.toStdString();
    const SqlQueryResult rows =
        await(first->query(QStringLiteral("SELECT who, count(*) FROM t GROUP BY who")));
    ASSERT_EQ(rows.rows.size(), 2);
    EXPECT_EQ(rows.rows.at(0).at(1).toLongLong(), count);
    EXPECT_EQ(rows.rows.at(1).at(1).toLongLong(), count);
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseFactoryTest,
                         ::testing::Values(SqliteBackend::HostPlugin, SqliteBackend::DirectBinding),
                         backendName);

TEST(DirectSqliteBinding, Insert_BlobOver2GiB_RefusedAsTooBigNotStoredEmpty)
{
    // GIVEN the direct binding with a database, and a blob one byte over 2 GiB (untouched
    // pages of an anonymous mapping, so it costs no memory)
    QTemporaryDir folder;
    auto db = await(
        createDirectSqliteFactory()->openDatabase(folder.filePath(QStringLiteral("big.db")), {}));
    await(db->execute(QStringLiteral("CREATE TABLE t (b)")));
    const qsizetype size = (qsizetype(1) << 31) + 1;
    void *pages = ::mmap(nullptr, size_t(size), PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    {
        const QByteArray blob = QByteArray::fromRawData(static_cast<const char *>(pages), size);
        // WHEN it is inserted
        const auto failure = vtest::failureOf<DatabaseException>(
            db->insert(QStringLiteral("INSERT INTO t VALUES (?)"), {blob}));
        // THEN SQLite's too-big error arrives and no row was stored
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code(), QStringLiteral("sqlite_error"));
        EXPECT_EQ(failure->resultCode(), 18); // SQLITE_TOOBIG
    }
    EXPECT_EQ(await(db->query(QStringLiteral("SELECT count(*) FROM t"))).rows.at(0).at(0), 0);
    await(db->close());
    ::munmap(pages, size_t(size));
}

TEST(DatabaseFactorySelection, Engine_WithAndWithoutSqlitePlugin_PicksChannelOrDirectBinding)
{
    QTemporaryDir dataHome;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    const QString path = dataHome.path() + QStringLiteral("/vintor_connect/databases/pick.db");
    {
        // GIVEN an engine with the plug-in registered whose channel then loses its handler
        vengine::Engine engine;
        vplugins::registerSqlitePlugin(
            engine.plugins()->registrarForPlugin(QStringLiteral("SqlitePlugin")));
        auto factory = getMorvaneDatabaseFactory();
        engine.messenger()->setMessageHandler(QStringLiteral("vintor/sqlite"), {});
        // WHEN a database is opened THEN the call went to the channel and found nobody
        try {
            (void)await(factory->openDatabase(path, {}));
            ADD_FAILURE() << "opened without the channel";
        } catch (const DatabaseException &e) {
            EXPECT_EQ(e.code(), QStringLiteral("unavailable"));
        }
    }
    {
        // GIVEN an engine without the plug-in
        vengine::Engine engine;
        // WHEN a database is opened THEN the library's own binding opens it
        auto factory = getMorvaneDatabaseFactory();
        (void)await(factory->getDatabasesPath());
        auto db = await(factory->openDatabase(path, {}));
        EXPECT_TRUE(await(db->isOpen()));
        await(db->close());
    }
    qputenv("XDG_DATA_HOME", saved);
}

} // namespace
