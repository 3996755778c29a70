#include "accounts_test_support.h"
#include "features/audio/audio.h"
#include "storage/morvane_storage.h"
#include <vtest/await.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vintor;

using vtest::await;
using Json = MorvaneJson;
using L = CascadeLevel;

namespace {

/// A holder whose load has finished.
template <typename Holder> std::unique_ptr<Holder> loaded()
{
    auto holder = std::make_unique<Holder>();
    EXPECT_TRUE(vtest::waitUntil([&] { return holder->isLoaded(); }));
    return holder;
}

class AudioStore : public ::testing::Test
{
protected:
    void SetUp() override { MorvaneStorage::resetForTesting(); }
    void TearDown() override { MorvaneStorage::resetForTesting(); }

    static void store(const QString &key, const char *jsonText)
    {
        await(MorvaneStorage::setJson(key, Json::parse(jsonText)));
    }
    static Json stored(const QString &key)
    {
        const auto value = await(MorvaneStorage::getJson(key));
        return value ? *value : Json();
    }
};

AudioProfile profile(const QString &id, const QString &name)
{
    return AudioProfile{id, name, std::nullopt, std::nullopt,
                        DeviceChoice(QStringLiteral("pa:1"), QStringLiteral("Uno"))};
}

} // namespace

TEST_F(AudioStore, Profiles_AssignDeleteAndReload)
{
    // GIVEN stored settings whose assignment also names a profile that no longer exists
    store(AudioSettingsNotifier::storageKey,
          R"({"profiles":[{"id":"p1","name":"Oficina"},{"id":"p2","name":"Casa"}],)"
          R"("assignment":{"byCentral":{"c1":"p2"},"byLine":{"l1":"gone","l2":"p1"}}})");
    auto holder = loaded<AudioSettingsNotifier>();
    // THEN the unknown one is dropped and its line falls to its central's profile
    EXPECT_EQ(holder->state().forLine(QStringLiteral("l1"), QStringLiteral("c1")).value.id,
              QStringLiteral("p2"));
    EXPECT_EQ(holder->state().forLine(QStringLiteral("l1"), QStringLiteral("c1")).level,
              L::central);

    // WHEN a line is set to "auto" against its central and "auto" is chosen globally
    QSignalSpy changes(holder.get(), &AudioSettingsNotifier::stateChanged);
    await(holder->assign(L::line, QStringLiteral("l3"), QStringLiteral("auto")));
    await(holder->assign(L::global, std::nullopt, QStringLiteral("auto")));
    // THEN the line keeps "auto" explicitly and no global value is stored
    EXPECT_EQ(holder->state().forLine(QStringLiteral("l3"), QStringLiteral("c1")).level, L::line);
    EXPECT_EQ(stored(AudioSettingsNotifier::storageKey)["assignment"].dump(),
              R"({"byCentral":{"c1":"p2"},"byLine":{"l2":"p1","l3":"auto"}})");
    EXPECT_EQ(changes.size(), 1);

    // WHEN a profile is saved again under its id, and a new one is saved
    await(holder->saveProfile(
        AudioProfile{QStringLiteral("p1"), QStringLiteral("Oficina 2"), {}, {}, {}}));
    await(holder->saveProfile(profile(QStringLiteral("p3"), QStringLiteral("Auriculares"))));
    await(holder->saveProfile(
        AudioProfile{QStringLiteral("auto"), QStringLiteral("No"), {}, {}, {}}));
    // THEN the first keeps its place, the new one goes last, "auto" is never stored
    QStringList names;
    for (const AudioProfile &p : holder->state().profiles)
        names << p.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Oficina 2"), QStringLiteral("Casa"),
                                  QStringLiteral("Auriculares")}));

    // WHEN p2, assigned to a central, a line and globally, is deleted
    await(holder->assign(L::global, std::nullopt, QStringLiteral("p2")));
    await(holder->assign(L::line, QStringLiteral("l4"), QStringLiteral("p2")));
    await(holder->deleteProfile(QStringLiteral("p2")));
    // THEN everything that used it inherits, down to the automatic profile
    EXPECT_EQ(holder->state().forLine(QStringLiteral("l4"), QStringLiteral("c1")),
              (Resolved<AudioProfile>{AudioProfile::automatic(), std::nullopt}));
    // AND a holder of the next run reads the same settings, the explicit "auto" included
    auto next = loaded<AudioSettingsNotifier>();
    EXPECT_EQ(next->state(), holder->state());
    EXPECT_EQ(next->state().forLine(QStringLiteral("l3"), QStringLiteral("c1")).level, L::line);
    // AND forgetting a line makes it inherit again
    await(next->forget(L::line, QStringLiteral("l3")));
    EXPECT_FALSE(next->state().assignment.own(L::line, QStringLiteral("l3")));
}

TEST_F(AudioStore, Ringtones_StoredCascadeDropsEmptyValues)
{
    // GIVEN a stored cascade with an empty text and a null for lines
    store(
        RingtoneSettingsNotifier::storageKey,
        R"({"global":"builtin:its_a_game.mkv","byCentral":{},"byLine":{"l1":"","l2":null,"l3":"/a/x.wav"}})");
    auto holder = loaded<RingtoneSettingsNotifier>();
    EXPECT_EQ(holder->state().byLine().keys(), QStringList{QStringLiteral("l3")});
    EXPECT_EQ(resolveRingtone(holder->state(), std::nullopt, QStringLiteral("l1")).level,
              L::global);
    // WHEN a central gets a ringtone and a line's is cleared with the empty text
    await(holder->assign(L::central, QStringLiteral("c1"),
                         QStringLiteral("builtin:soft_as_snow.mkv")));
    await(holder->assign(L::line, QStringLiteral("l3"), QStringLiteral("")));
    await(holder->forget(L::global, std::nullopt));
    EXPECT_EQ(stored(RingtoneSettingsNotifier::storageKey).dump(),
              R"({"byCentral":{"c1":"builtin:soft_as_snow.mkv"},"byLine":{}})");
}

TEST_F(AudioStore, CallAudio_StoredValuesTakenOnlyWhenValid)
{
    struct Case
    {
        const char *stored;
        CallAudioSettings expected;
    };
    const Case cases[] = {
        {R"({"jitterBufferMs":200,"echoCancellation":false})", {200, false}},
        {R"({"jitterBufferMs":90,"echoCancellation":false})", {120, false}},
        {R"({"jitterBufferMs":120.0,"echoCancellation":"no"})", {120, true}},
        {R"({"jitterBufferMs":"60"})", {120, true}},
        {R"({"jitterBufferMs":60})", {60, true}},
        {R"([1,2])", {120, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        MorvaneStorage::resetForTesting();
        store(CallAudioSettingsNotifier::storageKey, c.stored);
        EXPECT_EQ(loaded<CallAudioSettingsNotifier>()->state(), c.expected);
    }
}

TEST_F(AudioStore, CallAudio_JitterOnlyTheOfferedLengths_AndKeyTone)
{
    auto holder = loaded<CallAudioSettingsNotifier>();
    EXPECT_EQ(holder->state(), CallAudioSettings());
    // WHEN each offered length is set THEN it is taken and stored with the echo switch
    for (int ms : jitterBufferChoices) {
        EXPECT_TRUE(await(holder->setJitterBuffer(ms))) << ms;
        EXPECT_EQ(holder->state().jitterBufferMs, ms);
    }
    await(holder->setEchoCancellation(false));
    EXPECT_EQ(stored(CallAudioSettingsNotifier::storageKey).dump(),
              R"({"jitterBufferMs":200,"echoCancellation":false})");
    // AND a length that is not offered changes nothing
    QSignalSpy changes(holder.get(), &CallAudioSettingsNotifier::stateChanged);
    for (int ms : {0, 90, 121, 1000})
        EXPECT_FALSE(await(holder->setJitterBuffer(ms))) << ms;
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(holder->state(), (CallAudioSettings{200, false}));

    // The key tone: on by default, stored as {"enabled": …}, a stored text ignored
    store(KeyToneNotifier::storageKey, R"({"enabled":"no"})");
    EXPECT_TRUE(loaded<KeyToneNotifier>()->state());
    store(KeyToneNotifier::storageKey, R"({"enabled":false})");
    auto keyTone = loaded<KeyToneNotifier>();
    EXPECT_FALSE(keyTone->state());
    await(keyTone->set(true));
    EXPECT_EQ(stored(KeyToneNotifier::storageKey).dump(), R"({"enabled":true})");
}

namespace {

/// The settings table in a real SQLite file, read asynchronously as at start-up.
class AudioSqlite : public accounts_test::ShippedConfigTest
{
};

} // namespace

TEST_F(AudioSqlite, ProfileSavedBeforeTheLoad_KeepsTheStoredOnesForTheNextRun)
{
    // GIVEN a profile assigned to a line by an earlier run
    {
        AudioSettingsNotifier earlier;
        await(earlier.saveProfile(profile(QStringLiteral("p1"), QStringLiteral("Oficina"))));
        await(earlier.assign(L::line, QStringLiteral("l1"), QStringLiteral("p1")));
        await(earlier.assign(L::global, std::nullopt, QStringLiteral("p1")));
    }
    restart();
    // WHEN a new run saves a profile and assigns a central before its holder has loaded
    {
        AudioSettingsNotifier holder;
        ASSERT_FALSE(holder.isLoaded());
        auto saving = holder.saveProfile(profile(QStringLiteral("p9"), QStringLiteral("Nuevo")));
        auto assigning = holder.assign(L::central, QStringLiteral("c1"), QStringLiteral("p9"));
        await(std::move(saving));
        await(std::move(assigning));
        // THEN the stored settings are not laid over the new profile
        EXPECT_EQ(holder.state().profiles.size(), 1);
    }
    // AND the next run finds both profiles and every assignment
    restart();
    auto next = loaded<AudioSettingsNotifier>();
    EXPECT_EQ(next->state().byId(QStringLiteral("p1")).name, QStringLiteral("Oficina"));
    EXPECT_EQ(next->state().byId(QStringLiteral("p9")).name, QStringLiteral("Nuevo"));
    EXPECT_EQ(next->state().forLine(QStringLiteral("l1"), QStringLiteral("c1")).value.id,
              QStringLiteral("p1"));
    EXPECT_EQ(next->state().forLine(QStringLiteral("l2"), QStringLiteral("c1")).value.id,
              QStringLiteral("p9"));
    EXPECT_EQ(next->state().forLine(QStringLiteral("l2"), std::nullopt).level, L::global);
}

TEST_F(AudioSqlite, AssignedBeforeTheLoad_LiesOverTheStoredValues)
{
    // GIVEN ringtones and a profile stored by an earlier run
    {
        RingtoneSettingsNotifier ringtones;
        await(ringtones.assign(L::line, QStringLiteral("l1"),
                               QStringLiteral("builtin:its_a_game.mkv")));
        AudioSettingsNotifier audio;
        await(audio.saveProfile(profile(QStringLiteral("p1"), QStringLiteral("Oficina"))));
        await(audio.assign(L::line, QStringLiteral("l1"), QStringLiteral("p1")));
    }
    restart();
    // WHEN a new run sets another line's ringtone and profile before the loads finish
    RingtoneSettingsNotifier ringtones;
    AudioSettingsNotifier audio;
    ASSERT_FALSE(ringtones.isLoaded());
    auto setting =
        ringtones.assign(L::line, QStringLiteral("l2"), QStringLiteral("builtin:soft_as_snow.mkv"));
    auto assigning = audio.assign(L::line, QStringLiteral("l2"), QStringLiteral("auto"));
    await(std::move(setting));
    await(std::move(assigning));
    // THEN both runs' values are there
    EXPECT_EQ(ringtones.state().byLine().keys(),
              (QStringList{QStringLiteral("l1"), QStringLiteral("l2")}));
    EXPECT_EQ(audio.state().forLine(QStringLiteral("l1"), std::nullopt).value.id,
              QStringLiteral("p1"));
    EXPECT_EQ(audio.state().forLine(QStringLiteral("l2"), std::nullopt).value.id,
              QStringLiteral("auto"));
}
