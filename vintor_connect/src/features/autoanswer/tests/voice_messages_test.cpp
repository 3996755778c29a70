/*
 * Checks that the list of voice messages, its stored JSON and the recordings on disk stay in step.
 * The tests add, mark and remove messages through the notifier, then look at its state, at the
 * store and at the files. They also cover messages that arrive before the stored list has loaded,
 * and stored records that do not parse.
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

// Times are microseconds since the epoch, so small numbers such as 1, 2 and 3 are enough to set
// the order. Without a path, the message gets the one derived from its id.
VoiceMessage message(const QString &id, qint64 receivedUs, const QString &path = {})
{
    VoiceMessage m;
    m.id = id;
    m.accountId = QStringLiteral("l1");
    m.remoteUser = QStringLiteral("200");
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
        // EXPECT is used because gtest's ASSERT macros return void and cannot stand in a function
        // that returns a value.
        EXPECT_TRUE(vtest::waitUntil([&] { return holder->isLoaded(); }));
        return holder;
    }
};

} // namespace

TEST_F(VoiceMessages, AddMarkDelete_FilesFollowTheRecords)
{
    auto holder = loaded();
    const QString fileA = touch(voiceMessagePathFor(QStringLiteral("a")));
    const QString fileB = touch(voiceMessagePathFor(QStringLiteral("b")));
    vtest::await(holder->add(message(QStringLiteral("a"), 1)));
    vtest::await(holder->add(message(QStringLiteral("b"), 2)));
    // The same id replaces the earlier record instead of adding a third. Its time of 3 is newer
    // than the 2 of "b", so "a" moves to the front.
    vtest::await(holder->add(message(QStringLiteral("a"), 3)));
    EXPECT_EQ(holder->state().size(), 2);
    EXPECT_EQ(holder->state().front().id, QStringLiteral("a"));
    vtest::await(holder->markHeard(QStringLiteral("b")));
    vtest::await(holder->markHeard(QStringLiteral("zz"))); // written even when nothing changes
    EXPECT_TRUE(holder->byId(QStringLiteral("b"))->heard);
    EXPECT_EQ(stored(VoiceMessagesNotifier::storageKey)["messages"].size(), 2u);

    // Removing a record deletes its own recording and leaves the file of "b" alone.
    vtest::await(holder->remove(QStringLiteral("a")));
    EXPECT_FALSE(QFile::exists(fileA));
    EXPECT_TRUE(QFile::exists(fileB));
    vtest::await(holder->clear());
    EXPECT_FALSE(QFile::exists(fileB));
    // Clearing leaves an empty array under the key, not a missing value.
    EXPECT_EQ(stored(VoiceMessagesNotifier::storageKey)["messages"], Json::array());
}

TEST_F(VoiceMessages, TamperedPath_OutsideTheAudioFolderIsNotDeleted)
{
    QTemporaryDir outside;
    // The file lies in a separate temporary folder, and the record points at it instead of at the
    // path derived from its id.
    const QString victim = touch(outside.path() + QStringLiteral("/keep.txt"));
    auto holder = loaded();
    vtest::await(holder->add(message(QStringLiteral("t"), 1, victim)));
    vtest::await(holder->remove(QStringLiteral("t")));
    EXPECT_TRUE(QFile::exists(victim));
}

TEST_F(VoiceMessages, Load_MergesWithMessagesAddedMeanwhileNewestFirst)
{
    // The bare 3 is not a record and is skipped, so it does not keep the other two from loading.
    vtest::await(MorvaneStorage::setJson(
        VoiceMessagesNotifier::storageKey,
        Json{{"messages", Json::array({message(QStringLiteral("old"), 1).toJson(),
                                       message(QStringLiteral("dup"), 2).toJson(), 3})}}));
    // Built directly and not through loaded(), because the messages must be added before anything
    // waits for the load.
    auto holder = std::make_unique<VoiceMessagesNotifier>();
    auto adding = holder->add(message(QStringLiteral("dup"), 5));
    auto fresh = holder->add(message(QStringLiteral("new"), 4));
    vtest::await(std::move(adding));
    vtest::await(std::move(fresh));
    ASSERT_TRUE(vtest::waitUntil([&] { return holder->isLoaded(); }));
    QStringList order;
    for (const auto &m : holder->state())
        order << m.id;
    // The times are 5, 4 and 1. The stored "dup" from time 2 loses to the one just added, so the
    // id appears once.
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("dup"), QStringLiteral("new"), QStringLiteral("old")}));
    EXPECT_EQ(holder->state().front().receivedAt.instant().time_since_epoch().count(), 5);

    // A stored record that does not parse leaves the list as it was, and is kept in the store.
    vtest::await(MorvaneStorage::setJson(
        VoiceMessagesNotifier::storageKey,
        Json{{"messages",
              Json::array({Json{{"id", "bad"}}, message(QStringLiteral("ok"), 1).toJson()})}}));
    auto unreadable = loaded();
    EXPECT_TRUE(unreadable->state().isEmpty());
    vtest::await(unreadable->add(message(QStringLiteral("n"), 9)));
    const Json after = stored(VoiceMessagesNotifier::storageKey)["messages"];
    // "bad" and "ok" stay in the store beside the new "n", although neither was shown in the list.
    EXPECT_EQ(after.size(), 3u);
}
