/*
 * Runs records through the MorvaneData facade and checks where they end up, what is announced and
 * what a failed transaction leaves behind. Item derives its storage policy from a strategy, the
 * installed configuration and its metadata; the facade uses such a policy to pick a driver and a
 * database file. The tests then compare three views: the facade's own listing, the rows that a
 * separate connection reads from the file, and the persistence events, which need the event loop
 * to run before a spy sees them. The database tests run once per SQLite backend, and a
 * configuration has to be installed before a test saves anything.
 */
#include "storage_test_support.h"
#include "test_records.h"

#include "core/morvane.h"
#include "data/morvane_data.h"
#include "data/morvane_model.h"
#include "storage/async_primitives.h"
#include "storage/morvane_storage.h"
#include "storage/storage_errors.h"
#include "storage/storage_names.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace morvane;

using namespace storage_test;

namespace {

/// A record type whose strategy, collection and metadata the test chooses.
class Item : public MorvaneModel
{
public:
    // The std::nullopt handed to MorvaneModel between the id and updatedAt cannot be set from
    // here, so a test that depends on order has to pass updatedAt.
    Item(QString id, StorageStrategy strategy, QString collection = QStringLiteral("items"),
         std::optional<MorvaneDateTime> updatedAt = std::nullopt,
         MorvaneJson metadata = MorvaneJson::object(), QString label = {})
        : MorvaneModel(std::move(id), std::nullopt, updatedAt), _strategy(strategy),
          _collection(std::move(collection)), _metadata(std::move(metadata)),
          _label(std::move(label))
    {
    }

    // This name appears as the type in persistence events; the tests below expect "Item" there.
    static QString typeName() { return QStringLiteral("Item"); }
    StorageStrategy strategy() const override { return _strategy; }
    QString collectionName() const override { return _collection; }
    MorvaneJson metadata() const override { return _metadata; }
    // Strategy, collection and metadata are not written out, so a record cannot be rebuilt from
    // its JSON alone. reader() is given the first two again.
    MorvaneJson toJson() const override
    {
        return {{"id", id().toStdString()},
                {"label", _label.toStdString()},
                {"createdAt", createdAt().toIso8601String().toStdString()},
                {"updatedAt", updatedAt().toIso8601String().toStdString()}};
    }
    QString label() const { return _label; }

    // Returns the function that getAll calls to rebuild an Item. It captures strategy and
    // collection by value, because it is used after this call has returned. A record without id or
    // updatedAt makes at() throw, while a missing label becomes an empty string. The written
    // createdAt is not read back, and the metadata starts empty.
    static std::function<Item(const MorvaneJson &)> reader(StorageStrategy strategy,
                                                           QString collection)
    {
        return [strategy, collection](const MorvaneJson &json) {
            return Item(
                QString::fromStdString(json.at("id").get<std::string>()), strategy, collection,
                MorvaneDateTime::parse(
                    QString::fromStdString(json.at("updatedAt").get<std::string>())),
                MorvaneJson::object(), QString::fromStdString(json.value("label", std::string())));
        };
    }

private:
    StorageStrategy _strategy;
    QString _collection;
    MorvaneJson _metadata;
    QString _label;
};

// Builds a policy by hand, without asking a record or the configuration, so a test can check that
// both ways lead to the same data. The local driver is SQLite with no remote side; only strategy,
// collection and database name vary.
StoragePolicy appPolicy(StorageStrategy strategy, QString collection, QString databaseName)
{
    StoragePolicy policy;
    policy.strategy = strategy;
    policy.localDriver = StorageDriverType::sqlite;
    policy.remoteDriver = RemoteSyncType::none;
    policy.collectionName = std::move(collection);
    policy.retentionDays = 30;
    policy.databaseName = std::move(databaseName);
    return policy;
}

// Names a database file for two strategies, different from the built-in morvane_settings.db and
// morvane_app.db, so a record that misses the configuration shows up in the wrong file.
const char *appConfiguration = R"({"strategies":{
    "forSettings":{"localEngine":{"name":"sqlite","settings":{"databaseName":"vintor_settings.db"}}},
    "localOnly":{"localEngine":{"name":"sqlite","settings":{"databaseName":"vintor_app.db"}}}}})";

// Policies derived by records, without any database.

class RecordPolicyTest : public ::testing::Test
{
protected:
    // The configuration is shared by the whole process. Without this reset the next test would
    // start with the one installed here.
    void TearDown() override { Morvane::resetForTesting(); }
};

TEST_F(RecordPolicyTest, StoragePolicy_BuiltInAndConfigured_FollowsTheStrategy)
{
    struct Case
    {
        const char *what;
        std::optional<const char *> storage; // nothing: before start-up
        StorageStrategy strategy;
        StoragePolicy expected;
    };
    // Fills in the whole policy, since the test compares it as one value. The collection is the
    // one Item takes by default.
    auto policy = [](StorageStrategy s, StorageDriverType local, RemoteSyncType remote,
                     std::optional<QString> name) {
        StoragePolicy p;
        p.strategy = s;
        p.localDriver = local;
        p.remoteDriver = remote;
        p.collectionName = QStringLiteral("items");
        p.retentionDays = 30;
        p.databaseName = std::move(name);
        return p;
    };
    using S = StorageStrategy;
    using D = StorageDriverType;
    using R = RemoteSyncType;
    // Two rows are easily confused. A bare engine name leaves the database name empty, whereas the
    // configured "a/b.db" breaks the naming rule and gives way to the built-in morvane_app.db.
    // With no configuration installed, the built-in policy applies as well.
    const std::vector<Case> cases = {
        {"localOnly, built-in", "{}", S::localOnly,
         policy(S::localOnly, D::sqlite, R::none, QStringLiteral("morvane_app.db"))},
        {"forSettings, built-in", "{}", S::forSettings,
         policy(S::forSettings, D::sqlite, R::none, QStringLiteral("morvane_settings.db"))},
        {"localFirst names supabase", "{}", S::localFirst,
         policy(S::localFirst, D::sqlite, R::supabase, QStringLiteral("morvane_app.db"))},
        {"before start-up", std::nullopt, S::forSettings,
         policy(S::forSettings, D::sqlite, R::none, QStringLiteral("morvane_settings.db"))},
        {"application configuration", appConfiguration, S::localOnly,
         policy(S::localOnly, D::sqlite, R::none, QStringLiteral("vintor_app.db"))},
        {"bare engine name", R"({"strategies":{"localOnly":{"localEngine":"sqlite"}}})",
         S::localOnly, policy(S::localOnly, D::sqlite, R::none, std::nullopt)},
        {"configured name breaking the rule",
         R"({"strategies":{"localOnly":{"localEngine":{"name":"sqlite","settings":{"databaseName":"a/b.db"}}}}})",
         S::localOnly, policy(S::localOnly, D::sqlite, R::none, QStringLiteral("morvane_app.db"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // GIVEN the configuration of the case
        Morvane::resetForTesting();
        // The row without a configuration skips this step and so runs on the state just reset, as
        // before start-up.
        if (c.storage)
            installStorageConfig(MorvaneJson::parse(*c.storage));
        // WHEN a record of the strategy derives its policy THEN it is the expected one
        EXPECT_EQ(Item(QStringLiteral("x"), c.strategy).storagePolicy(), c.expected);
    }
}

// A bad name in a record's metadata is an error, unlike a bad name in the configuration, which the
// test above expects to be replaced by the built-in one.
TEST_F(RecordPolicyTest, DatabaseName_FromMetadata_MustPassTheNamePattern)
{
    installStorageConfig();
    struct Case
    {
        const char *name;
        bool valid;
    };
    // One dot with an extension is accepted, so "a1.ext_2" passes. "two.dots.db" fails on its
    // second dot, and "../up.db" on its slash and leading dots.
    const Case cases[] = {{"vintor_app.db", true},  {"plain_name", true},
                          {"a1.ext_2", true},       {"with-hyphen.db", false},
                          {"with space.db", false}, {"two.dots.db", false},
                          {"../up.db", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Item item(QStringLiteral("x"), StorageStrategy::localOnly, QStringLiteral("items"),
                        std::nullopt, {{"databaseName", c.name}});
        if (c.valid) {
            EXPECT_EQ(item.storagePolicy().databaseName, QString::fromUtf8(c.name));
            continue;
        }
        try {
            (void)item.storagePolicy();
            // ADD_FAILURE records the failure without leaving the test, so the remaining names are
            // still tried.
            ADD_FAILURE() << "accepted";
        } catch (const InvalidArgumentError &e) {
            EXPECT_EQ(e.name(), QStringLiteral("databaseName"));
            EXPECT_EQ(e.value(), QString::fromUtf8(c.name));
            EXPECT_EQ(e.message(),
                      QStringLiteral("Invalid database name format. Only alphanumeric characters, "
                                     "underscores, and an optional extension are allowed."));
        }
    }
}

// The event is built directly, with no save behind it, and its stage is syncPending. Both enum
// values print with their type name in front.
TEST(PersistenceEvent, ToString_SavedLocal_PrintsTypeIdStageAndLocation)
{
    const PersistenceEvent event{QStringLiteral("c1"), QStringLiteral("Contact"),
                                 PersistenceStage::syncPending, PersistenceLocation::memory};
    EXPECT_EQ(event.toString(),
              QStringLiteral("PersistenceEvent<Contact>(id: c1, stage: PersistenceStage."
                             "syncPending, location: PersistenceLocation.memory)"));
}

// The facade over real files.

class MorvaneDataTest : public StorageBackendTest
{
protected:
    QStringList ids(const std::vector<Item> &items)
    {
        QStringList out;
        for (const Item &item : items)
            out.append(item.id());
        return out;
    }

    // Runs the event loop first, because events are delivered after the save that caused them and
    // the spy would still be empty. The spy is not cleared, so a second call returns the earlier
    // events again.
    std::vector<PersistenceEvent> eventsOf(QSignalSpy &spy)
    {
        processEvents();
        std::vector<PersistenceEvent> out;
        for (const auto &arguments : spy)
            out.push_back(arguments.at(0).value<PersistenceEvent>());
        return out;
    }

    // Counts rows in the file itself and not through the facade. A file that does not exist counts
    // as 0 and is not queried. The table name is pasted into the SQL, since SQLite cannot bind
    // identifiers, so it has to be a plain name.
    size_t rowsIn(const QString &file, const QString &table)
    {
        if (!QFileInfo::exists(databaseFile(file)))
            return 0;
        return queryFile(databaseFile(file), QStringLiteral("SELECT * FROM %1").arg(table)).size();
    }
};

TEST_P(MorvaneDataTest, Save_EachKindOfStrategy_AnnouncesStagesAndLocation)
{
    struct Case
    {
        const char *what;
        StorageStrategy strategy;
        std::vector<PersistenceEvent> expected;
    };
    using St = PersistenceStage;
    using L = PersistenceLocation;
    const QString id = QStringLiteral("i1");
    const QString type = QStringLiteral("Item");
    // A strategy with a remote side gives two events, savedLocal and then syncPending; one without
    // gives just the first. The location follows the local side, which is why remoteOnly reports
    // memory.
    const std::vector<Case> cases = {
        {"SQLite, no remote", StorageStrategy::localOnly, {{id, type, St::savedLocal, L::local}}},
        {"memory", StorageStrategy::inMemory, {{id, type, St::savedLocal, L::memory}}},
        {"SQLite with supabase",
         StorageStrategy::localFirst,
         {{id, type, St::savedLocal, L::local}, {id, type, St::syncPending, L::local}}},
        {"memory with supabase",
         StorageStrategy::remoteOnly,
         {{id, type, St::savedLocal, L::memory}, {id, type, St::syncPending, L::memory}}},
    };
    installStorageConfig();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new spy in each round starts counting at zero. eventsOf in the round before has
        // already run the event loop, so events of that save do not spill over.
        QSignalSpy spy(MorvaneData::events(), &PersistenceEvents::persisted);
        // WHEN a record of the strategy is saved
        await(MorvaneData::save(Item(id, c.strategy)));
        // THEN the events arrive afterwards, in order
        EXPECT_EQ(spy.count(), 0);
        EXPECT_EQ(eventsOf(spy), c.expected);
    }
}

TEST_P(MorvaneDataTest, SaveListDeleteClear_ApplicationPolicies_ReachOneFileEach)
{
    // GIVEN the application's configuration and its fixed policies
    installStorageConfig(MorvaneJson::parse(appConfiguration));
    const StoragePolicy accounts =
        appPolicy(StorageStrategy::forSettings, QStringLiteral("sip_accounts"),
                  QStringLiteral("vintor_settings.db"));
    // The name lacks its extension here, while the configuration says vintor_app.db. Both have to
    // reach the same file, or the listing below would come back empty.
    const StoragePolicy contacts = appPolicy(StorageStrategy::localOnly, QStringLiteral("contacts"),
                                             QStringLiteral("vintor_app"));
    // WHEN records are saved through their own policies
    await(Item(QStringLiteral("acc1"), StorageStrategy::forSettings, QStringLiteral("sip_accounts"))
              .save());
    await(MorvaneData::save(
        Item(QStringLiteral("c1"), StorageStrategy::localOnly, QStringLiteral("contacts"), at(1))));
    await(MorvaneData::save(
        Item(QStringLiteral("c2"), StorageStrategy::localOnly, QStringLiteral("contacts"), at(2))));
    // Saving c1 again replaces its row. With at(3) it is now newer than c2 at at(2), so the
    // listing gives c1, c2 and the table holds two rows after three saves.
    await(MorvaneData::save(Item(QStringLiteral("c1"), StorageStrategy::localOnly,
                                 QStringLiteral("contacts"), at(3), {}, QStringLiteral("new"))));
    // A plain setting is not a record, yet it goes to the same settings file as the accounts, into
    // the table morvane_settings.
    await(MorvaneStorage::set(QStringLiteral("vintor_flag"), true));
    // THEN the fixed policies read them back, newest first, from the files the configuration names
    const auto listed = await(MorvaneData::getAll<Item>(
        Item::reader(StorageStrategy::localOnly, QStringLiteral("contacts")), contacts));
    EXPECT_EQ(ids(listed), (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
    EXPECT_EQ(listed.front().label(), QStringLiteral("new"));
    EXPECT_EQ(
        ids(await(MorvaneData::getAll<Item>(
            Item::reader(StorageStrategy::forSettings, QStringLiteral("sip_accounts")), accounts))),
        (QStringList{QStringLiteral("acc1")}));
    EXPECT_EQ(rowsIn(QStringLiteral("vintor_settings.db"), QStringLiteral("sip_accounts")), 1u);
    EXPECT_EQ(rowsIn(QStringLiteral("vintor_settings.db"), QStringLiteral("morvane_settings")), 1u);
    EXPECT_EQ(rowsIn(QStringLiteral("vintor_app.db"), QStringLiteral("contacts")), 2u);
    // The configured name replaces the built-in one completely, so the built-in file must not even
    // be created.
    EXPECT_FALSE(QFileInfo::exists(databaseFile(QStringLiteral("morvane_app.db"))));
    // WHEN one contact is deleted and then the collection cleared
    await(MorvaneData::remove(QStringLiteral("c2"), contacts));
    EXPECT_EQ(rowsIn(QStringLiteral("vintor_app.db"), QStringLiteral("contacts")), 1u);
    await(MorvaneData::clear(contacts));
    // THEN nothing is listed any more
    EXPECT_TRUE(
        await(MorvaneData::getAll<Item>(
                  Item::reader(StorageStrategy::localOnly, QStringLiteral("contacts")), contacts))
            .empty());
}

TEST_P(MorvaneDataTest, Save_BuiltInConfiguration_GoesToTheBuiltInFiles)
{
    // GIVEN no strategies in the configuration
    installStorageConfig();
    // WHEN a settings record and an application record are saved
    await(MorvaneData::save(
        Item(QStringLiteral("a"), StorageStrategy::forSettings, QStringLiteral("sip_accounts"))));
    await(MorvaneData::save(
        Item(QStringLiteral("c"), StorageStrategy::localOnly, QStringLiteral("call_log"))));
    // THEN they are in morvane_settings.db and morvane_app.db
    EXPECT_EQ(rowsIn(QStringLiteral("morvane_settings.db"), QStringLiteral("sip_accounts")), 1u);
    EXPECT_EQ(rowsIn(QStringLiteral("morvane_app.db"), QStringLiteral("call_log")), 1u);
}

TEST_P(MorvaneDataTest, Save_KeyValueStrategy_KeepsRecordsInTheSettingsStore)
{
    // GIVEN a strategy whose local engine is the key-value driver
    installStorageConfig(
        MorvaneJson::parse(R"({"strategies":{"localOnly":{"localEngine":"keyValue"}}})"));
    // This record is not saved. It serves to derive the policy, which takes its driver from the
    // configuration just installed.
    StoragePolicy policy = Item(QStringLiteral("x"), StorageStrategy::localOnly).storagePolicy();
    ASSERT_EQ(policy.localDriver, StorageDriverType::keyValue);
    // WHEN records are saved and one deleted
    await(MorvaneData::save(Item(QStringLiteral("k1"), StorageStrategy::localOnly)));
    await(MorvaneData::save(Item(QStringLiteral("k2"), StorageStrategy::localOnly)));
    await(MorvaneData::remove(QStringLiteral("k1"), policy));
    // THEN they live as settings entries and list in save order
    EXPECT_TRUE(MorvaneStorage::peek(QStringLiteral("items_k2")).has_value());
    EXPECT_EQ(ids(await(MorvaneData::getAll<Item>(
                  Item::reader(StorageStrategy::localOnly, QStringLiteral("items")), policy))),
              (QStringList{QStringLiteral("k2")}));
    await(MorvaneData::clear(policy));
    // Entry names start with the collection: items_k2 for the record above and items_index here.
    // Clearing the collection has to take the index away too.
    EXPECT_FALSE(MorvaneStorage::peek(QStringLiteral("items_index")).has_value());
}

TEST_P(MorvaneDataTest, Save_DriverTypeWithoutImplementation_FallsBackToMemoryWithWarning)
{
    // GIVEN a strategy naming the hive driver, which does not exist
    installStorageConfig(
        MorvaneJson::parse(R"({"strategies":{"localOnly":{"localEngine":"hive"}}})"));
    // The capture and the spy must exist before the save, because the save is what causes the
    // event and the work that logs the warning.
    StorageLogCapture log;
    QSignalSpy spy(MorvaneData::events(), &PersistenceEvents::persisted);
    // WHEN a record is saved and listed
    await(MorvaneData::save(Item(QStringLiteral("h1"), StorageStrategy::localOnly)));
    const StoragePolicy policy =
        Item(QStringLiteral("x"), StorageStrategy::localOnly).storagePolicy();
    const auto listed = await(MorvaneData::getAll<Item>(
        Item::reader(StorageStrategy::localOnly, QStringLiteral("items")), policy));
    // THEN it is kept in memory, a warning says so, and the event still says local
    EXPECT_EQ(ids(listed), (QStringList{QStringLiteral("h1")}));
    EXPECT_TRUE(log.contains(QStringLiteral("StorageDriverType.hive")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    // With no databases directory on disk, the record cannot have gone to SQLite in place of the
    // missing driver.
    EXPECT_FALSE(QFileInfo::exists(databasesDir()));
    const auto events = eventsOf(spy);
    ASSERT_EQ(events.size(), 1u);
    // The record is really in memory, but the location does not reflect that fallback. A listener
    // therefore cannot tell from the event that the record will be gone after a restart.
    EXPECT_EQ(events[0].location, PersistenceLocation::local);
}

// The space in "bad name" breaks the naming rule, and the save fails while the policy is worked
// out. That is early enough that no event is sent and no directory is made.
TEST_P(MorvaneDataTest, Save_InvalidMetadataName_FailsBeforeAnyDriver)
{
    installStorageConfig();
    QSignalSpy spy(MorvaneData::events(), &PersistenceEvents::persisted);
    EXPECT_THROW(await(MorvaneData::save(Item(QStringLiteral("x"), StorageStrategy::localOnly,
                                              QStringLiteral("items"), std::nullopt,
                                              {{"databaseName", "bad name"}}))),
                 InvalidArgumentError);
    // Runs the event loop before counting, so that an event sent late would show up as well.
    processEvents();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(databasesDir()));
}

TEST_P(MorvaneDataTest, GetAll_FromJsonRejectsOneRecord_OthersStillListed)
{
    installStorageConfig();
    const StoragePolicy policy =
        Item(QStringLiteral("x"), StorageStrategy::localOnly).storagePolicy();
    await(MorvaneData::save(Item(QStringLiteral("ok"), StorageStrategy::localOnly)));
    await(MorvaneData::save(Item(QStringLiteral("bad"), StorageStrategy::localOnly)));
    StorageLogCapture log;
    const auto reader = Item::reader(StorageStrategy::localOnly, QStringLiteral("items"));
    // The reader throws for the record "bad" after it has been loaded. getAll must log the message
    // and leave that record out, so that one unreadable record does not cost the caller the whole
    // list.
    const auto listed = await(MorvaneData::getAll<Item>(
        [reader](const MorvaneJson &json) {
            if (json.at("id") == "bad")
                throw std::runtime_error("cannot rebuild");
            return reader(json);
        },
        policy));
    EXPECT_EQ(ids(listed), (QStringList{QStringLiteral("ok")}));
    EXPECT_TRUE(log.contains(QStringLiteral("cannot rebuild")));
}

INSTANTIATE_TEST_SUITE_P(Backends, MorvaneDataTest,
                         ::testing::Values(SqliteBackend::HostPlugin, SqliteBackend::DirectBinding),
                         backendName);

// Transactions: what a transaction's body does lands whole or not at all.

class MorvaneTransactionTest : public MorvaneDataTest
{
protected:
    void SetUp() override
    {
        MorvaneDataTest::SetUp();
        installStorageConfig(MorvaneJson::parse(appConfiguration));
        // GIVEN two stored items in vintor_app.db
        await(MorvaneData::save(item(QStringLiteral("keep1"), 1)));
        await(MorvaneData::save(item(QStringLiteral("keep2"), 2)));
        // Delivers the events of the two saves now. Otherwise a spy created later in a test would
        // count them as its own.
        processEvents();
    }

    // The minute becomes updatedAt and so decides the place in a listing, which is newest first:
    // keep1 at 1 and keep2 at 2 are listed as keep2, keep1.
    static Item item(QString id, int minute = 5, QString collection = QStringLiteral("items"),
                     StorageStrategy strategy = StorageStrategy::localOnly,
                     MorvaneJson metadata = MorvaneJson::object())
    {
        return Item(std::move(id), strategy, std::move(collection), at(minute),
                    std::move(metadata));
    }
    // Names the same file as the application configuration, so records saved through their own
    // policy and reads through this one meet in one database.
    static StoragePolicy items(QString collection = QStringLiteral("items"))
    {
        return appPolicy(StorageStrategy::localOnly, std::move(collection),
                         QStringLiteral("vintor_app.db"));
    }
    // Reads through the facade, in its order of newest first, whereas onDisk below sorts by id.
    // The same two rows therefore appear as keep2, keep1 here and as keep1, keep2 there.
    QStringList listed(QString collection = QStringLiteral("items"))
    {
        return ids(await(MorvaneData::getAll<Item>(
            Item::reader(StorageStrategy::localOnly, collection), items(collection))));
    }
    /// The ids in the file, read by another connection.
    QStringList onDisk(const QString &table = QStringLiteral("items"))
    {
        QStringList out;
        for (const QStringList &row :
             queryFile(databaseFile(QStringLiteral("vintor_app.db")),
                       QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(table)))
            out << row.value(0);
        return out;
    }
    // sqlite_master is the schema table of the file, so this sees tables that are committed. The
    // name goes into a quoted SQL string and must not contain a quote itself.
    bool tableExists(const QString &table)
    {
        return !queryFile(
                    databaseFile(QStringLiteral("vintor_app.db")),
                    QStringLiteral("SELECT name FROM sqlite_master WHERE name = '%1'").arg(table))
                    .empty();
    }
};

TEST_P(MorvaneTransactionTest, BodyFailsOrIsRefused_NothingOfItLands)
{
    // Awaited tasks are named locals first: GCC 12 can destroy temporaries of a co_await
    // expression twice.
    using Body = std::function<QCoro::Task<void>(MorvaneTransaction &)>;
    struct Case
    {
        const char *what;
        Body body;
        QString error;
    };
    // SQLite itself refuses the record "refused".
    execFile(databaseFile(QStringLiteral("vintor_app.db")),
             QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON items WHEN NEW.id = 'refused' "
                            "BEGIN SELECT RAISE(ABORT, 'refused by the file'); END"));
    // Each body begins by changing something that would succeed on its own, and then fails in its
    // own way. The error column is a part of the text that must reach the caller.
    const std::vector<Case> cases = {
        {"the body throws after clearing, saving and deleting",
         [](MorvaneTransaction &t) -> QCoro::Task<void> {
             auto clearing = t.clear(items());
             co_await clearing;
             auto saving = t.save(item(QStringLiteral("new1")));
             co_await saving;
             // keep1 has already gone with the clear, so this removes a record that is no longer
             // there. It must not fail, or the caller would get another error than "stopped
             // halfway".
             auto removing = t.remove(QStringLiteral("keep1"), items());
             co_await removing;
             throw std::runtime_error("stopped halfway");
         },
         QStringLiteral("stopped halfway")},
        {"SQLite refuses the third write",
         [](MorvaneTransaction &t) -> QCoro::Task<void> {
             auto clearing = t.clear(items());
             co_await clearing;
             auto saving = t.save(item(QStringLiteral("new1")));
             co_await saving;
             // The trigger fires before the insert, and RAISE(ABORT) undoes just that one
             // statement. SQLite leaves the transaction itself open, so the earlier clear and new1
             // are undone only if the whole transaction is rolled back.
             auto refused = t.save(item(QStringLiteral("refused")));
             co_await refused;
         },
         QStringLiteral("refused by the file")},
        {"the body goes on after SQLite refused a write",
         [](MorvaneTransaction &t) -> QCoro::Task<void> {
             auto clearing = t.clear(items());
             co_await clearing;
             // The body swallows the refusal and carries on to its normal end. The transaction
             // must fail all the same with the first error, and new2 must not be kept.
             try {
                 auto refused = t.save(item(QStringLiteral("refused")));
                 co_await refused;
             } catch (const std::exception &) {
             }
             auto saving = t.save(item(QStringLiteral("new2")));
             co_await saving;
         },
         QStringLiteral("refused by the file")},
        {"a record of another database file",
         [](MorvaneTransaction &t) -> QCoro::Task<void> {
             auto clearing = t.clear(items());
             co_await clearing;
             // The name in the metadata wins over the configured one, so this record belongs to
             // other_file.db. It must be refused before that file is created, which the loop
             // checks below.
             auto saving =
                 t.save(item(QStringLiteral("o1"), 5, QStringLiteral("items"),
                             StorageStrategy::localOnly, {{"databaseName", "other_file"}}));
             co_await saving;
         },
         QStringLiteral("The transaction covers the database vintor_app.db only")},
        {"a record of another driver",
         [](MorvaneTransaction &t) -> QCoro::Task<void> {
             auto clearing = t.clear(items());
             co_await clearing;
             // The strategy inMemory leads to another driver and not just another file, which is
             // why the expected message speaks of the SQLite database.
             auto saving = t.save(
                 item(QStringLiteral("m1"), 5, QStringLiteral("items"), StorageStrategy::inMemory));
             co_await saving;
         },
         QStringLiteral("The transaction covers the SQLite database vintor_app.db only")},
        {"a table the transaction created",
         [](MorvaneTransaction &t) -> QCoro::Task<void> {
             // The collection has no table yet, so the save creates one inside the transaction.
             // SQLite rolls back table creation too, hence the check that "fresh" is gone.
             auto saving = t.save(item(QStringLiteral("f1"), 5, QStringLiteral("fresh")));
             co_await saving;
             auto clearing = t.clear(items());
             co_await clearing;
             throw std::runtime_error("stopped after a new table");
         },
         QStringLiteral("stopped after a new table")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy spy(MorvaneData::events(), &PersistenceEvents::persisted);
        // WHEN the transaction runs the hostile body
        try {
            await(MorvaneData::transaction(items(), c.body));
            ADD_FAILURE() << "the transaction did not fail";
        } catch (const std::exception &e) {
            // THEN its error reaches the caller
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.error)) << e.what();
        }
        // AND nothing of it is stored, announced or left behind
        EXPECT_EQ(listed(), (QStringList{QStringLiteral("keep2"), QStringLiteral("keep1")}));
        // The listing above asks the facade and this asks the file, so a rollback that reached
        // just one of the two would show.
        EXPECT_EQ(onDisk(), (QStringList{QStringLiteral("keep1"), QStringLiteral("keep2")}));
        EXPECT_EQ(eventsOf(spy).size(), 0u);
        EXPECT_FALSE(tableExists(QStringLiteral("fresh")));
        EXPECT_FALSE(QFileInfo::exists(databaseFile(QStringLiteral("other_file.db"))));
    }
    // AND a table that only a rolled-back transaction had created is made again when needed
    await(MorvaneData::save(item(QStringLiteral("f2"), 5, QStringLiteral("fresh"))));
    // If the storage layer still took the table "fresh" for existing after the rollback, this save
    // would fail for want of a table.
    EXPECT_EQ(listed(QStringLiteral("fresh")), (QStringList{QStringLiteral("f2")}));
}

TEST_P(MorvaneTransactionTest, BodyCompletes_AllLandsTogetherAndIsAnnouncedAfterwards)
{
    QSignalSpy spy(MorvaneData::events(), &PersistenceEvents::persisted);
    QStringList seenInside;
    QStringList seenByOthers;
    // Starts at -1, so a body that did not run cannot pass for one that saw 0 events.
    qsizetype eventsInside = -1;
    // WHEN a transaction clears, saves three records (one into a new table) and deletes one
    auto body = [&](MorvaneTransaction &t) -> QCoro::Task<void> {
        auto clearing = t.clear(items());
        co_await clearing;
        auto saving1 = t.save(item(QStringLiteral("new1"), 1));
        co_await saving1;
        auto saving2 = t.save(item(QStringLiteral("new2"), 2));
        co_await saving2;
        auto saving3 = t.save(item(QStringLiteral("f1"), 3, QStringLiteral("fresh")));
        co_await saving3;
        auto removing = t.remove(QStringLiteral("new1"), items());
        co_await removing;
        // Of the changes so far only new2 is left in this collection: keep1 and keep2 were
        // cleared, new1 was removed again, and f1 went into another table.
        auto listing = t.getAll<Item>(
            Item::reader(StorageStrategy::localOnly, QStringLiteral("items")), items());
        const std::vector<Item> found = co_await listing;
        for (const Item &i : found)
            seenInside << i.id();
        // Reads the file through another connection while the transaction is open. SQLite shows it
        // the committed state, which is still keep1 and keep2.
        seenByOthers = onDisk();
        // Runs the event loop inside the body, so an event sent before the commit would reach the
        // spy and be counted.
        processEvents();
        eventsInside = spy.count();
    };
    // body is a named local because a coroutine lambda reaches its captures through the lambda
    // object, which must live until the coroutine has ended.
    await(MorvaneData::transaction(items(), body));
    // THEN the body saw its own changes, and another connection none of them before the commit
    EXPECT_EQ(seenInside, (QStringList{QStringLiteral("new2")}));
    EXPECT_EQ(seenByOthers, (QStringList{QStringLiteral("keep1"), QStringLiteral("keep2")}));
    EXPECT_EQ(eventsInside, 0);
    // AND afterwards everything is stored, and each save is announced once
    EXPECT_EQ(onDisk(), (QStringList{QStringLiteral("new2")}));
    EXPECT_EQ(listed(QStringLiteral("fresh")), (QStringList{QStringLiteral("f1")}));
    QStringList announced;
    for (const PersistenceEvent &event : eventsOf(spy))
        announced << event.id;
    // new1 is announced although it was removed in the same transaction: each save counts,
    // whatever became of the record. The clear and the removal announce nothing.
    EXPECT_EQ(announced,
              (QStringList{QStringLiteral("new1"), QStringLiteral("new2"), QStringLiteral("f1")}));
}

TEST_P(MorvaneTransactionTest, OperationsMeanwhile_WaitForItsEndAndAreNotRolledBack)
{
    // The first transaction waits on this, so the test decides when it ends. The body holds its
    // own copy of the pointer.
    auto release = morvane_async::SharedCompletion<void>::create();
    QStringList finished;
    // Wraps a task so that its end, good or bad, is added to finished in the order in which the
    // tasks end. Name and task are taken by value and live in the coroutine frame. The reference
    // to finished is reached through track, so both must outlive the tasks.
    auto track = [&finished](QString name, QCoro::Task<void> task) -> QCoro::Task<void> {
        try {
            co_await task;
            finished << name;
        } catch (const std::exception &) {
            finished << name + QStringLiteral(" failed");
        }
    };
    // Captures nothing and takes its target as a pointer parameter, which is copied into the
    // coroutine frame. The list it points to has to outlive the task.
    auto listItems = [](QStringList *out) -> QCoro::Task<void> {
        auto listing = MorvaneData::getAll<Item>(
            Item::reader(StorageStrategy::localOnly, QStringLiteral("items")), items());
        const std::vector<Item> found = co_await listing;
        for (const Item &i : found)
            *out << i.id();
    };
    // GIVEN a transaction that has cleared the items and then waits
    auto failingBody = [release](MorvaneTransaction &t) -> QCoro::Task<void> {
        auto clearing = t.clear(items());
        co_await clearing;
        auto waiting = release->wait();
        co_await waiting;
        throw std::runtime_error("rolled back");
    };
    // A QCoro task starts running when it is called, so the transaction is already on its way
    // here. Running the event loop then takes it through the clear to its wait.
    auto failing =
        track(QStringLiteral("transaction"), MorvaneData::transaction(items(), failingBody));
    processEvents();
    // WHEN other work starts meanwhile: on the same file a save, a listing and a second
    // transaction, and a settings write to the other file
    QStringList listedMeanwhile;
    auto saving = track(QStringLiteral("save"), MorvaneData::save(item(QStringLiteral("out1"))));
    auto listing = track(QStringLiteral("list"), listItems(&listedMeanwhile));
    // This lambda is no coroutine: it hands back the task of the save as its own result.
    auto secondBody = [](MorvaneTransaction &t) { return t.save(item(QStringLiteral("tx2"))); };
    auto second = track(QStringLiteral("second"), MorvaneData::transaction(items(), secondBody));
    auto setting =
        track(QStringLiteral("setting"), MorvaneStorage::set(QStringLiteral("flag"), true));
    // The setting goes to the other file, so it must finish while the first transaction is still
    // open. If it queued behind that transaction, this wait would run out.
    ASSERT_TRUE(vtest::waitUntil([&] { return finished.contains(QStringLiteral("setting")); }));
    // Gives the save, the listing and the second transaction a further chance to run too early, so
    // that the check below would notice it.
    processEvents();
    // THEN only the other file's write has gone through
    EXPECT_EQ(finished, (QStringList{QStringLiteral("setting")}));
    // WHEN the first transaction fails
    release->complete();
    // Five tasks are tracked: transaction, save, list, second and setting.
    ASSERT_TRUE(vtest::waitUntil([&] { return finished.size() == 5; }))
        << finished.join(QStringLiteral(", ")).toStdString();
    // THEN the work that waited ran after it, on what was stored, unharmed by its rollback
    EXPECT_EQ(finished.value(1), QStringLiteral("transaction failed"));
    // The setting ended first and the failed transaction second, at index 1. The order of the
    // other three is left open, so they are only looked for.
    for (const char *name : {"save", "list", "second"})
        EXPECT_TRUE(finished.contains(QString::fromLatin1(name))) << name;
    // The first transaction had cleared the items, so finding keep1 shows that the listing ran on
    // the state after the rollback and not in the middle of it.
    EXPECT_TRUE(listedMeanwhile.contains(QStringLiteral("keep1")));
    // The two original items are back, and the save and the second transaction have both added
    // theirs, so the rollback took nothing but its own changes.
    EXPECT_EQ(onDisk(), (QStringList{QStringLiteral("keep1"), QStringLiteral("keep2"),
                                     QStringLiteral("out1"), QStringLiteral("tx2")}));
}

TEST_P(MorvaneTransactionTest, DriversWithoutTransactions_RefuseBeforeTheBodyRuns)
{
    for (StorageDriverType driver : {StorageDriverType::inMemory, StorageDriverType::keyValue}) {
        SCOPED_TRACE(toString(driver).toStdString());
        // Just the driver differs from a policy that the other tests use with success, so the
        // refusal can only come from the driver.
        StoragePolicy policy = items();
        policy.localDriver = driver;
        // Refusing after the body had run would be too late, because its changes could not be
        // taken back; the flag shows that the body was not started.
        bool ran = false;
        auto body = [&ran](MorvaneTransaction &) -> QCoro::Task<void> {
            ran = true;
            co_return;
        };
        EXPECT_THROW(await(MorvaneData::transaction(policy, body)), InvalidArgumentError);
        EXPECT_FALSE(ran);
    }
}

// The derived fixture is a test suite of its own, so the instantiation for MorvaneDataTest does
// not cover it. The tests of the base fixture are not repeated here either.
INSTANTIATE_TEST_SUITE_P(Backends, MorvaneTransactionTest,
                         ::testing::Values(SqliteBackend::HostPlugin, SqliteBackend::DirectBinding),
                         backendName);

} // namespace
