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

VoiceMessage message(const QString &id, qint64 receivedUs, const QString &path = {})
{
    VoiceMessage m;
    m.id = id;
    m.accountId = "l1";
    m.remoteUser = "200";
    m.receivedAt = MorvaneDateTime(MorvaneDateTime::Instant(std::chrono::microseconds(receivedUs)));
    m.path = path.isEmpty() ? voiceMessagePathFor(id) : path;
    return m;
}

QString touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    return path;
}

Json stored(const QString &key)
{
    const auto value = vtest::await(MorvaneStorage::getJson(key));
    return value ? *value : Json();
}

class VoiceMessages : public ShippedConfigTest
{
protected:
    std::unique_ptr<VoiceMessagesNotifier> loaded()
    {
        auto holder = std::make_unique<VoiceMessagesNotifier>();
        EXPECT_TRUE(vtest::waitUntil([&] { return holder->isLoaded(); }));
        return holder;
    }
};

} // namespace

TEST_F(VoiceMessages, AddMarkDelete_FilesFollowTheRecords)
{
    auto holder = loaded();
    const QString fileA = touch(voiceMessagePathFor("a"));
    const QString fileB = touch(voiceMessagePathFor("b"));
    vtest::await(holder->add(message("a", 1)));
    vtest::await(holder->add(message("b", 2)));
    vtest::await(holder->add(message("a", 3)));
    EXPECT_EQ(holder->state().size(), 2);
    EXPECT_EQ(holder->state().front().id, "a");
    vtest::await(holder->markHeard("b"));
    vtest::await(holder->markHeard("zz")); // written even when nothing changes
    EXPECT_TRUE(holder->byId("b")->heard);
    EXPECT_EQ(stored(VoiceMessagesNotifier::storageKey)["messages"].size(), 2u);

    vtest::await(holder->remove("a"));
    EXPECT_FALSE(QFile::exists(fileA));
    EXPECT_TRUE(QFile::exists(fileB));
    vtest::await(holder->clear());
    EXPECT_FALSE(QFile::exists(fileB));
    EXPECT_EQ(stored(VoiceMessagesNotifier::storageKey)["messages"], Json::array());
}

TEST_F(VoiceMessages, TamperedPath_OutsideTheAudioFolderIsNotDeleted)
{
    QTemporaryDir outside;
    const QString victim = touch(outside.path() + "/keep.txt");
    auto holder = loaded();
    vtest::await(holder->add(message("t", 1, victim)));
    vtest::await(holder->remove("t"));
    EXPECT_TRUE(QFile::exists(victim));
}

TEST_F(VoiceMessages, Load_MergesWithMessagesAddedMeanwhileNewestFirst)
{
    vtest::await(MorvaneStorage::setJson(
        VoiceMessagesNotifier::storageKey,
        Json{{"messages",
              Json::array({message("old", 1).toJson(), message("dup", 2).toJson(), 3})}}));
    auto holder = std::make_unique<VoiceMessagesNotifier>();
    auto adding = holder->add(message("dup", 5));
    auto fresh = holder->add(message("new", 4));
    vtest::await(std::move(adding));
    vtest::await(std::move(fresh));
    ASSERT_TRUE(vtest::waitUntil([&] { return holder->isLoaded(); }));
    QStringList order;
    for (const auto &m : holder->state())
        order << m.id;
    EXPECT_EQ(order, (QStringList{"dup", "new", "old"}));
    EXPECT_EQ(holder->state().front().receivedAt.instant().time_since_epoch().count(), 5);

    // A stored record that does not parse leaves the list as it was, and is kept in the store.
    vtest::await(MorvaneStorage::setJson(
        VoiceMessagesNotifier::storageKey,
        Json{{"messages", Json::array({Json{{"id", "bad"}}, message("ok", 1).toJson()})}}));
    auto unreadable = loaded();
    EXPECT_TRUE(unreadable->state().isEmpty());
    vtest::await(unreadable->add(message("n", 9)));
    const Json after = stored(VoiceMessagesNotifier::storageKey)["messages"];
    EXPECT_EQ(after.size(), 3u);
}
