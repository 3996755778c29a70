#include "accounts_test_support.h"
#include "features/lines/domain/call_mute_defaults.h"
#include "features/lines/lines.h"
#include "storage/morvane_storage.h"
#include <vtest/await.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vintor;

using vtest::await;
using Json = nlohmann::ordered_json;

namespace {

/// The stored map as an object (it is kept as JSON text).
Json storedMap()
{
    const auto stored = await(MorvaneStorage::getJson(CallMuteDefaultsNotifier::storageKey));
    return stored ? *stored : Json();
}

class CallMuteDefaultsStore : public ::testing::Test
{
protected:
    void SetUp() override { MorvaneStorage::resetForTesting(); }
    void TearDown() override { MorvaneStorage::resetForTesting(); }

    void store(const char *jsonText)
    {
        await(MorvaneStorage::setJson(CallMuteDefaultsNotifier::storageKey, Json::parse(jsonText)));
    }
    /// A holder whose load has finished.
    std::unique_ptr<CallMuteDefaultsNotifier> loadedHolder()
    {
        auto holder = std::make_unique<CallMuteDefaultsNotifier>();
        EXPECT_TRUE(vtest::waitUntil([&] { return holder->isLoaded(); }));
        return holder;
    }
};

} // namespace

TEST(CallMuteDefaults, FromJson_Cases_ReadOrFail)
{
    struct Case
    {
        const char *json;
        std::optional<CallMuteDefaults> expected; // none: the parse fails
    };
    const Case cases[] = {
        {R"({"micOutgoing":true,"speakerOutgoing":false,"micIncoming":true,"speakerIncoming":true})",
         CallMuteDefaults(true, false, true, true)},
        {R"({"speakerIncoming":true})", CallMuteDefaults(false, false, false, true)},
        {R"({"micOutgoing":null,"speakerOutgoing":true})",
         CallMuteDefaults(false, true, false, false)},
        {R"({})", CallMuteDefaults()},
        {R"({"micOutgoing":1})", std::nullopt},
        {R"({"micIncoming":"true"})", std::nullopt},
        {R"([true])", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        // GIVEN a stored record WHEN it is read THEN missing or null keys are false and a
        // value that is not a truth value fails
        if (c.expected)
            EXPECT_EQ(CallMuteDefaults::fromJson(Json::parse(c.json)), *c.expected);
        else
            EXPECT_THROW((void)CallMuteDefaults::fromJson(Json::parse(c.json)),
                         std::invalid_argument);
    }
}

TEST(CallMuteDefaults, ToJsonAndCopyWith_KeepOrderAndOtherFields)
{
    // GIVEN a record WHEN one field is changed by copy THEN the others stay, and the JSON form
    // has the four keys in their order
    const CallMuteDefaults base(true, false, false, true);
    const CallMuteDefaults changed = base.copyWith({.speakerOutgoing = true});
    EXPECT_EQ(changed, CallMuteDefaults(true, true, false, true));
    EXPECT_EQ(
        changed.toJson().dump(),
        R"({"micOutgoing":true,"speakerOutgoing":true,"micIncoming":false,"speakerIncoming":true})");
    EXPECT_EQ(CallMuteDefaults::fromJson(changed.toJson()), changed);
    EXPECT_TRUE(CallMuteDefaults().isEmpty());
    EXPECT_FALSE(changed.isEmpty());
}

TEST(CallMuteDefaults, MutedAtStart_Cases_EachDirectionTakesItsOwnPair)
{
    struct Case
    {
        CallMuteDefaults defaults;
        CallDirection direction;
        MutedAtStart expected;
    };
    const Case cases[] = {
        {CallMuteDefaults(), CallDirection::outgoing, {false, false}},
        {CallMuteDefaults(), CallDirection::incoming, {false, false}},
        {CallMuteDefaults(true, false, false, false), CallDirection::outgoing, {true, false}},
        {CallMuteDefaults(true, false, false, false), CallDirection::incoming, {false, false}},
        {CallMuteDefaults(false, true, false, false), CallDirection::outgoing, {false, true}},
        {CallMuteDefaults(false, false, true, false), CallDirection::incoming, {true, false}},
        {CallMuteDefaults(false, false, true, false), CallDirection::outgoing, {false, false}},
        {CallMuteDefaults(false, false, false, true), CallDirection::incoming, {false, true}},
        {CallMuteDefaults(true, false, false, true), CallDirection::outgoing, {true, false}},
        {CallMuteDefaults(true, false, false, true), CallDirection::incoming, {false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.defaults.toString().toStdString() +
                     (c.direction == CallDirection::outgoing ? " placed" : " answered"));
        // GIVEN a line's defaults WHEN a call of the direction starts THEN it takes that
        // direction's microphone and speaker, never the other direction's
        EXPECT_EQ(mutedAtStart(c.defaults, c.direction), c.expected);
    }
}

TEST_F(CallMuteDefaultsStore, Load_StoredMap_SkipsNonObjectsAndReadsMissingKeysAsFalse)
{
    // GIVEN a stored map with a partial record and an entry that is not an object
    store(
        R"({"l1":{"micIncoming":true},"l2":"broken","l3":{"micOutgoing":false,"speakerOutgoing":true}})");
    // WHEN the holder loads
    const auto holder = loadedHolder();
    // THEN the readable lines load, the broken one is skipped, unknown lines read all false
    EXPECT_EQ(holder->state().keys(), (QStringList{QStringLiteral("l1"), QStringLiteral("l3")}));
    EXPECT_EQ(holder->of(QStringLiteral("l1")), CallMuteDefaults(false, false, true, false));
    EXPECT_EQ(holder->of(QStringLiteral("l3")), CallMuteDefaults(false, true, false, false));
    EXPECT_EQ(holder->of(QStringLiteral("l2")), CallMuteDefaults());
    EXPECT_EQ(holder->of(QStringLiteral("nope")), CallMuteDefaults());
}

TEST_F(CallMuteDefaultsStore, Set_LastTrueBackToFalse_RemovesTheLineFromTheStoredObject)
{
    // GIVEN a holder with defaults for two lines
    const auto holder = loadedHolder();
    QSignalSpy changes(holder.get(), &CallMuteDefaultsNotifier::stateChanged);
    await(holder->set(QStringLiteral("l1"), CallMuteDefaults(true, false, false, false)));
    await(holder->set(QStringLiteral("l2"), CallMuteDefaults(false, false, false, true)));
    EXPECT_EQ(
        storedMap().dump(),
        R"({"l1":{"micOutgoing":true,"speakerOutgoing":false,"micIncoming":false,"speakerIncoming":false},)"
        R"("l2":{"micOutgoing":false,"speakerOutgoing":false,"micIncoming":false,"speakerIncoming":true}})");
    // WHEN the only true value of l1 is switched off, and l2 is set to what it already is
    await(holder->set(QStringLiteral("l1"), CallMuteDefaults(false, false, false, false)));
    await(holder->set(QStringLiteral("l2"), CallMuteDefaults(false, false, false, true)));
    // THEN l1 has no entry in memory nor in the stored object, and the no-op did not notify
    EXPECT_FALSE(holder->state().contains(QStringLiteral("l1")));
    EXPECT_EQ(
        storedMap().dump(),
        R"({"l2":{"micOutgoing":false,"speakerOutgoing":false,"micIncoming":false,"speakerIncoming":true}})");
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(CallMuteDefaultsStore, Load_WrongTypedValue_LeavesDefaultsAndLaterWriteKeepsStoredLines)
{
    // GIVEN a stored map in which one line holds a value that is not a truth value
    store(R"({"l1":{"micOutgoing":true},"l2":{"micIncoming":"yes"}})");
    const auto holder = loadedHolder();
    // THEN nothing is applied
    EXPECT_TRUE(holder->state().isEmpty());
    // WHEN another line is set
    await(holder->set(QStringLiteral("l3"), CallMuteDefaults(false, true, false, false)));
    // THEN the write adds it without dropping the stored lines it could not read
    const Json stored = storedMap();
    EXPECT_EQ(stored["l1"].dump(), R"({"micOutgoing":true})");
    EXPECT_EQ(stored["l2"].dump(), R"({"micIncoming":"yes"})");
    EXPECT_TRUE(stored["l3"]["speakerOutgoing"].get<bool>());
    EXPECT_EQ(holder->state().keys(), (QStringList{QStringLiteral("l3")}));
}

TEST_F(CallMuteDefaultsStore, Provider_ReadTwice_GivesOneHolderOwnedByTheScope)
{
    // GIVEN a state scope WHEN the provider is read twice THEN it is the same holder
    StateScope scope;
    CallMuteDefaultsNotifier *first = callMuteDefaultsProvider.read(scope);
    EXPECT_EQ(first, callMuteDefaultsProvider.read(scope));
}

namespace {

/// The settings table in a real SQLite file, read asynchronously as at start-up.
class CallMuteDefaultsSqlite : public accounts_test::ShippedConfigTest
{
};

} // namespace

TEST_F(CallMuteDefaultsSqlite, SetBeforeTheLoadFinishes_KeepsTheStoredLinesItDidNotSet)
{
    // GIVEN defaults stored for l1 by an earlier run
    {
        CallMuteDefaultsNotifier earlier;
        await(earlier.set(QStringLiteral("l1"), CallMuteDefaults(true, false, false, false)));
    }
    restart();
    // WHEN a new run sets l2 before its holder has read the stored map
    {
        CallMuteDefaultsNotifier holder;
        ASSERT_FALSE(holder.isLoaded());
        await(holder.set(QStringLiteral("l2"), CallMuteDefaults(false, false, false, true)));
        // THEN the stored map is not applied over the line set meanwhile
        EXPECT_EQ(holder.state().keys(), (QStringList{QStringLiteral("l2")}));
    }
    // AND the next run finds both lines: the write kept the stored line it did not set
    restart();
    CallMuteDefaultsNotifier next;
    ASSERT_TRUE(vtest::waitUntil([&] { return next.isLoaded(); }));
    EXPECT_EQ(next.state().keys(), (QStringList{QStringLiteral("l1"), QStringLiteral("l2")}));
    EXPECT_EQ(next.of(QStringLiteral("l1")), CallMuteDefaults(true, false, false, false));
}
