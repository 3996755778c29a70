/*
 * Checks how auto-answer settings and greetings are read, merged and written back. The first two
 * tests work on plain values parsed from JSON literals. The other two seed or fill the store,
 * build notifiers, wait until they report themselves loaded, and then compare their state with the
 * stored JSON and with the recordings on disk. Saves and removals are awaited before the checks
 * that follow them, because both notifiers work asynchronously.
 */
#include "accounts_test_support.h"
#include "features/audio/data/audio_files.h"
#include "features/autoanswer/autoanswer.h"
#include "storage/morvane_storage.h"
#include <vtest/await.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vintor;
using namespace accounts_test;
using Json = MorvaneJson;

namespace {

// A missing key becomes a default Json, so a comparison with it fails as an ordinary expectation
// instead of dereferencing an empty optional.
Json stored(const QString &key)
{
    const auto value = vtest::await(MorvaneStorage::getJson(key));
    return value ? *value : Json();
}

QString touch(const QString &path)
{
    // QFile::open does not create missing folders, so the parent has to exist first. The byte is
    // on disk for the caller because the QFile closes when it goes out of scope.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    return path;
}

class AnsweringMachineData : public ShippedConfigTest
{
};

} // namespace

TEST(AutoAnswerConfig, JsonCasesAndCopyWith)
{
    struct Case
    {
        const char *json;
        std::optional<AutoAnswerConfig> expected; // none: the parse fails
    };
    // The delay and the recording limit stay at their defaults, which the toJson check below shows
    // as 15 and 60.
    AutoAnswerConfig keepOpen;
    keepOpen.enabled = true;
    keepOpen.after = AfterMessage::keepOpen;
    keepOpen.greetingId = QStringLiteral("gr-1");
    // An unknown or wrongly typed "after" falls back to the default, while a wrong type in the
    // other fields makes the parse throw. 1.5 is refused for the delay rather than rounded.
    const Case cases[] = {
        {"{}", AutoAnswerConfig()},
        {R"({"after":"bogus"})", AutoAnswerConfig()},
        {R"({"after":3})", AutoAnswerConfig()},
        {R"({"enabled":true,"after":"keepOpen","greetingId":"gr-1"})", keepOpen},
        {R"({"enabled":"yes"})", std::nullopt},
        {R"({"delaySeconds":1.5})", std::nullopt},
        {R"({"maxRecordSeconds":"60"})", std::nullopt},
    };
    for (const Case &c : cases) {
        // Puts the JSON of the current case into a failure's output, since the cases share the
        // same expectations.
        SCOPED_TRACE(c.json);
        if (c.expected)
            EXPECT_EQ(AutoAnswerConfig::fromJson(Json::parse(c.json)), *c.expected);
        else
            EXPECT_THROW((void)AutoAnswerConfig::fromJson(Json::parse(c.json)),
                         std::invalid_argument);
    }
    // Compared as text, so the order of the keys is fixed as well as their values.
    EXPECT_EQ(
        keepOpen.toJson().dump(),
        R"({"enabled":true,"delaySeconds":15,"after":"keepOpen","maxRecordSeconds":60,"greetingId":"gr-1"})");
    // The last flag clears the greeting and wins over the id passed beside it: the result is no
    // greeting, not "gr-2".
    EXPECT_EQ(keepOpen.copyWith({}, 0, {}, {}, QStringLiteral("gr-2"), true).greetingId,
              std::nullopt);
    // Zero counts as a given value, so the delay goes from 15 to 0; the arguments left out keep
    // what the config had.
    EXPECT_EQ(keepOpen.copyWith({}, 0).delaySeconds, 0);
    EXPECT_EQ(keepOpen.copyWith({}, 0).greetingId, QStringLiteral("gr-1"));
}

TEST(GreetingLibrary, GeneralAndForConfig)
{
    // The bare 3 is skipped because it is not an object, so three entries give two greetings.
    const Json json = Json::parse(R"({"greetings":[{"id":"a","name":"A","path":"/a"},3,
        {"id":"b","name":"B","path":"/b","durationMs":1200}],"generalId":"zz"})");
    GreetingLibrary library = GreetingLibrary::fromJson(json);
    EXPECT_EQ(library.greetings.size(), 2);
    EXPECT_FALSE(library.generalId); // names no greeting
    library.generalId = QStringLiteral("a");
    AutoAnswerConfig config;
    // The config names no greeting, so the general one answers.
    EXPECT_EQ(library.forConfig(config)->id, QStringLiteral("a"));
    config.greetingId = QStringLiteral("b");
    EXPECT_EQ(library.forConfig(config)->id, QStringLiteral("b"));
    // An id that matches no greeting falls back to the general one, so a config may outlive the
    // greeting it names.
    config.greetingId = QStringLiteral("deleted");
    EXPECT_EQ(library.forConfig(config)->id, QStringLiteral("a"));
    // An object without its name and path is an error for the whole library, unlike the bare 3
    // above, which is dropped.
    EXPECT_THROW((void)GreetingLibrary::fromJson(Json::parse(R"({"greetings":[{"id":"a"}]})")),
                 std::invalid_argument);
}

TEST_F(AnsweringMachineData, Settings_OrderMergeAndForgetGreeting)
{
    // Here "l2" reads as a config of defaults, and "x" is dropped because its value is not an
    // object.
    vtest::await(MorvaneStorage::setJson(
        AutoAnswerNotifier::storageKey,
        Json::parse(R"({"l1":{"enabled":true,"greetingId":"g"},"l2":{},"x":5})")));
    auto settings = std::make_unique<AutoAnswerNotifier>();
    AutoAnswerConfig early;
    early.delaySeconds = 0;
    auto saving = settings->save(QStringLiteral("l2"), early); // before the load finished: wins
    vtest::await(std::move(saving));
    ASSERT_TRUE(vtest::waitUntil([&] { return settings->isLoaded(); }));
    // "l1" and "l2" remain. The early save put "l2" in first, yet the merged state keeps the
    // stored order, with "l1" in front.
    EXPECT_EQ(settings->state().size(), 2);
    EXPECT_EQ(settings->state()[0].first, QStringLiteral("l1"));
    // The stored "l2" would have given the default 15; the 0 shows that the saved value was not
    // overwritten by the load.
    EXPECT_EQ(settings->of(QStringLiteral("l2")).delaySeconds, 0);
    EXPECT_EQ(settings->of(QStringLiteral("nobody")), AutoAnswerConfig());

    vtest::await(settings->save(QStringLiteral("l3"), early));
    EXPECT_EQ(settings->state().back().first, QStringLiteral("l3"));
    // Clears the id in the configs that name it and leaves their other fields alone, so "l1" stays
    // enabled.
    vtest::await(settings->forgetGreeting(QStringLiteral("g")));
    EXPECT_FALSE(settings->of(QStringLiteral("l1")).greetingId);
    EXPECT_TRUE(settings->of(QStringLiteral("l1")).enabled);
    vtest::await(settings->remove(QStringLiteral("l3")));
    // A cleared greeting is left out of the JSON, not written as null. "x" is gone too, because
    // the saves wrote back just the entries that had been read.
    Json expected = Json::parse(R"({"l1":{"enabled":true,"delaySeconds":15,"after":"hangUp",
        "maxRecordSeconds":60},"l2":{"enabled":false,"delaySeconds":0,"after":"hangUp",
        "maxRecordSeconds":60}})");
    EXPECT_EQ(stored(AutoAnswerNotifier::storageKey), expected);

    // A stored entry that does not read keeps the whole load out, and survives the next save
    // for the lines it holds.
    vtest::await(MorvaneStorage::setJson(AutoAnswerNotifier::storageKey,
                                         Json::parse(R"({"a":{"enabled":"x"},"b":{}})")));
    restart();
    auto unreadable = std::make_unique<AutoAnswerNotifier>();
    // The notifier reports itself loaded even when the stored value does not read, so this wait
    // ends and the state is simply empty.
    ASSERT_TRUE(vtest::waitUntil([&] { return unreadable->isLoaded(); }));
    EXPECT_TRUE(unreadable->state().isEmpty());
    vtest::await(unreadable->save(QStringLiteral("c"), early));
    const Json after = stored(AutoAnswerNotifier::storageKey);
    // The unreadable entry is kept as it was, and "b" is kept too although it never reached the
    // state.
    EXPECT_EQ(after["a"], Json::parse(R"({"enabled":"x"})"));
    EXPECT_TRUE(after.contains("b"));
    EXPECT_TRUE(after.contains("c"));
}

TEST_F(AnsweringMachineData, Greetings_GeneralFilesAndLineGreeting)
{
    auto greetings = std::make_unique<GreetingsNotifier>();
    auto settings = std::make_unique<AutoAnswerNotifier>();
    // lineGreeting draws on both notifiers, so both must have loaded before its answer means
    // anything.
    ASSERT_TRUE(vtest::waitUntil([&] { return greetings->isLoaded() && settings->isLoaded(); }));
    EXPECT_FALSE(lineGreeting(*settings, *greetings, QStringLiteral("l1")));

    const QString first = touch(newGreetingPath());
    vtest::await(greetings->save(Greeting{QStringLiteral("gr-1"), QStringLiteral("Hola"), first,
                                          std::chrono::milliseconds(1500)}));
    const QString second = touch(newGreetingPath());
    vtest::await(
        greetings->save(Greeting{QStringLiteral("gr-2"), QStringLiteral("Fuera"), second, {}}));
    // The first greeting saved became the general one, and saving a second did not displace it.
    EXPECT_EQ(greetings->state().generalId, QStringLiteral("gr-1"));
    // "l1" has no config of its own, so it gets the general greeting.
    EXPECT_EQ(lineGreeting(*settings, *greetings, QStringLiteral("l1"))->id,
              QStringLiteral("gr-1"));

    // A new name keeps the file; a new recording releases the old one.
    vtest::await(
        greetings->save(Greeting{QStringLiteral("gr-1"), QStringLiteral("Hola 2"), first, {}}));
    EXPECT_TRUE(QFile::exists(first));
    const QString newer = touch(newGreetingPath());
    vtest::await(
        greetings->save(Greeting{QStringLiteral("gr-1"), QStringLiteral("Hola 2"), newer, {}}));
    EXPECT_FALSE(QFile::exists(first));

    // Deleting the general greeting promotes none.
    vtest::await(greetings->remove(QStringLiteral("gr-1")));
    EXPECT_FALSE(QFile::exists(newer));
    EXPECT_FALSE(greetings->state().generalId);
    // "gr-2" is still in the library, but a line without its own greeting now has none.
    EXPECT_FALSE(lineGreeting(*settings, *greetings, QStringLiteral("l1")));
    // A line that names its greeting does not need a general one.
    AutoAnswerConfig own;
    own.greetingId = QStringLiteral("gr-2");
    vtest::await(settings->save(QStringLiteral("l1"), own));
    EXPECT_EQ(lineGreeting(*settings, *greetings, QStringLiteral("l1"))->id,
              QStringLiteral("gr-2"));

    restart();
    auto reloaded = std::make_unique<GreetingsNotifier>();
    ASSERT_TRUE(vtest::waitUntil([&] { return reloaded->isLoaded(); }));
    // Compares the whole library, so the missing general greeting must survive the reload as well.
    EXPECT_EQ(reloaded->state(), greetings->state());
}
