#include "storage_test_support.h"
#include "test_records.h"

#include "core/morvane.h"
#include "data/morvane_data.h"
#include "data/morvane_model.h"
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
    Item(QString id, StorageStrategy strategy, QString collection = QStringLiteral("items"),
         std::optional<MorvaneDateTime> updatedAt = std::nullopt,
         MorvaneJson metadata = MorvaneJson::object(), QString label = {})
        : MorvaneModel(std::move(id), std::nullopt, updatedAt), _strategy(strategy),
          _collection(std::move(collection)), _metadata(std::move(metadata)),
          _label(std::move(label))
    {
    }

    static QString typeName() { return QStringLiteral("Item"); }
    StorageStrategy strategy() const override { return _strategy; }
    QString collectionName() const override { return _collection; }
    MorvaneJson metadata() const override { return _metadata; }
    MorvaneJson toJson() const override
    {
        return {{"id", id().toStdString()},
                {"label", _label.toStdString()},
                {"createdAt", createdAt().toIso8601String().toStdString()},
                {"updatedAt", updatedAt().toIso8601String().toStdString()}};
    }
    QString label() const { return _label; }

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

const char *kAppConfiguration = R"({"strategies":{
    "forSettings":{"localEngine":{"name":"sqlite","settings":{"databaseName":"vintor_settings.db"}}},
    "localOnly":{"localEngine":{"name":"sqlite","settings":{"databaseName":"vintor_app.db"}}}}})";

// Policies derived by records, without any database.

class RecordPolicyTest : public ::testing::Test
{
protected:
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
    const std::vector<Case> cases = {
        {"localOnly, built-in", "{}", S::localOnly,
         policy(S::localOnly, D::sqlite, R::none, QStringLiteral("morvane_app.db"))},
        {"forSettings, built-in", "{}", S::forSettings,
         policy(S::forSettings, D::sqlite, R::none, QStringLiteral("morvane_settings.db"))},
        {"localFirst names supabase", "{}", S::localFirst,
         policy(S::localFirst, D::sqlite, R::supabase, QStringLiteral("morvane_app.db"))},
        {"before start-up", std::nullopt, S::forSettings,
         policy(S::forSettings, D::sqlite, R::none, QStringLiteral("morvane_settings.db"))},
        {"application configuration", kAppConfiguration, S::localOnly,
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
        if (c.storage)
            installStorageConfig(MorvaneJson::parse(*c.storage));
        // WHEN a record of the strategy derives its policy THEN it is the expected one
        EXPECT_EQ(Item(QStringLiteral("x"), c.strategy).storagePolicy(), c.expected);
    }
}

TEST_F(RecordPolicyTest, DatabaseName_FromMetadata_MustPassTheNamePattern)
{
    installStorageConfig();
    struct Case
    {
        const char *name;
        bool valid;
    };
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

    std::vector<PersistenceEvent> eventsOf(QSignalSpy &spy)
    {
        processEvents();
        std::vector<PersistenceEvent> out;
        for (const auto &arguments : spy)
            out.push_back(arguments.at(0).value<PersistenceEvent>());
        return out;
    }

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
    installStorageConfig(MorvaneJson::parse(kAppConfiguration));
    const StoragePolicy accounts =
        appPolicy(StorageStrategy::forSettings, QStringLiteral("sip_accounts"),
                  QStringLiteral("vintor_settings.db"));
    const StoragePolicy contacts = appPolicy(StorageStrategy::localOnly, QStringLiteral("contacts"),
                                             QStringLiteral("vintor_app"));
    // WHEN records are saved through their own policies
    await(Item(QStringLiteral("acc1"), StorageStrategy::forSettings, QStringLiteral("sip_accounts"))
              .save());
    await(MorvaneData::save(
        Item(QStringLiteral("c1"), StorageStrategy::localOnly, QStringLiteral("contacts"), at(1))));
    await(MorvaneData::save(
        Item(QStringLiteral("c2"), StorageStrategy::localOnly, QStringLiteral("contacts"), at(2))));
    await(MorvaneData::save(Item(QStringLiteral("c1"), StorageStrategy::localOnly,
                                 QStringLiteral("contacts"), at(3), {}, QStringLiteral("new"))));
    await(MorvaneStorage::set(QStringLiteral("vintor_flag"), true));
    // THEN the fixed policies read them back, newest first, from the files the configuration names
    const auto listed = await(MorvaneData::getAll<Item>(
        Item::reader(StorageStrategy::localOnly, QStringLiteral("contacts")), contacts));
    EXPECT_EQ(ids(listed), (QStringList{"c1", "c2"}));
    EXPECT_EQ(listed.front().label(), QStringLiteral("new"));
    EXPECT_EQ(
        ids(await(MorvaneData::getAll<Item>(
            Item::reader(StorageStrategy::forSettings, QStringLiteral("sip_accounts")), accounts))),
        (QStringList{"acc1"}));
    EXPECT_EQ(rowsIn(QStringLiteral("vintor_settings.db"), QStringLiteral("sip_accounts")), 1u);
    EXPECT_EQ(rowsIn(QStringLiteral("vintor_settings.db"), QStringLiteral("morvane_settings")), 1u);
    EXPECT_EQ(rowsIn(QStringLiteral("vintor_app.db"), QStringLiteral("contacts")), 2u);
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
              (QStringList{"k2"}));
    await(MorvaneData::clear(policy));
    EXPECT_FALSE(MorvaneStorage::peek(QStringLiteral("items_index")).has_value());
}

TEST_P(MorvaneDataTest, Save_DriverTypeWithoutImplementation_FallsBackToMemoryWithWarning)
{
    // GIVEN a strategy naming the hive driver, which does not exist
    installStorageConfig(
        MorvaneJson::parse(R"({"strategies":{"localOnly":{"localEngine":"hive"}}})"));
    StorageLogCapture log;
    QSignalSpy spy(MorvaneData::events(), &PersistenceEvents::persisted);
    // WHEN a record is saved and listed
    await(MorvaneData::save(Item(QStringLiteral("h1"), StorageStrategy::localOnly)));
    const StoragePolicy policy =
        Item(QStringLiteral("x"), StorageStrategy::localOnly).storagePolicy();
    const auto listed = await(MorvaneData::getAll<Item>(
        Item::reader(StorageStrategy::localOnly, QStringLiteral("items")), policy));
    // THEN it is kept in memory, a warning says so, and the event still says local
    EXPECT_EQ(ids(listed), (QStringList{"h1"}));
    EXPECT_TRUE(log.contains(QStringLiteral("StorageDriverType.hive")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(databasesDir()));
    const auto events = eventsOf(spy);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].location, PersistenceLocation::local);
}

TEST_P(MorvaneDataTest, Save_InvalidMetadataName_FailsBeforeAnyDriver)
{
    installStorageConfig();
    QSignalSpy spy(MorvaneData::events(), &PersistenceEvents::persisted);
    EXPECT_THROW(await(MorvaneData::save(Item(QStringLiteral("x"), StorageStrategy::localOnly,
                                              QStringLiteral("items"), std::nullopt,
                                              {{"databaseName", "bad name"}}))),
                 InvalidArgumentError);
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
    const auto listed = await(MorvaneData::getAll<Item>(
        [reader](const MorvaneJson &json) {
            if (json.at("id") == "bad")
                throw std::runtime_error("cannot rebuild");
            return reader(json);
        },
        policy));
    EXPECT_EQ(ids(listed), (QStringList{"ok"}));
    EXPECT_TRUE(log.contains(QStringLiteral("cannot rebuild")));
}

INSTANTIATE_TEST_SUITE_P(Backends, MorvaneDataTest,
                         ::testing::Values(SqliteBackend::HostPlugin, SqliteBackend::DirectBinding),
                         backendName);

} // namespace
