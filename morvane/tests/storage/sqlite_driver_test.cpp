#include "storage_test_support.h"
#include "test_records.h"

#include "core/morvane.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"
#include "storage/storage_errors.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace morvane;

using namespace storage_test;

namespace {

class SqliteDriverTest : public StorageBackendTest
{
protected:
    void SetUp() override
    {
        StorageBackendTest::SetUp();
        installStorageConfig();
    }

    SqliteStorageDriver &driver() { return SqliteStorageDriver::shared(); }

    QStringList listIds(const StoragePolicy &policy)
    {
        const auto notes = await(driver().getAll<NoteRecord>(
            [policy](const MorvaneJson &json) { return NoteRecord::fromJson(json, policy); },
            policy));
        QStringList ids;
        for (const auto &note : notes)
            ids.append(note.id());
        return ids;
    }

    void save(const QString &id, const QString &text, MorvaneDateTime when,
              const StoragePolicy &policy)
    {
        await(driver().save(NoteRecord(id, text, when, policy)));
    }

    QString appFile() const { return databaseFile(QStringLiteral("vintor_app.db")); }
};

// The stores are reset as each test (or bench run) starts afresh; work that an earlier one left
// under way must not hand its file or its tables to what follows.
TEST_P(SqliteDriverTest, Reset_WhileASaveOpensItsFile_ThatSaveFails_TheNextFolderHasItsOwn)
{
    // GIVEN a save under way in this data folder, its file still opening
    const StoragePolicy policy = notesPolicy(StorageDriverType::sqlite);
    auto earlier =
        driver().save(NoteRecord(QStringLiteral("old"), QStringLiteral("earlier"), at(1), policy));
    // WHEN the stores are reset on another data folder, and the earlier save goes on after that
    QTemporaryDir next;
    ASSERT_TRUE(next.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] {
        restart();
        qputenv("XDG_DATA_HOME", saved);
    });
    qputenv("XDG_DATA_HOME", next.path().toUtf8());
    restart();
    // THEN the earlier save fails, saying why
    try {
        await(std::move(earlier));
        ADD_FAILURE() << "the save begun before the reset went on";
    } catch (const DatabaseException &error) {
        EXPECT_EQ(error.code(), QStringLiteral("unavailable"));
        EXPECT_TRUE(error.message().contains(QStringLiteral("reset")))
            << error.message().toStdString();
    }
    // AND a save after the reset makes its file and table in the new folder, alone there
    save(QStringLiteral("new"), QStringLiteral("later"), at(2), policy);
    const QString after = next.path() + QStringLiteral("/vintor_connect/databases/vintor_app.db");
    ASSERT_TRUE(QFileInfo::exists(after));
    EXPECT_EQ(queryFile(after, QStringLiteral("SELECT id FROM notes")),
              (std::vector<QStringList>{{QStringLiteral("new")}}));
    EXPECT_EQ(listIds(policy), QStringList{QStringLiteral("new")});
}

TEST_P(SqliteDriverTest, Save_NewCollection_CreatesTableWithIndexAndOneRowPerId)
{
    // GIVEN the "notes" collection in vintor_app.db
    const StoragePolicy policy = notesPolicy(StorageDriverType::sqlite);
    // WHEN a record is saved twice under one id
    save(QStringLiteral("n1"), QStringLiteral("first"), at(1), policy);
    save(QStringLiteral("n1"), QStringLiteral("second"), at(2, 123456), policy);
    // THEN the table and its index exist, and one row holds the second version
    const auto schema =
        queryFile(appFile(), QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE "
                                            "tbl_name = 'notes' AND sql IS NOT NULL "
                                            "ORDER BY type"));
    ASSERT_EQ(schema.size(), 2u);
    EXPECT_EQ(schema[0].at(1), QStringLiteral("idx_notes_updated"));
    EXPECT_TRUE(schema[0].at(2).endsWith(QStringLiteral("(updated_at DESC)")));
    EXPECT_EQ(schema[1].at(1), QStringLiteral("notes"));
    const auto columns = queryFile(appFile(), QStringLiteral("PRAGMA table_info(notes)"));
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].mid(1, 3),
              (QStringList{QStringLiteral("id"), QStringLiteral("TEXT"), QStringLiteral("0")}));
    EXPECT_EQ(columns[1].mid(1, 3),
              (QStringList{QStringLiteral("data"), QStringLiteral("TEXT"), QStringLiteral("1")}));
    EXPECT_EQ(columns[2].mid(1, 3), (QStringList{QStringLiteral("updated_at"),
                                                 QStringLiteral("TEXT"), QStringLiteral("1")}));
    const auto rows =
        queryFile(appFile(), QStringLiteral("SELECT id, data, updated_at FROM notes"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at(0), QStringLiteral("n1"));
    EXPECT_EQ(
        rows[0].at(1),
        QStringLiteral(R"({"id":"n1","text":"second","updatedAt":"2026-03-01T09:02:00.123456"})"));
    EXPECT_EQ(rows[0].at(2), QStringLiteral("2026-03-01T09:02:00.123456"));
}

TEST_P(SqliteDriverTest, GetAll_MixedTimeStamps_NewestUpdatedFirst)
{
    // GIVEN records saved with time stamps in another order than their saving order
    const StoragePolicy policy = notesPolicy(StorageDriverType::sqlite);
    save(QStringLiteral("b"), {}, at(20), policy);
    save(QStringLiteral("c"), {}, at(30), policy);
    save(QStringLiteral("a"), {}, at(5), policy); // saved last, but oldest
    // WHEN listed THEN the newest updated_at comes first
    EXPECT_EQ(listIds(policy),
              (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
}

TEST_P(SqliteDriverTest, DeleteAndClear_ExistingAndMissing_RemoveRowsKeepTable)
{
    // GIVEN three records
    const StoragePolicy policy = notesPolicy(StorageDriverType::sqlite, QStringLiteral("contacts"));
    for (int i = 0; i < 3; ++i)
        save(QStringLiteral("c%1").arg(i), {}, at(i), policy);
    // WHEN one is deleted, a missing id is deleted
    await(driver().remove(QStringLiteral("c1"), policy));
    await(driver().remove(QStringLiteral("nobody"), policy));
    EXPECT_EQ(listIds(policy), (QStringList{QStringLiteral("c2"), QStringLiteral("c0")}));
    // AND the collection is cleared
    await(driver().clear(policy));
    // THEN the table stays, empty
    EXPECT_TRUE(listIds(policy).isEmpty());
    EXPECT_EQ(queryFile(appFile(),
                        QStringLiteral(
                            "SELECT count(*) FROM sqlite_master WHERE name = 'contacts'"))[0][0],
              QStringLiteral("1"));
    EXPECT_EQ(queryFile(appFile(), QStringLiteral("SELECT count(*) FROM contacts"))[0][0],
              QStringLiteral("0"));
}

TEST_P(SqliteDriverTest, GetAll_TableNotCreatedYet_CreatesItAndGivesEmptyList)
{
    const StoragePolicy policy = notesPolicy(StorageDriverType::sqlite, QStringLiteral("call_log"));
    EXPECT_TRUE(listIds(policy).isEmpty());
    EXPECT_EQ(queryFile(appFile(),
                        QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'call_log'"))
                  .size(),
              1u);
}

TEST_P(SqliteDriverTest, GetAll_UndecodableRows_SkipsAndLogsThemKeepsTheRest)
{
    // GIVEN good records and rows that are not JSON, not an object, rejected by fromJson, or
    // nested 100 000 levels deep (raw, and as a JSON string of that text)
    const StoragePolicy policy = notesPolicy(StorageDriverType::sqlite);
    save(QStringLiteral("good1"), {}, at(1), policy);
    save(QStringLiteral("good2"), {}, at(2), policy);
    QString deep;
    for (int i = 0; i < 100000; ++i)
        deep += QStringLiteral(R"({"id":"deep","text":)");
    deep += QStringLiteral("1") + QString(100000, QLatin1Char('}'));
    execFile(appFile(),
             QStringLiteral(
                 "INSERT INTO notes VALUES ('broken', '{not json', '2026-03-01T09:03:00.000');"
                 "INSERT INTO notes VALUES ('list', '[1,2]', '2026-03-01T09:04:00.000');"
                 "INSERT INTO notes VALUES ('noid', '{\"text\":\"x\"}', '2026-03-01T09:05:00.000');"
                 "INSERT INTO notes VALUES ('deep', '%1', '2026-03-01T09:06:00.000');"
                 "INSERT INTO notes VALUES ('deeptext', '\"%2\"', '2026-03-01T09:07:00.000');")
                 .arg(deep, QString(deep).replace(QLatin1Char('"'), QStringLiteral("\\\""))));
    StorageLogCapture log;
    // WHEN listed
    const QStringList ids = listIds(policy);
    // THEN the good records come back and each bad row is logged
    EXPECT_EQ(ids, (QStringList{QStringLiteral("good2"), QStringLiteral("good1")}));
    EXPECT_EQ(log.messages().filter(QStringLiteral("Skipping")).size(), 5)
        << log.messages().join(QLatin1Char('\n')).toStdString();
}

TEST_P(SqliteDriverTest, Collection_InvalidName_IsRefusedBeforeAnySql)
{
    // GIVEN a collection name that would change the statement
    const StoragePolicy policy =
        notesPolicy(StorageDriverType::sqlite, QStringLiteral("notes; DROP TABLE x"));
    // WHEN it is used THEN the operation fails without touching any file
    EXPECT_THROW(save(QStringLiteral("n"), {}, at(1), policy), InvalidArgumentError);
    EXPECT_THROW(listIds(policy), InvalidArgumentError);
    EXPECT_FALSE(QFileInfo::exists(appFile()));
}

TEST_P(SqliteDriverTest, Values_WithQuotesAndSql_AreBoundNotSpliced)
{
    const StoragePolicy policy = notesPolicy(StorageDriverType::sqlite);
    const QString hostile = QStringLiteral("x'); DROP TABLE notes; --");
    save(hostile, hostile, at(1), policy);
    const auto notes = await(driver().getAll<NoteRecord>(
        [policy](const MorvaneJson &json) { return NoteRecord::fromJson(json, policy); }, policy));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id(), hostile);
    EXPECT_EQ(notes[0].text(), hostile);
    await(driver().remove(hostile, policy));
    EXPECT_TRUE(listIds(policy).isEmpty());
}

TEST_P(SqliteDriverTest, Open_TwoOperationsOnNewFile_OpenItOnceAndEnsureTableOnce)
{
    // GIVEN a database file not opened yet
    auto counters = installCountingFactory();
    const StoragePolicy policy = notesPolicy(StorageDriverType::sqlite);
    // WHEN two saves start together
    auto first = driver().save(NoteRecord(QStringLiteral("a"), {}, at(1), policy));
    auto second = driver().save(NoteRecord(QStringLiteral("b"), {}, at(2), policy));
    await(std::move(first));
    await(std::move(second));
    // THEN the file was opened once and both records are there
    EXPECT_EQ(counters->opens, 1);
    EXPECT_EQ(listIds(policy), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // AND later operations reuse the handle and run the table statement no more
    (void)listIds(policy);
    EXPECT_EQ(counters->opens, 1);
    EXPECT_EQ(counters->count(QStringLiteral("CREATE TABLE")), 1);
    EXPECT_EQ(counters->count(QStringLiteral("CREATE INDEX")), 1);
}

TEST_P(SqliteDriverTest, Open_HandleFoundClosed_IsOpenedAgain)
{
    const StoragePolicy policy = notesPolicy(StorageDriverType::sqlite);
    save(QStringLiteral("a"), {}, at(1), policy);
    // GIVEN the cached handle was closed behind the driver's back
    auto database = await(driver().getDatabase(QStringLiteral("vintor_app.db")));
    await(database->close());
    // WHEN the next operation runs THEN it opens the file again and works
    save(QStringLiteral("b"), {}, at(2), policy);
    EXPECT_EQ(listIds(policy), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

TEST_P(SqliteDriverTest, Open_FileCannotBeOpened_FailsEveryWaiterAndRetriesLater)
{
    // GIVEN a folder where the database file should be
    const StoragePolicy policy = notesPolicy(StorageDriverType::sqlite);
    await(getMorvaneDatabaseFactory()->getDatabasesPath());
    ASSERT_TRUE(QDir().mkpath(appFile()));
    // WHEN two saves wait for the same open
    auto first = driver().save(NoteRecord(QStringLiteral("a"), {}, at(1), policy));
    auto second = driver().save(NoteRecord(QStringLiteral("b"), {}, at(2), policy));
    // THEN both fail
    EXPECT_THROW(await(std::move(first)), DatabaseException);
    EXPECT_THROW(await(std::move(second)), DatabaseException);
    // AND once the obstacle is gone the next operation opens the file
    ASSERT_TRUE(QDir(appFile()).removeRecursively());
    save(QStringLiteral("c"), {}, at(3), policy);
    EXPECT_EQ(listIds(policy), (QStringList{QStringLiteral("c")}));
}

TEST_P(SqliteDriverTest, Save_StatementRefused_FailsTheOperation)
{
    const StoragePolicy policy = notesPolicy(StorageDriverType::sqlite);
    save(QStringLiteral("a"), {}, at(1), policy);
    execFile(appFile(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON notes BEGIN "
                                       "SELECT RAISE(ABORT, 'refused'); END;"));
    try {
        save(QStringLiteral("b"), {}, at(2), policy);
        FAIL() << "save reported success";
    } catch (const DatabaseException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("sqlite_error"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("refused")));
    }
}

TEST_P(SqliteDriverTest, EnsuredTables_CollectionNamedLikeSettingsMemo_GetsItsOwnTable)
{
    // GIVEN the settings table ensured in the settings database
    await(MorvaneStorage::set(QStringLiteral("k"), 1));
    // WHEN a collection whose name joins to the settings table's memo text is used there
    const StoragePolicy policy =
        notesPolicy(StorageDriverType::sqlite, QStringLiteral("morvane_settings_kv"),
                    QStringLiteral("morvane_settings.db"));
    save(QStringLiteral("a"), {}, at(1), policy);
    // THEN its own table was created and holds the record
    EXPECT_EQ(listIds(policy), (QStringList{QStringLiteral("a")}));
}

TEST_P(SqliteDriverTest, Metadata_DatabaseName_WinsForSaves)
{
    const StoragePolicy policy = notesPolicy(StorageDriverType::sqlite);
    await(driver().save(
        NoteRecord(QStringLiteral("a"), {}, at(1), policy, {{"databaseName", "elsewhere"}})));
    EXPECT_EQ(queryFile(databaseFile(QStringLiteral("elsewhere.db")),
                        QStringLiteral("SELECT id FROM notes"))
                  .size(),
              1u);
    EXPECT_FALSE(QFileInfo::exists(appFile()));
}

INSTANTIATE_TEST_SUITE_P(Backends, SqliteDriverTest,
                         ::testing::Values(SqliteBackend::HostPlugin, SqliteBackend::DirectBinding),
                         backendName);

TEST(SqliteDatabaseName, Resolve_PolicyConfigurationAndBuiltIn_GivesExpectedFile)
{
    struct Case
    {
        const char *what;
        MorvaneJson storage; // null: framework not initialised
        StorageStrategy strategy;
        std::optional<QString> policyName;
        QString expected;
    };
    const MorvaneJson appConfig = MorvaneJson::parse(R"({"strategies":{
        "forSettings":{"localEngine":{"name":"sqlite","settings":{"databaseName":"vintor_settings.db"}}},
        "localOnly":{"localEngine":{"name":"sqlite","settings":{"databaseName":"vintor_app"}}}}})");
    const MorvaneJson bareName = MorvaneJson::parse(
        R"({"strategies":{"localOnly":{"localEngine":"sqlite"}},"engines":{"sqlite":{"databaseName":"engine_default"}}})");
    const MorvaneJson badName = MorvaneJson::parse(
        R"({"strategies":{"localOnly":{"localEngine":{"name":"sqlite","settings":{"databaseName":"../x"}}}}})");
    const std::vector<Case> cases = {
        {"name without extension", MorvaneJson::object(), StorageStrategy::localOnly,
         QStringLiteral("vintor_app"), QStringLiteral("vintor_app.db")},
        {"name with extension", MorvaneJson::object(), StorageStrategy::localOnly,
         QStringLiteral("vintor_app.db"), QStringLiteral("vintor_app.db")},
        {"empty name, built-in configuration", MorvaneJson::object(), StorageStrategy::localOnly,
         QString(), QStringLiteral("morvane_app.db")},
        {"no name, settings strategy", MorvaneJson::object(), StorageStrategy::forSettings,
         std::nullopt, QStringLiteral("morvane_settings.db")},
        {"no name, configured strategy", appConfig, StorageStrategy::localOnly, std::nullopt,
         QStringLiteral("vintor_app.db")},
        {"no name, bare engine name", bareName, StorageStrategy::localOnly, std::nullopt,
         QStringLiteral("engine_default.db")},
        {"configured name breaking the rule", badName, StorageStrategy::localOnly, std::nullopt,
         QStringLiteral("morvane_app.db")},
        {"not initialised", MorvaneJson(), StorageStrategy::forSettings, std::nullopt,
         QStringLiteral("morvane_settings.db")},
        {"not initialised, other strategy", MorvaneJson(), StorageStrategy::remoteFirst,
         std::nullopt, QStringLiteral("morvane_app.db")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // GIVEN a configuration (or none) and a policy
        Morvane::resetForTesting();
        if (!c.storage.is_null())
            installStorageConfig(c.storage);
        StoragePolicy policy;
        policy.strategy = c.strategy;
        policy.collectionName = QStringLiteral("t");
        policy.databaseName = c.policyName;
        // WHEN the driver resolves the file THEN it is the expected one
        EXPECT_EQ(SqliteStorageDriver::resolveDatabaseName(policy), c.expected);
    }
    Morvane::resetForTesting();
}

} // namespace
