#include "accounts_test_support.h"
#include "core/detach.h"
#include "data/morvane_data.h"
#include "fake_sip_engine.h"
#include "features/autoanswer/autoanswer.h"
#include "features/history/history.h"
#include "storage/morvane_storage.h"
#include <vtest/await.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

#include <limits>

using namespace vintor;
using namespace accounts_test;
using Json = MorvaneJson;

namespace {

SipCall finalCall(const QString &id, CallDirection direction, CallState state,
                  std::optional<QString> reason = std::nullopt, qint64 startMs = 1700000000000,
                  const QString &uri = QStringLiteral("sip:200@pbx"))
{
    SipCall::Fields f;
    f.id = id;
    f.accountId = QStringLiteral("l1");
    f.direction = direction;
    f.state = state;
    f.remoteUri = uri;
    f.startedAt = QDateTime::fromMSecsSinceEpoch(startMs);
    f.endedAt = f.startedAt.addSecs(3);
    f.endReason = std::move(reason);
    return SipCall(std::move(f));
}

VoiceMessage message(const QString &id, bool heard)
{
    VoiceMessage m;
    m.id = id;
    m.accountId = QStringLiteral("l1");
    m.remoteUser = QStringLiteral("200");
    m.receivedAt = MorvaneDateTime::now();
    m.path = QStringLiteral("/nada/") + id + QStringLiteral(".wav");
    m.heard = heard;
    return m;
}

class History : public ShippedConfigTest
{
protected:
    FakeSipEngine engine;

    std::unique_ptr<CallHistoryNotifier> loadedHistory()
    {
        auto history = std::make_unique<CallHistoryNotifier>(engine);
        EXPECT_TRUE(vtest::waitUntil([&] { return history->isLoaded(); }));
        return history;
    }
    QStringList storedIds()
    {
        auto listing =
            MorvaneData::getAll<CallLogEntry>(&CallLogEntry::fromJson, CallLogEntry::fixedPolicy());
        const auto records = vtest::await(std::move(listing));
        QStringList ids;
        for (const auto &r : records)
            ids << r.id();
        ids.sort();
        return ids;
    }
};

} // namespace

TEST_F(History, FinalEvents_RecordedOnceNewestFirstAndStored)
{
    auto history = loadedHistory();
    engine.emitCall(finalCall(QStringLiteral("a"), CallDirection::incoming, CallState::connected));
    engine.emitCall(finalCall(QStringLiteral("a"), CallDirection::incoming, CallState::ended,
                              QStringLiteral("603 Decline")));
    engine.emitCall(finalCall(QStringLiteral("b"), CallDirection::outgoing, CallState::failed, {},
                              1700000001000));
    // The same final event again replaces the entry and moves it to the front.
    engine.emitCall(finalCall(QStringLiteral("a"), CallDirection::incoming, CallState::ended,
                              QStringLiteral("603 Decline")));
    ASSERT_TRUE(vtest::waitUntil([&] { return storedIds().size() == 2; }));
    EXPECT_EQ(ids(history->state()),
              (QStringList{QStringLiteral("a_1700000000000"), QStringLiteral("b_1700000001000")}));
    EXPECT_EQ(history->state().front().outcome(), CallOutcome::rejected);

    restart();
    auto reloaded = loadedHistory();
    // After a restart the entries are sorted by their start, newest first.
    EXPECT_EQ(ids(reloaded->state()),
              (QStringList{QStringLiteral("b_1700000001000"), QStringLiteral("a_1700000000000")}));
    vtest::await(reloaded->remove(QStringLiteral("b_1700000001000")));
    EXPECT_EQ(storedIds(), QStringList{QStringLiteral("a_1700000000000")});
    vtest::await(reloaded->clear());
    EXPECT_TRUE(storedIds().isEmpty());
}

TEST_F(History, EndedInOnePass_JoinTheListInOneChange)
{
    auto history = loadedHistory();
    int changes = 0;
    QObject::connect(history.get(), &CallHistoryNotifier::stateChanged, [&] { ++changes; });
    vtest::await(history->markAutoHandled(QStringLiteral("c7"), AutoHandled::doNotDisturb));
    // A burst of ended calls (one of them reported twice, the second time failed) before the
    // event loop runs again.
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        engine.emitCall(
            finalCall(id, CallDirection::incoming, CallState::ended, {}, 1700000000000 + i * 1000));
        expected.prepend(id + QStringLiteral("_%1").arg(1700000000000 + i * 1000));
    }
    engine.emitCall(finalCall(QStringLiteral("c3"), CallDirection::incoming, CallState::failed,
                              QStringLiteral("486 Busy Here"), 1700000003000));
    expected.removeOne(QStringLiteral("c3_1700000003000"));
    expected.prepend(QStringLiteral("c3_1700000003000"));
    ASSERT_TRUE(vtest::waitUntil([&] { return history->state().size() == 40; }));
    // One new list for the whole burst, newest first, the call reported twice once with its
    // last report, the waiting mark on its call.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ids(history->state()), expected);
    EXPECT_EQ(history->state().front().outcome(), CallOutcome::failed);
    const auto marked =
        std::find_if(history->state().cbegin(), history->state().cend(),
                     [](const CallLogEntry &e) { return e.callId() == QStringLiteral("c7"); });
    ASSERT_NE(marked, history->state().cend());
    EXPECT_EQ(marked->autoHandled(), AutoHandled::doNotDisturb);
    ASSERT_TRUE(vtest::waitUntil([&] { return storedIds().size() == 40; }));
    restart();
    auto reloaded = loadedHistory();
    EXPECT_EQ(ids(reloaded->state()).size(), 40);
    // Stored with its last report.
    const auto twice =
        std::find_if(reloaded->state().cbegin(), reloaded->state().cend(),
                     [](const CallLogEntry &e) { return e.callId() == QStringLiteral("c3"); });
    ASSERT_NE(twice, reloaded->state().cend());
    EXPECT_EQ(twice->outcome(), CallOutcome::failed);
}

// GIVEN calls that end as the program quits, one write already under way WHEN the history is
// settled THEN every one of them is in the list and written when it returns, without another
// pass of the event loop.
TEST_F(History, EndedOnTheWayOut_WrittenOnceSettled)
{
    auto history = loadedHistory();
    engine.emitCall(finalCall(QStringLiteral("a"), CallDirection::incoming, CallState::ended));
    // The first call joins the list on the next pass, and its write starts; the others end
    // after it, and wait for a pass that does not come before the settle.
    ASSERT_TRUE(vtest::waitUntil([&] { return history->state().size() == 1; }));
    for (const char *id : {"b", "c"})
        engine.emitCall(finalCall(QString::fromLatin1(id), CallDirection::incoming,
                                  CallState::failed, QStringLiteral("487 Request Terminated"),
                                  1700000001000));
    vtest::await(history->settle());
    EXPECT_EQ(ids(history->state()).size(), 3);
    EXPECT_EQ(storedIds(),
              (QStringList{QStringLiteral("a_1700000000000"), QStringLiteral("b_1700000001000"),
                           QStringLiteral("c_1700000001000")}));
}

TEST_F(History, Marks_PendingWhileRingingAndMovingTheEntry)
{
    auto history = loadedHistory();
    vtest::await(history->markAutoHandled(QStringLiteral("dnd"), AutoHandled::doNotDisturb));
    engine.emitCall(finalCall(QStringLiteral("dnd"), CallDirection::incoming, CallState::ended,
                              QStringLiteral("603 Decline")));
    engine.emitCall(finalCall(QStringLiteral("later"), CallDirection::incoming, CallState::ended));
    ASSERT_TRUE(vtest::waitUntil([&] { return history->state().size() == 2; }));
    EXPECT_EQ(history->state().back().autoHandled(), AutoHandled::doNotDisturb);
    vtest::await(history->markAutoAnswered(QStringLiteral("dnd")));
    EXPECT_EQ(history->state().front().callId(), QStringLiteral("dnd"));
    EXPECT_EQ(history->state().front().autoHandled(), AutoHandled::answeringMachine);
    // A stored record with the old field loads with its mark, once both are written.
    vtest::await(history->settle());
    restart();
    auto reloaded = loadedHistory();
    EXPECT_EQ(reloaded->state().size(), 2);
}

TEST_F(History, UnreadableRecord_FailsTheLoadButRecordingGoesOn)
{
    {
        auto history = loadedHistory();
        engine.emitCall(finalCall(QStringLiteral("a"), CallDirection::incoming, CallState::ended));
        ASSERT_TRUE(vtest::waitUntil([&] { return storedIds().size() == 1; }));
    }
    const QString db = databaseFile(QStringLiteral("vintor_app.db"));
    storage_test::execFile(
        db, QStringLiteral("UPDATE call_log SET data = '{\"id\":\"x\",\"direction\":\"up\"}'"));
    restart();
    auto history = loadedHistory();
    EXPECT_TRUE(history->state().isEmpty());
    engine.emitCall(finalCall(QStringLiteral("b"), CallDirection::incoming, CallState::ended));
    ASSERT_TRUE(vtest::waitUntil([&] { return history->state().size() == 1; }));
}

// GIVEN 600 stored calls, written in pairs out of time order WHEN the history loads THEN the
// newest ones are offered first, newest first, before the load ends, and the whole list
// follows in start order (over more than one page); one deleted as soon as it is offered
// stays deleted.
TEST_F(History, LongHistory_NewestReadAheadThenTheWholeListInStartOrder)
{
    constexpr int count = 600;
    const auto startOf = [](int i) { return 1700000000000 + qint64(i ^ 1) * 60000; };
    {
        auto history = loadedHistory();
        vtest::await(history->add(CallLogEntry::fromCall(finalCall(
            QStringLiteral("c0"), CallDirection::incoming, CallState::ended, {}, startOf(0)))));
    }
    QString sql = QStringLiteral("BEGIN;");
    for (int i = 1; i < count; ++i) {
        const CallLogEntry entry =
            CallLogEntry::fromCall(finalCall(QStringLiteral("c%1").arg(i), CallDirection::incoming,
                                             CallState::ended, {}, startOf(i)));
        sql +=
            QStringLiteral("INSERT INTO call_log (id, data, updated_at) VALUES ('%1', '%2', '%3');")
                .arg(entry.id(), QString::fromStdString(entry.toJson().dump()),
                     entry.updatedAt().toIso8601String());
    }
    storage_test::execFile(databaseFile(QStringLiteral("vintor_app.db")),
                           sql + QStringLiteral("COMMIT;"));
    restart();

    auto history = std::make_unique<CallHistoryNotifier>(engine);
    bool offeredWhileLoading = false;
    qsizetype stateWhenOffered = -1;
    QList<qint64> newest;
    QObject::connect(history.get(), &CallHistoryNotifier::newestChanged, history.get(), [&] {
        if (!newest.isEmpty() || history->newest().isEmpty())
            return;
        offeredWhileLoading = !history->isLoaded();
        stateWhenOffered = history->state().size();
        for (const CallLogEntry &entry : history->newest())
            newest << entry.fields().startedAt.instant().time_since_epoch().count() / 1000;
        detach(history->remove(history->newest()[1].id()), QStringLiteral("test: remove"));
    });
    ASSERT_TRUE(vtest::waitUntil([&] { return history->isLoaded(); }));

    EXPECT_TRUE(offeredWhileLoading);
    EXPECT_EQ(stateWhenOffered, 0);
    QList<qint64> expected;
    for (int k = 0; k < 30; ++k)
        expected << 1700000000000 + qint64(count - 1 - k) * 60000;
    EXPECT_EQ(newest, expected) << "the newest 30, newest first";
    EXPECT_TRUE(history->newest().isEmpty()) << "once loaded, the whole list is the state";
    ASSERT_EQ(history->state().size(), count - 1);
    EXPECT_EQ(history->state()[0].startedAt().instant().time_since_epoch().count() / 1000,
              expected[0]);
    EXPECT_EQ(history->state()[1].startedAt().instant().time_since_epoch().count() / 1000,
              expected[2])
        << "the one deleted while loading stays out";
    for (qsizetype k = 1; k < history->state().size(); ++k)
        ASSERT_GT(history->state()[k - 1].startedAt(), history->state()[k].startedAt()) << k;
}

// GIVEN a stored history whose row ids reach both ends of the 64-bit range (as an edited or
// merged database can hold), 800 rows in all WHEN the history loads THEN every entry is there
// once, in start order (the pages once came from arithmetic on the ids, which overflowed and
// asked for a page per id, until memory ran out at every start).
TEST_F(History, ExtremeRowIds_LoadEveryEntryInStartOrder)
{
    {
        auto history = loadedHistory();
        vtest::await(history->add(
            CallLogEntry::fromCall(finalCall(QStringLiteral("seed"), CallDirection::incoming,
                                             CallState::ended, {}, 1600000000000))));
    }
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    QList<qint64> rowIds{least, least + 1, most - 1, most};
    for (qint64 id = 1; rowIds.size() < 800; ++id)
        rowIds << id;
    QString sql = QStringLiteral("BEGIN; DELETE FROM call_log;");
    for (qsizetype i = 0; i < rowIds.size(); ++i) {
        // Start times unrelated to the row ids' order.
        const qint64 start = 1700000000000 + qint64((i * 7919) % rowIds.size()) * 60000;
        const CallLogEntry entry = CallLogEntry::fromCall(finalCall(
            QStringLiteral("c%1").arg(i), CallDirection::incoming, CallState::ended, {}, start));
        sql += QStringLiteral("INSERT INTO call_log (rowid, id, data, updated_at) VALUES (%1, "
                              "'%2', '%3', '%4');")
                   .arg(QString::number(rowIds[i]), entry.id(),
                        QString::fromStdString(entry.toJson().dump()),
                        entry.updatedAt().toIso8601String());
    }
    storage_test::execFile(databaseFile(QStringLiteral("vintor_app.db")),
                           sql + QStringLiteral("COMMIT;"));
    restart();

    auto history = loadedHistory();
    ASSERT_TRUE(history->isLoaded());
    ASSERT_EQ(history->state().size(), rowIds.size());
    QSet<QString> seen;
    for (qsizetype k = 0; k < history->state().size(); ++k) {
        seen.insert(history->state()[k].id());
        if (k > 0) {
            ASSERT_GT(history->state()[k - 1].startedAt(), history->state()[k].startedAt()) << k;
        }
    }
    EXPECT_EQ(seen.size(), rowIds.size());
}

TEST_F(History, ReadTracking_UnseenRulesAndBadge)
{
    auto messages = std::make_unique<VoiceMessagesNotifier>();
    auto history = loadedHistory();
    auto read = std::make_unique<HistoryReadNotifier>(*messages);
    ASSERT_TRUE(vtest::waitUntil([&] { return read->isLoaded() && messages->isLoaded(); }));
    CallsIndicator badge(*history, *read, *messages);

    engine.emitCall(finalCall(QStringLiteral("missed"), CallDirection::incoming, CallState::ended));
    engine.emitCall(finalCall(QStringLiteral("rejected"), CallDirection::incoming, CallState::ended,
                              QStringLiteral("603")));
    engine.emitCall(finalCall(QStringLiteral("out"), CallDirection::outgoing, CallState::ended));
    ASSERT_TRUE(vtest::waitUntil([&] { return history->state().size() == 3; }));
    EXPECT_EQ(badge.count(), 1);
    // An unheard message counts once with its missed call, and alone for a rejected one and
    // for a call no longer in the history.
    vtest::await(messages->add(message(QStringLiteral("missed"), false)));
    EXPECT_EQ(badge.count(), 1);
    vtest::await(messages->add(message(QStringLiteral("rejected"), false)));
    vtest::await(messages->add(message(QStringLiteral("gone"), false)));
    EXPECT_EQ(badge.count(), 3);

    vtest::await(read->markRead(QStringLiteral("missed")));
    EXPECT_TRUE(messages->byId(QStringLiteral("missed"))->heard);
    EXPECT_EQ(badge.count(), 2);
    // A heard message's call marked read leaves the messages unchanged.
    const auto before = messages->state();
    vtest::await(read->markRead(QStringLiteral("missed")));
    EXPECT_EQ(messages->state(), before);

    vtest::await(read->markAllRead());
    EXPECT_EQ(badge.count(), 0);
    EXPECT_TRUE(read->state().callIds.isEmpty());
    // Entries are compared with readUntil to the microsecond: one created after it is unseen.
    engine.emitCall(finalCall(QStringLiteral("new"), CallDirection::incoming, CallState::ended));
    ASSERT_TRUE(vtest::waitUntil([&] { return badge.count() == 1; }));
    vtest::await(read->markRead(QStringLiteral("new")));

    restart();
    auto read2 = std::make_unique<HistoryReadNotifier>(*messages);
    ASSERT_TRUE(vtest::waitUntil([&] { return read2->isLoaded(); }));
    EXPECT_EQ(read2->state(), read->state());
    EXPECT_EQ(read2->state().readUntil->instant(), read->state().readUntil->instant());
}

TEST(HistoryRead, IsReadToTheMicrosecondAndIsUnseen)
{
    SipCall::Fields f;
    f.id = QStringLiteral("x");
    f.direction = CallDirection::incoming;
    f.state = CallState::ended;
    f.startedAt = QDateTime::fromMSecsSinceEpoch(1);
    const auto created =
        MorvaneDateTime(MorvaneDateTime::Instant(std::chrono::microseconds(5000001)));
    const CallLogEntry base = CallLogEntry::fromCall(SipCall(f));
    const CallLogEntry missed(base.fields(), created, created);
    HistoryRead read;
    read.readUntil = MorvaneDateTime(MorvaneDateTime::Instant(std::chrono::microseconds(5000000)));
    EXPECT_FALSE(read.isRead(missed));
    read.readUntil = created;
    EXPECT_TRUE(read.isRead(missed));
    EXPECT_FALSE(read.isUnseen(missed, std::nullopt));
    EXPECT_TRUE(read.isUnseen(missed, message(QStringLiteral("x"), false)));

    // Only missed, answering-machine and do-not-disturb calls need attention on their own.
    HistoryRead none;
    CallLogEntry::Fields answered = base.fields();
    answered.outcome = CallOutcome::answered;
    for (auto [mark, unseen] : std::vector<std::pair<std::optional<AutoHandled>, bool>>{
             {std::nullopt, false},
             {AutoHandled::autoHangup, false},
             {AutoHandled::answeringMachine, true},
             {AutoHandled::doNotDisturb, true}}) {
        answered.autoHandled = mark;
        EXPECT_EQ(none.isUnseen(CallLogEntry(answered), std::nullopt), unseen);
    }
    // The stored form: unparsable time gives none, text items only; wrong shapes throw.
    const HistoryRead parsed =
        HistoryRead::fromJson(Json::parse(R"({"readUntil":"no","callIds":["a",1,"a","b"]})"));
    EXPECT_FALSE(parsed.readUntil);
    EXPECT_EQ(parsed.callIds, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_THROW((void)HistoryRead::fromJson(Json::parse(R"({"readUntil":1})")),
                 std::invalid_argument);
    EXPECT_THROW((void)HistoryRead::fromJson(Json::parse(R"({"callIds":"a"})")),
                 std::invalid_argument);
}

TEST(LastOutgoingCall, NewestOutgoingWithARemoteUser)
{
    SipCall::Fields f;
    f.direction = CallDirection::outgoing;
    f.state = CallState::ended;
    f.startedAt = QDateTime::fromMSecsSinceEpoch(1);
    f.id = QStringLiteral("empty");
    f.remoteUri = QStringLiteral("sip:@pbx");
    const CallLogEntry noUser = CallLogEntry::fromCall(SipCall(f));
    f.id = QStringLiteral("in");
    f.remoteUri = QStringLiteral("sip:9@pbx");
    f.direction = CallDirection::incoming;
    const CallLogEntry incoming = CallLogEntry::fromCall(SipCall(f));
    EXPECT_FALSE(lastOutgoingCall({noUser, incoming}));
    f.id = QStringLiteral("out");
    f.direction = CallDirection::outgoing;
    const CallLogEntry out = CallLogEntry::fromCall(SipCall(f));
    EXPECT_EQ(lastOutgoingCall({noUser, incoming, out})->callId(), QStringLiteral("out"));
}
