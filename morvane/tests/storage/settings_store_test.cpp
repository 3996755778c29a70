#include "storage_test_support.h"

#include "core/morvane.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace morvane;

using namespace storage_test;

namespace {

class SettingsStoreTest : public StorageBackendTest
{
protected:
    QString settingsFile() const { return databaseFile(QStringLiteral("morvane_settings.db")); }

    /// The stored text of `key`, or "<none>".
    QString storedText(const QString &key, const QString &file = {}) const
    {
        const auto rows = queryFile(
            file.isEmpty() ? settingsFile() : file,
            QStringLiteral("SELECT value FROM morvane_settings WHERE key = '%1'").arg(key));
        return rows.empty() ? QStringLiteral("<none>") : rows.front().at(0);
    }
};

TEST_P(SettingsStoreTest, Set_EachValueKind_StoresItsExactJsonText)
{
    // GIVEN the built-in configuration
    installStorageConfig();
    // WHEN values of each kind are written
    await(MorvaneStorage::set(QStringLiteral("s"), QStringLiteral("manual")));
    await(MorvaneStorage::set(QStringLiteral("b"), true));
    await(MorvaneStorage::set(QStringLiteral("i"), 42));
    await(MorvaneStorage::set(QStringLiteral("d"), 1.0));
    await(MorvaneStorage::setValue(QStringLiteral("m"),
                                   MorvaneJson::parse(R"({"z":1,"a":[true,null,"x y"]})")));
    await(MorvaneStorage::setJson(QStringLiteral("vintor_key_tone"),
                                  MorvaneJson::parse(R"({"enabled":true})")));
    // THEN each row holds the compact JSON text, a string with its quotes, setJson's text
    // encoded once more as a string literal
    EXPECT_EQ(storedText(QStringLiteral("s")), QStringLiteral("\"manual\""));
    EXPECT_EQ(storedText(QStringLiteral("b")), QStringLiteral("true"));
    EXPECT_EQ(storedText(QStringLiteral("i")), QStringLiteral("42"));
    EXPECT_EQ(storedText(QStringLiteral("d")), QStringLiteral("1.0"));
    EXPECT_EQ(storedText(QStringLiteral("m")), QStringLiteral(R"({"z":1,"a":[true,null,"x y"]})"));
    EXPECT_EQ(storedText(QStringLiteral("vintor_key_tone")),
              QStringLiteral(R"("{\"enabled\":true}")"));
    // AND the time stamp is local ISO text with milliseconds and optional microseconds
    const auto stamps =
        queryFile(settingsFile(), QStringLiteral("SELECT updated_at FROM morvane_settings"));
    static const QRegularExpression iso(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?$)"));
    ASSERT_EQ(stamps.size(), 6u);
    for (const auto &row : stamps)
        EXPECT_TRUE(iso.match(row.at(0)).hasMatch()) << row.at(0).toStdString();
    // AND the table has exactly the three columns
    const auto columns =
        queryFile(settingsFile(), QStringLiteral("PRAGMA table_info(morvane_settings)"));
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].at(1), QStringLiteral("key"));
    EXPECT_EQ(columns[1].at(1), QStringLiteral("value"));
    EXPECT_EQ(columns[2].at(1), QStringLiteral("updated_at"));
}

TEST_P(SettingsStoreTest, Load_AfterRestart_GivesTypedValuesBack)
{
    // GIVEN values written in an earlier run
    installStorageConfig();
    await(MorvaneStorage::set(QStringLiteral("mode"), QStringLiteral("manual")));
    await(MorvaneStorage::set(QStringLiteral("flag"), true));
    await(MorvaneStorage::setJson(QStringLiteral("vintor_key_tone"),
                                  MorvaneJson::parse(R"({"enabled":true})")));
    const auto sameRun = await(MorvaneStorage::getJson(QStringLiteral("vintor_key_tone")));
    // WHEN the process starts again
    restart();
    // THEN each value is read back with its type, and a value of another type gives nothing
    EXPECT_EQ(await(MorvaneStorage::get<QString>(QStringLiteral("mode"))),
              QStringLiteral("manual"));
    EXPECT_EQ(await(MorvaneStorage::get<bool>(QStringLiteral("flag"))), true);
    EXPECT_EQ(await(MorvaneStorage::get<QString>(QStringLiteral("flag"))), std::nullopt);
    EXPECT_EQ(await(MorvaneStorage::get<bool>(QStringLiteral("missing"))), std::nullopt);
    const auto restarted = await(MorvaneStorage::getJson(QStringLiteral("vintor_key_tone")));
    ASSERT_TRUE(sameRun && restarted);
    EXPECT_EQ(*sameRun, *restarted);
    EXPECT_EQ(*restarted, MorvaneJson::parse(R"({"enabled":true})"));
}

TEST_P(SettingsStoreTest, Load_RowsWrittenByAnotherProgram_DecodeOrStayRawText)
{
    // GIVEN rows whose values are a bare word, a JSON array text and a JSON string
    installStorageConfig();
    await(MorvaneStorage::ensureInitialized());
    execFile(settingsFile(),
             QStringLiteral("INSERT INTO morvane_settings VALUES ('bare', 'hello world', 'x');"
                            "INSERT INTO morvane_settings VALUES ('arr', '[1,2]', 'x');"
                            "INSERT INTO morvane_settings VALUES ('text', '\"[1,2]\"', 'x');"));
    restart();
    // WHEN they are read
    // THEN the bare word is that text, the array is a list, and none of them is an object
    EXPECT_EQ(await(MorvaneStorage::get<QString>(QStringLiteral("bare"))),
              QStringLiteral("hello world"));
    EXPECT_EQ(await(MorvaneStorage::getValue(QStringLiteral("arr"))), MorvaneJson::parse("[1,2]"));
    EXPECT_EQ(await(MorvaneStorage::get<QString>(QStringLiteral("text"))), QStringLiteral("[1,2]"));
    EXPECT_EQ(await(MorvaneStorage::getJson(QStringLiteral("bare"))), std::nullopt);
    EXPECT_EQ(await(MorvaneStorage::getJson(QStringLiteral("arr"))), std::nullopt);
    EXPECT_EQ(await(MorvaneStorage::getJson(QStringLiteral("text"))), std::nullopt);
}

TEST_P(SettingsStoreTest, Load_RowsNestedPastTheLimit_UnreadableAndNothingElseChanges)
{
    // GIVEN beside a readable row, rows nested 100 000 levels deep (200 kB): lists and objects
    // as raw JSON, and a list as a JSON string holding that text
    installStorageConfig();
    await(MorvaneStorage::set(QStringLiteral("good"), QStringLiteral("manual")));
    const QString lists = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    QString objects;
    for (int i = 0; i < 100000; ++i)
        objects += QStringLiteral(R"({"a":)");
    objects += QStringLiteral("1") + QString(100000, QLatin1Char('}'));
    execFile(settingsFile(),
             QStringLiteral("INSERT INTO morvane_settings VALUES ('lists', '%1', 'x');"
                            "INSERT INTO morvane_settings VALUES ('objects', '%2', 'x');"
                            "INSERT INTO morvane_settings VALUES ('text', '\"%1\"', 'x');")
                 .arg(lists, objects));
    const auto before =
        queryFile(settingsFile(), QStringLiteral("SELECT * FROM morvane_settings ORDER BY key"));
    restart();
    // WHEN the settings load, as at start-up
    await(MorvaneStorage::ensureInitialized());
    // THEN the load survives; the deep rows are unreadable: no JSON is read from them, and as
    // for any text that is not JSON, the raw rows read as their text
    EXPECT_TRUE(MorvaneStorage::isLoaded());
    for (const char *deep : {"lists", "objects", "text"})
        EXPECT_EQ(await(MorvaneStorage::getJson(QString::fromLatin1(deep))), std::nullopt) << deep;
    EXPECT_EQ(await(MorvaneStorage::get<QString>(QStringLiteral("lists"))), lists);
    EXPECT_EQ(await(MorvaneStorage::get<QString>(QStringLiteral("text"))), lists);
    // AND the readable row reads, and nothing stored changed
    EXPECT_EQ(await(MorvaneStorage::get<QString>(QStringLiteral("good"))),
              QStringLiteral("manual"));
    EXPECT_EQ(
        queryFile(settingsFile(), QStringLiteral("SELECT * FROM morvane_settings ORDER BY key")),
        before);
}

TEST_P(SettingsStoreTest, Remove_PresentAndMissingKeys_DeletesRowOnly)
{
    // GIVEN two stored keys
    installStorageConfig();
    await(MorvaneStorage::set(QStringLiteral("a"), 1));
    await(MorvaneStorage::set(QStringLiteral("b"), 2));
    // WHEN one is removed, and a key that never existed is removed
    await(MorvaneStorage::remove(QStringLiteral("a")));
    await(MorvaneStorage::remove(QStringLiteral("never")));
    // THEN only that row is gone, in memory and in the table
    EXPECT_EQ(await(MorvaneStorage::get<int>(QStringLiteral("a"))), std::nullopt);
    EXPECT_EQ(storedText(QStringLiteral("a")), QStringLiteral("<none>"));
    EXPECT_EQ(storedText(QStringLiteral("b")), QStringLiteral("2"));
}

TEST_P(SettingsStoreTest, Load_TwoReadersTogether_OpensAndLoadsOnce)
{
    // GIVEN an unloaded store
    installStorageConfig();
    auto counters = installCountingFactory();
    // WHEN two reads start together
    auto first = MorvaneStorage::get<QString>(QStringLiteral("x"));
    auto second = MorvaneStorage::get<QString>(QStringLiteral("y"));
    (void)await(std::move(first));
    (void)await(std::move(second));
    // THEN one open and one table read served both
    EXPECT_EQ(counters->opens, 1);
    EXPECT_EQ(counters->count(QStringLiteral("SELECT key, value FROM morvane_settings")), 1);
    EXPECT_TRUE(MorvaneStorage::isLoaded());
}

TEST_P(SettingsStoreTest, Load_WriteWhileLoadRuns_KeepsTheNewerValue)
{
    // GIVEN a stored value from an earlier run
    installStorageConfig();
    await(MorvaneStorage::set(QStringLiteral("k"), QStringLiteral("old")));
    restart();
    // The file is open and its table known, so the load's read reaches the database first.
    (void)await(SqliteStorageDriver::shared().getAllKeyValues());
    // A slow statement queued first keeps the database busy, so the load's read cannot finish
    // before the write below is issued.
    auto database =
        await(SqliteStorageDriver::shared().getDatabase(QStringLiteral("morvane_settings.db")));
    auto busy = database->query(QStringLiteral(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000) "
        "SELECT count(*) FROM c"));
    // WHEN the key is written while the load is still running
    auto load = MorvaneStorage::ensureInitialized();
    ASSERT_FALSE(MorvaneStorage::isLoaded());
    auto write = MorvaneStorage::set(QStringLiteral("k"), QStringLiteral("new"));
    (void)await(std::move(busy));
    await(std::move(load));
    await(std::move(write));
    // THEN the load did not bring the old value back, now or after another restart
    EXPECT_EQ(await(MorvaneStorage::get<QString>(QStringLiteral("k"))), QStringLiteral("new"));
    restart();
    EXPECT_EQ(await(MorvaneStorage::get<QString>(QStringLiteral("k"))), QStringLiteral("new"));
}

TEST_P(SettingsStoreTest, Load_RetriedAfterFailure_KeepsValuesWrittenMeanwhileAndLogsFailedWrite)
{
    // GIVEN a settings database that cannot be opened (a folder sits at its path)
    installStorageConfig();
    await(getMorvaneDatabaseFactory()->getDatabasesPath());
    ASSERT_TRUE(QDir().mkpath(settingsFile()));
    StorageLogCapture log;
    // WHEN the load fails and a value is written meanwhile
    EXPECT_EQ(await(MorvaneStorage::get<QString>(QStringLiteral("k"))), std::nullopt);
    EXPECT_FALSE(MorvaneStorage::isLoaded());
    await(MorvaneStorage::set(QStringLiteral("k"), QStringLiteral("new")));
    // THEN the failed write is logged, and the store works in memory
    EXPECT_TRUE(log.contains(QStringLiteral("Could not write the setting \"k\"")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(await(MorvaneStorage::get<QString>(QStringLiteral("k"))), QStringLiteral("new"));
    // WHEN the file becomes available holding an older value, and the next read retries
    ASSERT_TRUE(QDir(settingsFile()).removeRecursively());
    execFile(settingsFile(),
             QStringLiteral("CREATE TABLE morvane_settings (key TEXT PRIMARY KEY, value TEXT NOT "
                            "NULL, updated_at TEXT NOT NULL);"
                            "INSERT INTO morvane_settings VALUES ('k', '\"old\"', 'x');"
                            "INSERT INTO morvane_settings VALUES ('other', '\"kept\"', 'x');"));
    // THEN the retried load fills the rest but keeps the newer value
    EXPECT_EQ(await(MorvaneStorage::get<QString>(QStringLiteral("other"))), QStringLiteral("kept"));
    EXPECT_TRUE(MorvaneStorage::isLoaded());
    EXPECT_EQ(await(MorvaneStorage::get<QString>(QStringLiteral("k"))), QStringLiteral("new"));
}

TEST_P(SettingsStoreTest, Set_StatementFails_IsLoggedAndKeptInMemory)
{
    // GIVEN a settings table that refuses every write
    installStorageConfig();
    await(MorvaneStorage::ensureInitialized());
    execFile(settingsFile(),
             QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON morvane_settings "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    StorageLogCapture log;
    // WHEN a value is written
    await(MorvaneStorage::set(QStringLiteral("k"), 5));
    // THEN the caller sees no failure, the value is in memory and the failure is logged
    EXPECT_EQ(await(MorvaneStorage::get<int>(QStringLiteral("k"))), 5);
    EXPECT_TRUE(log.contains(QStringLiteral("refused")));
    EXPECT_EQ(storedText(QStringLiteral("k")), QStringLiteral("<none>"));
}

TEST_P(SettingsStoreTest, Set_ManyWritesWithoutWaiting_TableEndsWithTheLast)
{
    // GIVEN a store whose database is not open yet
    installStorageConfig();
    // WHEN twenty values for one key are written without waiting in between
    std::vector<QCoro::Task<void>> writes;
    for (int i = 1; i <= 20; ++i)
        writes.push_back(MorvaneStorage::set(QStringLiteral("k"), i));
    for (auto &write : writes)
        await(std::move(write));
    // THEN the row holds the last value, as memory does
    EXPECT_EQ(storedText(QStringLiteral("k")), QStringLiteral("20"));
    EXPECT_EQ(await(MorvaneStorage::get<int>(QStringLiteral("k"))), 20);
}

TEST_P(SettingsStoreTest, Set_BeforeStartUp_StaysInMemoryUntilTheLoadReplacesIt)
{
    // GIVEN a value stored in an earlier run
    installStorageConfig();
    await(MorvaneStorage::set(QStringLiteral("k"), QStringLiteral("stored")));
    restart();
    Morvane::resetForTesting();
    // WHEN values are set before start-up
    await(MorvaneStorage::set(QStringLiteral("k"), QStringLiteral("early")));
    await(MorvaneStorage::set(QStringLiteral("only_early"), true));
    EXPECT_EQ(MorvaneStorage::peek(QStringLiteral("k")), MorvaneJson("early"));
    EXPECT_FALSE(MorvaneStorage::isLoaded());
    // THEN after start-up the load replaces them with the stored values, if any
    installStorageConfig();
    EXPECT_EQ(await(MorvaneStorage::get<QString>(QStringLiteral("k"))), QStringLiteral("stored"));
    EXPECT_EQ(await(MorvaneStorage::get<bool>(QStringLiteral("only_early"))), true);
    EXPECT_EQ(storedText(QStringLiteral("only_early")), QStringLiteral("<none>"));
}

TEST_P(SettingsStoreTest, Strategy_NotSqlite_WorksInMemoryOnly)
{
    // GIVEN a configuration whose settings strategy keeps records in memory
    installStorageConfig(
        MorvaneJson::parse(R"({"strategies":{"forSettings":{"localEngine":"inMemory"}}})"));
    // WHEN values are written and the process restarts
    await(MorvaneStorage::set(QStringLiteral("k"), 1));
    EXPECT_EQ(await(MorvaneStorage::get<int>(QStringLiteral("k"))), 1);
    restart();
    // THEN nothing was written to any file and the new run starts empty
    EXPECT_FALSE(QFileInfo::exists(databasesDir()));
    EXPECT_EQ(await(MorvaneStorage::get<int>(QStringLiteral("k"))), std::nullopt);
}

TEST_P(SettingsStoreTest, DatabaseName_FromConfiguration_AddsExtensionOrFallsBack)
{
    struct Case
    {
        const char *configured;
        const char *file;
        bool logged;
    };
    const Case cases[] = {{"vintor_settings", "vintor_settings.db", false},
                          {"vintor_settings.db", "vintor_settings.db", false},
                          {"../outside", "morvane_settings.db", true},
                          {"two.dots.db", "morvane_settings.db", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.configured);
        // GIVEN a settings strategy naming a database file
        MorvaneJson storage = MorvaneJson::parse(
            R"({"strategies":{"forSettings":{"localEngine":{"name":"sqlite","settings":{}}}}})");
        storage["strategies"]["forSettings"]["localEngine"]["settings"]["databaseName"] =
            c.configured;
        installStorageConfig(storage);
        StorageLogCapture log;
        // WHEN the settings database is resolved
        const QString name = SqliteStorageDriver::resolveSettingsDatabaseName();
        // THEN the name gets ".db", or the built-in name when it breaks the rule (logged)
        EXPECT_EQ(name, QString::fromUtf8(c.file));
        EXPECT_EQ(log.contains(QStringLiteral("is not valid")), c.logged);
    }
    // AND a write goes to that file in the databases folder
    await(MorvaneStorage::set(QStringLiteral("k"), 1));
    EXPECT_EQ(storedText(QStringLiteral("k")), QStringLiteral("1"));
    EXPECT_FALSE(QFileInfo::exists(QDir(databasesDir()).filePath(QStringLiteral("../outside.db"))));
}

INSTANTIATE_TEST_SUITE_P(Backends, SettingsStoreTest,
                         ::testing::Values(SqliteBackend::HostPlugin, SqliteBackend::DirectBinding),
                         backendName);

} // namespace
