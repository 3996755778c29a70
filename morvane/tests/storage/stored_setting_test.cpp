#include "storage_test_support.h"

#include "storage/morvane_storage.h"
#include "storage/stored_setting.h"

#include <QLoggingCategory>
#include <QMap>

#include <stdexcept>

using namespace morvane;
using namespace storage_test;

namespace {

using Map = QMap<QString, int>;
using Gate = morvane_async::SharedCompletion<void>;

const QString key = QStringLiteral("morvane_test_group");
const QString unreadable = QStringLiteral("[Prueba] No se pudo leer el grupo");
const QString unwritten = QStringLiteral("[Prueba] No se pudo guardar el grupo");

/// What reaches the store, and a gate that holds the read until it is opened.
struct StoreProbe
{
    int reads = 0;
    int writes = 0;
    bool failWrites = false;
    std::shared_ptr<Gate> gate;
};

QCoro::Task<std::optional<MorvaneJson>> probedRead(std::shared_ptr<StoreProbe> probe, QString k)
{
    ++probe->reads;
    if (const std::shared_ptr<Gate> gate = probe->gate) {
        auto waiting = gate->wait();
        co_await waiting;
    }
    auto reading = SettingStore::jsonText().read(std::move(k));
    std::optional<MorvaneJson> value = co_await reading;
    co_return value;
}

QCoro::Task<void> probedWrite(std::shared_ptr<StoreProbe> probe, QString k, MorvaneJson value)
{
    ++probe->writes;
    if (probe->failWrites)
        throw std::runtime_error("disk full");
    auto writing = MorvaneStorage::setJson(std::move(k), std::move(value));
    co_await writing;
}

QCoro::Task<void> probedStoreFirst(std::shared_ptr<StoreProbe> probe, QString k, MorvaneJson value)
{
    ++probe->writes;
    if (probe->failWrites)
        throw std::runtime_error("disk full");
    auto storing = MorvaneStorage::storeJson(std::move(k), std::move(value));
    co_await storing;
}

SettingStore probedStore(const std::shared_ptr<StoreProbe> &probe)
{
    return {[probe](QString k) { return probedRead(probe, std::move(k)); },
            [probe](QString k, MorvaneJson v) { return probedWrite(probe, std::move(k), v); },
            [probe](QString k, MorvaneJson v) { return probedStoreFirst(probe, std::move(k), v); }};
}

/// {name: integer}; any member that is not an integer fails the whole value.
Map readMap(const MorvaneJson &json)
{
    if (!json.is_object())
        throw std::invalid_argument("not an object");
    Map map;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!it.value().is_number_integer())
            throw std::invalid_argument("not a number: " + it.key());
        map.insert(QString::fromStdString(it.key()), it.value().get<int>());
    }
    return map;
}

MorvaneJson writeMap(const Map &map)
{
    MorvaneJson json = MorvaneJson::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        json[it.key().toStdString()] = it.value();
    return json;
}

struct Counts
{
    int changed = 0;
    int loaded = 0;
};

std::unique_ptr<StoredSetting<Map>> mapSetting(const std::shared_ptr<StoreProbe> &probe,
                                               const std::shared_ptr<Counts> &counts)
{
    return std::make_unique<StoredSetting<Map>>(
        StoredSetting<Map>::Options{.key = key,
                                    .decode = &readMap,
                                    .encode = &writeMap,
                                    .merge = StoredSetting<Map>::takeStoredWhileEmpty(),
                                    .entries = SettingEntries::objectMembers(),
                                    .store = probedStore(probe),
                                    .unreadableText = unreadable,
                                    .unwrittenText = unwritten,
                                    .changed = [counts] { ++counts->changed; },
                                    .loaded = [counts] { ++counts->loaded; }});
}

/// Sets (a value) or removes (nothing) one entry.
QCoro::Task<void> put(StoredSetting<Map> &setting, const QString &entry, std::optional<int> value)
{
    Map next = setting.value();
    if (value)
        next.insert(entry, *value);
    else
        next.remove(entry);
    return setting.change(std::move(next), SettingTouch::entry(entry));
}

QString storedText()
{
    const std::optional<MorvaneJson> stored = MorvaneStorage::peek(key);
    return stored ? QString::fromStdString(stored->get<std::string>()) : QStringLiteral("<none>");
}

class StoredSettingTest : public ::testing::Test
{
protected:
    void SetUp() override { MorvaneStorage::resetForTesting(); }
    void TearDown() override { MorvaneStorage::resetForTesting(); }

    void store(const char *json) { await(MorvaneStorage::setJson(key, MorvaneJson::parse(json))); }
    int warnings(const StorageLogCapture &log, const QString &text) const
    {
        int count = 0;
        for (const QString &line : log.messages())
            count += line.startsWith(text) ? 1 : 0;
        return count;
    }

    std::shared_ptr<StoreProbe> probe = std::make_shared<StoreProbe>();
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
};

struct Change
{
    const char *entry;
    std::optional<int> value; // nothing: the entry is removed
};

} // namespace

TEST_F(StoredSettingTest, LoadAndChanges_Cases_MergeAndWriteBack)
{
    struct Case
    {
        const char *name;
        const char *stored; // nothing: no stored value
        std::vector<Change> beforeLoad;
        std::vector<Change> afterLoad;
        Map state;
        const char *written; // the stored text at the end
        int unreadableLines;
    };
    const Case cases[] = {
        {"stored map, changed after the load",
         R"({"a":1})",
         {},
         {{"b", 2}},
         {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}},
         R"({"a":1,"b":2})",
         0},
        {"nothing stored", nullptr, {}, {{"a", 1}}, {{QStringLiteral("a"), 1}}, R"({"a":1})", 0},
        {"changed before the load: stored map left out, its other entries kept",
         R"({"a":1,"b":2})",
         {{"c", 3}, {"a", 5}},
         {},
         {{QStringLiteral("a"), 5}, {QStringLiteral("c"), 3}},
         R"({"b":2,"a":5,"c":3})",
         0},
        {"emptied again before the load: the stored map is taken",
         R"({"z":9})",
         {{"a", 1}, {"a", std::nullopt}},
         {},
         {{QStringLiteral("z"), 9}},
         R"({"z":9})",
         0},
        {"unreadable: untouched entries written back",
         R"({"a":1,"b":"x"})",
         {},
         {{"c", 3}, {"a", 7}},
         {{QStringLiteral("a"), 7}, {QStringLiteral("c"), 3}},
         R"({"b":"x","a":7,"c":3})",
         1},
        {"unreadable: an entry set and removed this run is gone",
         R"({"a":1,"b":"x"})",
         {{"a", 2}},
         {{"a", std::nullopt}},
         {},
         R"({"b":"x"})",
         1},
        {"not an object: nothing to keep",
         R"([1,2])",
         {},
         {{"a", 1}},
         {{QStringLiteral("a"), 1}},
         R"({"a":1})",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MorvaneStorage::resetForTesting();
        if (c.stored)
            store(c.stored);
        StorageLogCapture log;
        // GIVEN a setting whose read is held until the changes before the load are made
        probe = std::make_shared<StoreProbe>();
        probe->gate = Gate::create();
        auto setting = mapSetting(probe, counts);
        setting->startLoading();
        std::vector<QCoro::Task<void>> pending;
        for (const Change &change : c.beforeLoad)
            pending.push_back(put(*setting, QString::fromUtf8(change.entry), change.value));
        // THEN nothing is written before the load
        EXPECT_EQ(probe->writes, 0);
        // WHEN the load finishes and the later changes are made
        probe->gate->complete();
        for (auto &task : pending)
            await(std::move(task));
        EXPECT_TRUE(setting->isLoaded());
        for (const Change &change : c.afterLoad)
            await(put(*setting, QString::fromUtf8(change.entry), change.value));
        // AND once more, so that a second write cannot bring a second warning
        await(setting->change(setting->value(), SettingTouch::entries({})));
        // THEN the value, the stored text and the warnings are as expected
        EXPECT_EQ(setting->value(), c.state);
        EXPECT_EQ(storedText(), QString::fromLatin1(c.written));
        EXPECT_EQ(warnings(log, unreadable), c.unreadableLines);
        EXPECT_EQ(probe->reads, 1);
    }
}

TEST_F(StoredSettingTest, StoredTextNestedPastTheLimit_UnreadableAndLeftAsStored)
{
    // GIVEN the group stored as JSON text nested 100 000 levels deep
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += R"({"a":)";
    deep += "1" + std::string(100000, '}');
    await(MorvaneStorage::setValue(key, MorvaneJson(deep)));
    StorageLogCapture log;
    // WHEN the setting loads
    auto setting = mapSetting(probe, counts);
    await(setting->load());
    // THEN it is unreadable: reported once, the value stays empty, the stored text stays
    EXPECT_TRUE(setting->isLoaded());
    EXPECT_EQ(setting->value(), Map{});
    EXPECT_EQ(warnings(log, unreadable), 1);
    EXPECT_EQ(counts->changed, 0);
    EXPECT_EQ(probe->writes, 0);
    EXPECT_EQ(MorvaneStorage::peek(key), MorvaneJson(deep));
}

TEST_F(StoredSettingTest, ConcurrentFirstLoads_ReadOnceAndAllWait)
{
    // GIVEN a stored map and a held read
    store(R"({"a":1})");
    probe->gate = Gate::create();
    auto setting = mapSetting(probe, counts);
    // WHEN three callers ask for the load before it finishes
    std::vector<QCoro::Task<void>> waiting;
    for (int i = 0; i < 3; ++i)
        waiting.push_back(setting->load());
    // THEN one read is under way and nobody has finished
    EXPECT_EQ(probe->reads, 1);
    EXPECT_FALSE(setting->isLoaded());
    EXPECT_EQ(counts->loaded, 0);
    // WHEN the read finishes
    probe->gate->complete();
    for (auto &task : waiting)
        await(std::move(task));
    // THEN all three went on after one read that was applied once
    EXPECT_EQ(setting->value(), (Map{{QStringLiteral("a"), 1}}));
    EXPECT_EQ(counts->changed, 1);
    EXPECT_EQ(counts->loaded, 1);
    // AND a later load reads nothing more
    await(setting->load());
    EXPECT_EQ(probe->reads, 1);
}

TEST_F(StoredSettingTest, OwnerGoneDuringLoad_NoCallbackAndChangeStillWrittenOverStored)
{
    // GIVEN a stored map, a held read and a change made before the load
    store(R"({"a":1})");
    probe->gate = Gate::create();
    auto setting = mapSetting(probe, counts);
    setting->startLoading();
    QCoro::Task<void> writing = put(*setting, QStringLiteral("b"), 2);
    QCoro::Task<void> loading = setting->load();
    EXPECT_EQ(counts->changed, 1);
    // WHEN the owner goes before the read finishes
    setting.reset();
    probe->gate->complete();
    await(std::move(loading));
    await(std::move(writing));
    // THEN nothing calls it back, and the change lands beside the stored entries
    EXPECT_EQ(counts->changed, 1);
    EXPECT_EQ(counts->loaded, 0);
    EXPECT_EQ(storedText(), QStringLiteral(R"({"a":1,"b":2})"));
}

TEST_F(StoredSettingTest, FailedWrite_WarnsAndKeepsTheValue)
{
    // GIVEN a store that refuses writes
    probe->failWrites = true;
    StorageLogCapture log;
    auto setting = mapSetting(probe, counts);
    setting->startLoading();
    // WHEN a change is written
    await(put(*setting, QStringLiteral("a"), 1));
    // THEN the change completes, stays in memory and leaves one warning with the error
    EXPECT_EQ(setting->value(), (Map{{QStringLiteral("a"), 1}}));
    EXPECT_TRUE(log.contains(unwritten + QStringLiteral(": disk full")));
    EXPECT_EQ(warnings(log, unreadable), 0);
}

TEST_F(StoredSettingTest, Commit_StoredBeforeShown_AFailedWriteThrowsAndChangesNothing)
{
    // GIVEN a loaded setting whose value was committed once
    auto setting = mapSetting(probe, counts);
    await(setting->load());
    await(setting->commit(Map{{QStringLiteral("a"), 1}}, SettingTouch::all()));
    EXPECT_EQ(setting->value(), (Map{{QStringLiteral("a"), 1}}));
    EXPECT_EQ(storedText(), QStringLiteral(R"({"a":1})"));
    EXPECT_EQ(counts->changed, 1);
    // WHEN a commit meets a store that refuses the write
    probe->failWrites = true;
    StorageLogCapture log;
    EXPECT_THROW(await(setting->commit(Map{{QStringLiteral("b"), 2}}, SettingTouch::all())),
                 std::runtime_error);
    // THEN the caller learns it, and neither the value nor the store changed, unannounced
    EXPECT_EQ(setting->value(), (Map{{QStringLiteral("a"), 1}}));
    EXPECT_EQ(storedText(), QStringLiteral(R"({"a":1})"));
    EXPECT_EQ(counts->changed, 1);
    EXPECT_EQ(warnings(log, unwritten), 0);
}

namespace {

Q_LOGGING_CATEGORY(lcOwner, "prueba.owner")

QStringList ownerLines;
QtMessageHandler beforeOwner = nullptr;

void keepOwnerLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "prueba.owner" && type == QtWarningMsg)
        ownerLines << message;
    if (beforeOwner)
        beforeOwner(type, context, message);
}

} // namespace

TEST_F(StoredSettingTest, OwnersCategory_CarriesTheUnreadableAndUnwrittenWarnings)
{
    // GIVEN a stored value that does not read, and an owner that names its own category
    store(R"({"a":"uno"})");
    ownerLines.clear();
    beforeOwner = qInstallMessageHandler(&keepOwnerLine);
    {
        StorageLogCapture log;
        StoredSetting<Map> setting({.key = key,
                                    .decode = &readMap,
                                    .encode = &writeMap,
                                    .merge = StoredSetting<Map>::takeStoredWhileEmpty(),
                                    .entries = SettingEntries::objectMembers(),
                                    .store = probedStore(probe),
                                    .unreadableText = unreadable,
                                    .unwrittenText = unwritten,
                                    .category = &lcOwner});
        // WHEN it loads, and a change meets a store that refuses the write
        await(setting.load());
        probe->failWrites = true;
        await(put(setting, QStringLiteral("b"), 2));
        // THEN both warnings are the owner's, with the failures' texts, and not the store's
        EXPECT_EQ(ownerLines, (QStringList{unreadable + QStringLiteral(": not a number: a"),
                                           unwritten + QStringLiteral(": disk full")}));
        EXPECT_EQ(warnings(log, unreadable), 0);
        EXPECT_EQ(warnings(log, unwritten), 0);
    }
    qInstallMessageHandler(beforeOwner);
}

TEST_F(StoredSettingTest, MergeRulesAndEntryShapes_SingleValuesAndRecordLists)
{
    using Choice = std::optional<QString>;
    const auto choiceSetting = [](StoredSetting<Choice>::Merge merge) {
        return std::make_unique<StoredSetting<Choice>>(StoredSetting<Choice>::Options{
            .key = key,
            .decode = [](const MorvaneJson &json) -> Choice {
                if (!json.is_string())
                    throw std::invalid_argument("not a text");
                return QString::fromStdString(json.get<std::string>());
            },
            .encode =
                [](const Choice &c) { return c ? MorvaneJson(c->toStdString()) : MorvaneJson(); },
            .merge = std::move(merge),
            .store = SettingStore::plainValue(),
            .unreadableText = unreadable});
    };
    struct Case
    {
        const char *name;
        bool unlessChanged; // else the stored value is always taken
        bool changeBeforeLoad;
        const char *value;
    };
    const Case cases[] = {
        {"stored value taken", true, false, "stored"},
        {"a choice before the load wins", true, true, "mine"},
        {"the stored value replaces a choice", false, true, "stored"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        await(MorvaneStorage::set(key, QStringLiteral("stored")));
        auto setting =
            choiceSetting(c.unlessChanged ? StoredSetting<Choice>::takeStoredUnlessChanged()
                                          : StoredSetting<Choice>::takeStored());
        std::optional<QCoro::Task<void>> writing;
        if (c.changeBeforeLoad)
            writing.emplace(setting->change(QStringLiteral("mine"), SettingTouch::all()));
        await(setting->load());
        if (writing)
            await(std::move(*writing));
        EXPECT_EQ(setting->value(), QString::fromLatin1(c.value));
        EXPECT_EQ(MorvaneStorage::peek(key), MorvaneJson(c.value));
    }

    // A single value that does not read is replaced by the first choice, kept until then.
    StorageLogCapture log;
    await(MorvaneStorage::set(key, 42));
    auto single = choiceSetting(StoredSetting<Choice>::takeStoredUnlessChanged());
    await(single->load());
    EXPECT_FALSE(single->value());
    EXPECT_EQ(MorvaneStorage::peek(key), MorvaneJson(42));
    await(single->change(QStringLiteral("mine"), SettingTouch::all()));
    EXPECT_EQ(MorvaneStorage::peek(key), MorvaneJson("mine"));
    EXPECT_EQ(warnings(log, unreadable), 1);

    // Records keyed by id: the ones that did not read stay until a change names them.
    const SettingEntries records = SettingEntries::recordList("items", "id");
    const MorvaneJson kept =
        MorvaneJson::parse(R"({"items":[{"id":"p","n":1},7,{"id":"q","n":"bad"},{"n":2}]})");
    const MorvaneJson current = MorvaneJson::parse(R"({"items":[{"id":"q","n":3}]})");
    const auto parts = records.split(kept);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].first, QStringLiteral("p"));
    EXPECT_EQ(parts[2].first, QStringLiteral("q"));
    EXPECT_NE(parts[1].first, parts[3].first);
    std::vector<SettingEntries::Entry> joined = {parts[0], records.split(current)[0]};
    EXPECT_EQ(records.join(joined).dump(), R"({"items":[{"id":"p","n":1},{"id":"q","n":3}]})");
    EXPECT_TRUE(records.split(MorvaneJson::parse(R"({"items":{}})")).empty());
}
