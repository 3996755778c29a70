#include "accounts_test_support.h"
#include "features/centrals/centrals.h"
#include "features/centrals/data/centrals_notifier.h"
#include "storage/morvane_storage.h"

#include <QSignalSpy>

using namespace vintor;

using namespace accounts_test;

namespace {

Central central(const QString &id, const QString &domain, std::optional<QString> name = {})
{
    return Central({id, std::move(name), domain, 5060, SipTransport::udp, std::nullopt});
}

class CentralsNotifierTest : public ShippedConfigTest
{
protected:
    std::unique_ptr<CentralsNotifier> loadedNotifier()
    {
        auto notifier = std::make_unique<CentralsNotifier>();
        await(notifier->loaded());
        return notifier;
    }
    void store(const MorvaneJson &value)
    {
        await(MorvaneStorage::setValue(QString::fromLatin1(CentralsNotifier::storageKey), value));
    }
};

} // namespace

TEST_F(CentralsNotifierTest, Save_ExistingAndNew_KeepsPlaceOrAppendsAndPersists)
{
    // GIVEN a loaded, empty notifier with two centrals saved
    auto notifier = loadedNotifier();
    await(notifier->save(central(QStringLiteral("a"), QStringLiteral("a.example"))));
    await(notifier->save(central(QStringLiteral("b"), QStringLiteral("b.example"))));
    QSignalSpy changes(notifier.get(), &CentralsNotifier::stateChanged);
    // WHEN the first is saved again with a new name and a third one is added
    await(notifier->save(
        central(QStringLiteral("a"), QStringLiteral("a.example"), QStringLiteral("Casa"))));
    await(notifier->save(central(QStringLiteral("c"), QStringLiteral("c.example"))));
    // THEN the first keeps its place, the new one goes last, one signal per change
    EXPECT_EQ(ids(notifier->state()),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(notifier->state()[0].title(), QStringLiteral("Casa"));
    EXPECT_EQ(changes.count(), 2);
    // AND the list lives in the settings table of vintor_settings.db, read back after a restart
    const auto rows = queryFile(
        databaseFile(QStringLiteral("vintor_settings.db")),
        QStringLiteral("SELECT value FROM morvane_settings WHERE key = 'vintor_centrals'"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0][0].contains(QStringLiteral("Casa")));
    restart();
    auto reloaded = loadedNotifier();
    EXPECT_EQ(ids(reloaded->state()),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(reloaded->state(), notifier->state());
}

TEST_F(CentralsNotifierTest, Remove_And_ById)
{
    auto notifier = loadedNotifier();
    await(notifier->save(central(QStringLiteral("a"), QStringLiteral("a.example"))));
    await(notifier->save(central(QStringLiteral("b"), QStringLiteral("b.example"))));
    await(notifier->remove(QStringLiteral("a")));
    EXPECT_EQ(ids(notifier->state()), (QStringList{QStringLiteral("b")}));
    EXPECT_FALSE(notifier->byId(std::nullopt));
    EXPECT_FALSE(notifier->byId(QStringLiteral("a")));
    ASSERT_TRUE(notifier->byId(QStringLiteral("b")));
    EXPECT_EQ(notifier->byId(QStringLiteral("b"))->domain(), QStringLiteral("b.example"));
}

TEST_F(CentralsNotifierTest, Import_MergeAndReplace)
{
    struct Case
    {
        bool replace;
        QStringList expected;
    };
    const Case cases[] = {
        {false,
         {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("d")}},
        {true, {QStringLiteral("b"), QStringLiteral("d")}}};
    for (const Case &c : cases) {
        // GIVEN centrals a, b, c
        auto notifier = loadedNotifier();
        ASSERT_TRUE(await(notifier->import({}, true)).isSuccess());
        for (const char *id : {"a", "b", "c"})
            await(notifier->save(central(QString::fromUtf8(id), QStringLiteral("old.example"))));
        // WHEN b (already there) and d are imported
        const Result<int> count =
            await(notifier->import({central(QStringLiteral("b"), QStringLiteral("new.example")),
                                    central(QStringLiteral("d"), QStringLiteral("d.example"))},
                                   c.replace));
        // THEN a merge drops the old b and puts the imported ones last; a replace keeps only them
        ASSERT_TRUE(count.isSuccess());
        EXPECT_EQ(count.value(), 2);
        EXPECT_EQ(ids(notifier->state()), c.expected) << c.replace;
        EXPECT_EQ(notifier->byId(QStringLiteral("b"))->domain(), QStringLiteral("new.example"));
    }
}

TEST_F(CentralsNotifierTest, Load_StoredValues_AppliedOnlyWhenWhollyReadable)
{
    struct Case
    {
        const char *name;
        MorvaneJson stored;
        QStringList expected;
    };
    const Case cases[] = {
        {"stored object",
         MorvaneJson::parse(R"({"centrals": [{"id": "x", "domain": "h"},
                                                               7, {"id": "y", "domain": "i"}]})"),
         {QStringLiteral("x"), QStringLiteral("y")}},
        {"stored as JSON text",
         MorvaneJson(std::string(R"({"centrals": [{"id": "t", "domain": "h"}]})")),
         {QStringLiteral("t")}},
        {"not an object", MorvaneJson::array(), {}},
        {"centrals not a list", MorvaneJson::parse(R"({"centrals": {"id": "x"}})"), {}},
        {"one central without domain",
         MorvaneJson::parse(R"({"centrals": [{"id": "x", "domain": "h"}, {"id": "y"}]})"),
         {}},
        {"one central with a text port",
         MorvaneJson::parse(R"({"centrals": [{"id": "x", "domain": "h", "port": "1"}]})"),
         {}},
        {"one central with a port past the range",
         MorvaneJson::parse(R"({"centrals": [{"id": "x", "domain": "h"},
                                             {"id": "y", "domain": "i", "port": 4294972356}]})"),
         {}},
    };
    for (const Case &c : cases) {
        // GIVEN a stored value, read by a new process
        store(c.stored);
        restart();
        // WHEN a notifier is created
        CentralsNotifier notifier;
        EXPECT_TRUE(notifier.state().isEmpty());
        await(notifier.loaded());
        // THEN the list is the stored one only when every central could be read, and the
        // stored value stays as it was
        EXPECT_TRUE(notifier.isLoaded());
        EXPECT_EQ(ids(notifier.state()), c.expected) << c.name;
        EXPECT_EQ(
            await(MorvaneStorage::getValue(QString::fromLatin1(CentralsNotifier::storageKey))),
            c.stored)
            << c.name;
    }
}

TEST_F(CentralsNotifierTest, Providers_FilterStartsEmptyAndSignalsOnlyChanges)
{
    StateScope scope;
    ValueHolder<std::optional<QString>> *filter = centralFilterProvider.read(scope);
    EXPECT_EQ(filter, centralFilterProvider.read(scope));
    EXPECT_FALSE(filter->state());
    QSignalSpy changes(filter, &ValueHolderBase::stateChanged);
    filter->set(QStringLiteral("pbx-1"));
    filter->set(QStringLiteral("pbx-1"));
    filter->set(std::nullopt);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_NE(centralsProvider.read(scope), nullptr);
    await(centralsProvider.read(scope)->loaded());
}

TEST_F(CentralsNotifierTest, Load_UnreadableList_KeptForTheCentralsThisRunDidNotTouch)
{
    // GIVEN a stored list in which one central does not read
    store(MorvaneJson::parse(
        R"({"centrals": [{"id": "x", "domain": "h"}, {"id": "y"}, {"id": "z", "domain": "k"}]})"));
    restart();
    auto notifier = loadedNotifier();
    ASSERT_TRUE(notifier->state().isEmpty());
    // WHEN this run saves a new central and one with the id of a stored one
    await(notifier->save(central(QStringLiteral("n"), QStringLiteral("n.example"))));
    await(notifier->save(central(QStringLiteral("z"), QStringLiteral("z.example"))));
    // THEN the write keeps the stored centrals it did not touch, as they were, before its own
    const auto stored =
        await(MorvaneStorage::getJson(QString::fromLatin1(CentralsNotifier::storageKey)));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["centrals"].dump(),
              R"([{"id":"x","domain":"h"},{"id":"y"},)"
              R"({"id":"n","domain":"n.example","port":5060,"transport":"udp"},)"
              R"({"id":"z","domain":"z.example","port":5060,"transport":"udp"}])");
    // AND a replacing import leaves nothing of the stored list
    ASSERT_TRUE(
        await(notifier->import({central(QStringLiteral("r"), QStringLiteral("r.example"))}, true))
            .isSuccess());
    restart();
    EXPECT_EQ(ids(loadedNotifier()->state()), (QStringList{QStringLiteral("r")}));
}
