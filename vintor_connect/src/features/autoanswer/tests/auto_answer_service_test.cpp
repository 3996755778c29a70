/*
 * Drives the answering-machine service against a fake engine with real notifiers and real files on
 * disk. A test configures a line, lets a call ring on it, and then compares the operations the
 * engine recorded for that call, in order, with what reached the history, the voice messages, the
 * status texts and the set of automated calls. The delays and limits run in real time, so tests
 * either wait for a condition or let a fixed time pass to show that nothing happened.
 */
#include "accounts_test_support.h"
#include "fake_sip_engine.h"
#include "features/account/data/file_secret_store.h"
#include "features/audio/data/audio_files.h"
#include "features/autoanswer/data/auto_answer_service.h"
#include "platform/app_paths.h"
#include <vtest/await.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vintor;
using namespace accounts_test;
using namespace std::chrono_literals;

namespace {

/// An engine whose answer never connects the call.
class DeafEngine : public FakeSipEngine
{
public:
    // Off by default, so only a test that sets it before the call rings loses the normal answer.
    bool deaf = false;
    QCoro::Task<> answer(QString callId, std::optional<QString> recordTo) override
    {
        // Returning before the base call means the fake neither connects the call nor records an
        // "answer" operation.
        if (deaf)
            co_return;
        auto answering = FakeSipEngine::answer(std::move(callId), std::move(recordTo));
        co_await answering;
    }
};

// Holds everything the service works on, with one playable greeting already stored. Members are
// destroyed in reverse order, so the engine, declared first, outlives the history and the service
// built on it.
class AnsweringMachine : public ShippedConfigTest
{
protected:
    DeafEngine engine;
    std::unique_ptr<AutoAnswerNotifier> settings;
    std::unique_ptr<GreetingsNotifier> greetings;
    std::unique_ptr<LineModesNotifier> modes;
    std::unique_ptr<AutoAnswerOneAtATimeNotifier> oneAtATime;
    std::unique_ptr<CallHistoryNotifier> history;
    std::unique_ptr<VoiceMessagesNotifier> messages;
    // Shared with the service, so a test can see which calls it is handling at that moment.
    CallIdSet automated;
    AutoAnswerStatus status;
    std::unique_ptr<AutoAnswerService> service;
    QString greetingPath;
    // Every status text shown so far, kept because the live status is empty again once a call is
    // over.
    QStringList statuses;

    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        settings = std::make_unique<AutoAnswerNotifier>();
        greetings = std::make_unique<GreetingsNotifier>();
        modes = std::make_unique<LineModesNotifier>();
        oneAtATime = std::make_unique<AutoAnswerOneAtATimeNotifier>();
        history = std::make_unique<CallHistoryNotifier>(engine);
        messages = std::make_unique<VoiceMessagesNotifier>();
        // The notifiers load asynchronously; the greeting is saved and the service is built only
        // once all six are ready.
        ASSERT_TRUE(vtest::waitUntil([&] {
            return settings->isLoaded() && greetings->isLoaded() && modes->isLoaded() &&
                   oneAtATime->isLoaded() && history->isLoaded() && messages->isLoaded();
        }));
        greetingPath = newGreetingPath();
        QDir().mkpath(QFileInfo(greetingPath).absolutePath());
        // Four bytes are enough, since the fake engine records the playback request and the tests
        // never need sound. The file itself must exist, because a greeting without one leaves the
        // call ringing.
        QFile file(greetingPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
        file.close();
        // The first greeting saved becomes the general one, so a line set up without a greeting of
        // its own uses this file.
        vtest::await(greetings->save(
            Greeting{QStringLiteral("gr-1"), QStringLiteral("Hola"), greetingPath, {}}));
        // Connected before the service exists, so that its first text is not missed. A text equal
        // to the last one noted is skipped, so repeated notifications of the same state leave one
        // entry.
        QObject::connect(&status, &AutoAnswerStatus::stateChanged, [this] {
            for (const QString &text : status.state())
                if (statuses.isEmpty() || statuses.back() != text)
                    statuses << text;
        });
        // No fileExists is supplied, and the tests change real files to alter the outcome. The
        // answer wait is cut to 300 ms so that the test of an answer that never connects stays
        // short.
        service = std::make_unique<AutoAnswerService>(
            AutoAnswerService::Sources{.engine = engine,
                                       .settings = *settings,
                                       .greetings = *greetings,
                                       .modes = *modes,
                                       .oneAtATime = *oneAtATime,
                                       .history = *history,
                                       .messages = *messages,
                                       .automatedCalls = automated,
                                       .status = status,
                                       .fileExists = {},
                                       .answerWait = 300ms});
    }
    void TearDown() override
    {
        // The service goes before the base teardown, while everything it was given still exists.
        service.reset();
        ShippedConfigTest::TearDown();
    }
    // Replaces the line's whole configuration. With the defaults the machine answers at once, and
    // the greeting id stays unset, which selects the general greeting.
    void configure(AfterMessage after, int delay = 0, int maxRecord = 60,
                   const QString &line = QStringLiteral("l1"))
    {
        AutoAnswerConfig config;
        config.enabled = true;
        config.delaySeconds = delay;
        config.after = after;
        config.maxRecordSeconds = maxRecord;
        vtest::await(settings->save(line, config));
    }
    QStringList operationsOn(const QString &callId)
    {
        // An operation is a line of words with the call id second: "setMute ID true" splits so
        // that value(1) is ID. value() gives an empty string for a one-word entry, which then
        // matches no call.
        QStringList found;
        for (const QString &op : engine.operations())
            if (op.split(QLatin1Char(' ')).value(1) == callId)
                found << op;
        return found;
    }
    // Gives nullopt both for a call without a mark and for one not in the history yet, so a test
    // expecting no mark first waits for the entry to appear.
    std::optional<AutoHandled> markOf(const QString &callId)
    {
        for (const CallLogEntry &entry : history->state())
            if (entry.callId() == callId)
                return entry.autoHandled();
        return std::nullopt;
    }
};

} // namespace

TEST_F(AnsweringMachine, HangUpAfterTheGreeting_MarksHistoryNoMessage)
{
    configure(AfterMessage::hangUp);
    const SipCall call = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:200@pbx"),
                                             QStringLiteral("Ana"));
    // The history gets its entry when the call ends, so the whole sequence up to the hang-up can
    // be compared after this.
    ASSERT_TRUE(vtest::waitUntil([&] { return !history->state().isEmpty(); }));
    const QString id = call.id();
    // Both mutes must come before the playback, so the user's microphone and speaker are already
    // cut off while the greeting plays. Comparing the full list also rules out any recording or
    // unmuting.
    EXPECT_EQ(operationsOn(id),
              (QStringList{QStringLiteral("answer ") + id,
                           QStringLiteral("setMute ") + id + QStringLiteral(" true"),
                           QStringLiteral("setSpeakerMuted ") + id + QStringLiteral(" true"),
                           QStringLiteral("playToCall ") + id + QStringLiteral(" ") + greetingPath,
                           QStringLiteral("hangup ") + id}));
    // Waited for separately, because the mark may reach the entry after the entry itself has
    // appeared.
    ASSERT_TRUE(vtest::waitUntil([&] { return markOf(id) == AutoHandled::answeringMachine; }));
    EXPECT_EQ(statuses, QStringList{AutoAnswerService::playingText});
    EXPECT_TRUE(status.state().isEmpty());
    EXPECT_FALSE(automated.contains(id));
    EXPECT_TRUE(messages->state().isEmpty());
}

TEST_F(AnsweringMachine, Record_CallerHangsUpOrIsCutAtTheLimit)
{
    // Answers at once and limits the message to one second.
    configure(AfterMessage::record, 0, 1);
    const SipCall early = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:200@pbx"));
    ASSERT_TRUE(vtest::waitUntil([&] {
        return !operationsOn(early.id()).filter(QStringLiteral("startRecording")).isEmpty();
    }));
    // With recording chosen, the answer already carries the message's path: "answer ID PATH",
    // where hanging up after the greeting gives just "answer ID".
    EXPECT_EQ(operationsOn(early.id()).front(), QStringLiteral("answer ") + early.id() +
                                                    QStringLiteral(" ") +
                                                    voiceMessagePathFor(early.id()));
    vtest::runFor(300); // a message of 0.3 s
    engine.setCallState(early.id(), CallState::ended);
    ASSERT_TRUE(vtest::waitUntil([&] { return messages->byId(early.id()).has_value(); }));
    const VoiceMessage message = *messages->byId(early.id());
    // The caller spoke for about 300 ms. The upper bound stays below the one-second limit, so a
    // message that ran on to the limit would fail here.
    EXPECT_GE(message.duration, 250ms);
    EXPECT_LT(message.duration, 900ms);
    EXPECT_EQ(message.path, voiceMessagePathFor(early.id()));
    EXPECT_EQ(message.remoteUser, QStringLiteral("200"));
    EXPECT_FALSE(message.heard);
    EXPECT_TRUE(statuses.contains(AutoAnswerService::recordingText));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return markOf(early.id()) == AutoHandled::answeringMachine; }));
    // The early end cancelled the limit: nothing more happens to that call.
    vtest::runFor(1200); // past the limit
    EXPECT_TRUE(operationsOn(early.id()).filter(QStringLiteral("stopRecording")).isEmpty());

    // This caller never hangs up, so only the limit can bring the stopRecording awaited below.
    const SipCall talker = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:201@pbx"));
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            return !operationsOn(talker.id()).filter(QStringLiteral("stopRecording")).isEmpty();
        },
        5000));
    ASSERT_TRUE(vtest::waitUntil([&] { return messages->byId(talker.id()).has_value(); }));
    // The limit is 1000 ms; the range leaves 100 ms below it and a wider margin above for slow
    // timers.
    EXPECT_GE(messages->byId(talker.id())->duration, 900ms);
    EXPECT_LT(messages->byId(talker.id())->duration, 2000ms);
}

TEST_F(AnsweringMachine, KeepOpen_HoldsBehindTheUsersCallAndUnmutes)
{
    // Only l2 has the machine on, so the call on l1 is left for the user to answer.
    configure(AfterMessage::keepOpen, 0, 60, QStringLiteral("l2"));
    const SipCall users = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:1@pbx"));
    engine.setCallState(users.id(), CallState::connected);
    const SipCall call = engine.ringIncoming(QStringLiteral("l2"), QStringLiteral("sip:2@pbx"));
    const QString id = call.id();
    // Seven operations are the four of the greeting (answer, two mutes, playback) and the three of
    // the handover; mid(4) below skips the first four.
    ASSERT_TRUE(vtest::waitUntil([&] { return operationsOn(id).size() == 7; }));
    // The hold comes before the unmuting, so the microphone does not open to this caller while the
    // user is talking on the other line.
    EXPECT_EQ(operationsOn(id).mid(4),
              (QStringList{QStringLiteral("setHold ") + id + QStringLiteral(" true"),
                           QStringLiteral("setMute ") + id + QStringLiteral(" false"),
                           QStringLiteral("setSpeakerMuted ") + id + QStringLiteral(" false")}));
    // The handed-over text stays while the call is open, although the call no longer counts as
    // automated.
    EXPECT_EQ(status.state().value(id), AutoAnswerService::handedOverText);
    EXPECT_FALSE(automated.contains(id));
    engine.setCallState(id, CallState::ended);
    // The user's own call is still connected, so a single history entry can only be the one that
    // just ended.
    ASSERT_TRUE(
        vtest::waitUntil([&] { return markOf(id).has_value() || history->state().size() == 1; }));
    vtest::waitUntil([&] { return history->state().size() == 1; });
    // A call handed over to the user carries no answering-machine mark.
    EXPECT_FALSE(markOf(id));
    EXPECT_TRUE(status.state().isEmpty());
}

TEST_F(AnsweringMachine, DelayCancelledByAnyOtherStateOrByDispose)
{
    // A one-second delay leaves time to change each call's state before the machine would answer
    // it.
    configure(AfterMessage::hangUp, 1);
    const SipCall answered = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:1@pbx"));
    vtest::runFor(100); // 0.1 s into its delay
    // This call stays connected while the next two ring. The one-at-a-time setting is not turned
    // on here, so it is not what keeps them unanswered.
    engine.setCallState(answered.id(), CallState::connected);
    const SipCall rejected = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:2@pbx"));
    vtest::runFor(100); // 0.1 s into its delay
    engine.setCallState(rejected.id(), CallState::ended, QStringLiteral("603 Decline"));
    const SipCall disposed = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:3@pbx"));
    vtest::runFor(100); // 0.1 s into its delay
    service->dispose();
    // Counted from the last step, 1300 ms takes all three calls past their one-second delay.
    vtest::runFor(1300); // past the delay: nothing is answered meanwhile
    for (const SipCall &call : {answered, rejected, disposed})
        EXPECT_TRUE(operationsOn(call.id()).filter(QStringLiteral("answer")).isEmpty())
            << call.id().toStdString();
}

TEST_F(AnsweringMachine, LeftAloneWhenBusyInAnotherModeOrWithoutAGreetingFile)
{
    configure(AfterMessage::hangUp, 0, 60, QStringLiteral("l1"));
    // The machine is enabled on this line too, so the do-not-disturb mode is what must hold it
    // back.
    configure(AfterMessage::hangUp, 0, 60, QStringLiteral("dnd"));
    vtest::await(modes->set(QStringLiteral("dnd"), LineMode::doNotDisturb));
    // Makes a connected call on another line block the machine. Without it the machine does answer
    // beside the user's call, as the keep-open test shows.
    vtest::await(oneAtATime->set(true));
    const SipCall talking =
        engine.ringIncoming(QStringLiteral("other"), QStringLiteral("sip:1@pbx"));
    engine.setCallState(talking.id(), CallState::connected);
    const SipCall blocked = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:2@pbx"));
    const SipCall dnd = engine.ringIncoming(QStringLiteral("dnd"), QStringLiteral("sip:3@pbx"));
    vtest::runFor(200); // neither is answered meanwhile
    EXPECT_TRUE(operationsOn(blocked.id()).isEmpty());
    EXPECT_TRUE(operationsOn(dnd.id()).isEmpty());
    // Both calls end and the queued signals are delivered, so no connected call is left to block
    // the next part.
    engine.setCallState(talking.id(), CallState::ended);
    engine.setCallState(blocked.id(), CallState::ended);
    vtest::deliverQueued();

    // Another call only ringing does not block it.
    const SipCall ringing =
        engine.ringIncoming(QStringLiteral("other"), QStringLiteral("sip:4@pbx"));
    const SipCall answered = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:5@pbx"));
    ASSERT_TRUE(vtest::waitUntil([&] { return !operationsOn(answered.id()).isEmpty(); }));
    Q_UNUSED(ringing);

    // The library still lists the greeting; only its file is gone.
    QFile::remove(greetingPath);
    const SipCall noFile = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:6@pbx"));
    vtest::runFor(200); // it is not answered meanwhile
    EXPECT_TRUE(operationsOn(noFile.id()).isEmpty());
}

TEST_F(AnsweringMachine, AnswerThatNeverConnects_EndsSilentlyAfterTheWait)
{
    engine.deaf = true;
    configure(AfterMessage::hangUp);
    const SipCall call = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:2@pbx"));
    // Twice the 300 ms the fixture allows for an answer to connect.
    vtest::runFor(600); // past the answer's wait: nothing follows the answer meanwhile
    EXPECT_TRUE(operationsOn(call.id()).isEmpty()); // the deaf answer records nothing
    // The service has taken the call, so it stays in the set until it ends, even though the
    // greeting was never played.
    EXPECT_TRUE(automated.contains(call.id()));
    EXPECT_TRUE(status.state().isEmpty());
    engine.setCallState(call.id(), CallState::ended);
    // The mark records that the machine took the call, not that the caller heard anything.
    ASSERT_TRUE(
        vtest::waitUntil([&] { return markOf(call.id()) == AutoHandled::answeringMachine; }));
    EXPECT_FALSE(automated.contains(call.id()));
}

TEST_F(AnsweringMachine, GreetingPathsLeadingOutOfTheAudioFolder_NeverReachTheEngine)
{
    // GIVEN files outside the audio folder: one beside it, one elsewhere, the password file
    auto writeFile = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QString beside = appDataDir() + QStringLiteral("/outside/x.wav");
    QTemporaryDir elsewhere;
    const QString far = elsewhere.path() + QStringLiteral("/ajeno.wav");
    const QString passwords =
        appDataDir() + QLatin1Char('/') + QLatin1String(FileSecretStore::fileName);
    // All three get the same bytes, so one comparison after each case shows whether any of them
    // was changed.
    for (const QString &path : {beside, far, passwords})
        writeFile(path, "RIFF secret");
    const QString greetingsDir = QFileInfo(greetingPath).absolutePath();
    const QString linkOut = greetingsDir + QStringLiteral("/enlace.wav");
    // The link's own path lies in the greetings' folder; only resolving it reveals the target
    // outside.
    ASSERT_TRUE(QFile::link(passwords, linkOut));
    const QString folderLinkOut = audioDir() + QStringLiteral("/fuera");
    // Here the link is a parent folder, so the last part of the tested path is an ordinary file.
    ASSERT_TRUE(QFile::link(elsewhere.path(), folderLinkOut));
    struct Case
    {
        const char *what;
        QString path;
    };
    // The greetings' folder lies two levels below the data folder, so "/../../" lands in the data
    // folder and a third ".." one above it. From there relativeFilePath() supplies the rest of the
    // way to the file elsewhere.
    const Case cases[] = {
        {"beside the audio folder", beside},
        {"up from the greetings' folder",
         greetingsDir + QStringLiteral("/../../../") +
             QDir(greetingsDir + QStringLiteral("/../../..")).relativeFilePath(far)},
        {"the password file", passwords},
        {"the password file through \"..\"",
         greetingsDir + QStringLiteral("/../../") + QLatin1String(FileSecretStore::fileName)},
        {"a link in the greetings' folder", linkOut},
        {"a folder link inside the audio folder", folderLinkOut + QStringLiteral("/ajeno.wav")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // isFile() follows links and "..", so each path does lead to a real file, and a refusal
        // cannot be put down to a missing one.
        ASSERT_TRUE(QFileInfo(c.path).isFile()) << c.path.toStdString();
        // Each case gets its own id, gr-hostile-1 to gr-hostile-6, so no case overwrites the
        // greeting of another.
        const QString id = QStringLiteral("gr-hostile-%1").arg(++n);
        vtest::await(greetings->save(Greeting{id, QStringLiteral("Hostil"), c.path, {}}));
        AutoAnswerConfig config;
        config.enabled = true;
        config.delaySeconds = 0;
        // Named as the line's own greeting; otherwise the line would use the general one, whose
        // file is valid, and the call would be answered.
        config.greetingId = id;
        vtest::await(settings->save(QStringLiteral("l1"), config));
        // Taken after the save and before the call, so the comparison below shows only what the
        // call changed.
        const GreetingLibrary stored = greetings->state();
        // WHEN a call rings on the line
        const SipCall call =
            engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:300@pbx"));
        vtest::runFor(200); // nothing is answered meanwhile
        // THEN the machine leaves it ringing: nothing is answered or played
        EXPECT_TRUE(operationsOn(call.id()).isEmpty())
            << operationsOn(call.id()).join(QStringLiteral(", ")).toStdString();
        // Looks at the operations of all calls so far, not just this one.
        EXPECT_TRUE(engine.operations().filter(QStringLiteral("playToCall")).isEmpty());
        EXPECT_TRUE(status.state().isEmpty());
        // Ending the call brings its history entry, without which the missing mark below would
        // prove nothing.
        engine.setCallState(call.id(), CallState::ended);
        ASSERT_TRUE(vtest::waitUntil([&] {
            return std::any_of(history->state().cbegin(), history->state().cend(),
                               [&](const CallLogEntry &e) { return e.callId() == call.id(); });
        }));
        // AND nothing stored changed: no answering-machine mark, the greeting and files kept
        EXPECT_FALSE(markOf(call.id()));
        EXPECT_EQ(greetings->state(), stored);
        EXPECT_TRUE(messages->state().isEmpty());
        for (const QString &path : {beside, far, passwords}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            EXPECT_EQ(file.readAll(), "RIFF secret");
        }
    }
}

TEST_F(AnsweringMachine, GreetingReplacedByALinkDuringTheDelay_TheCallKeepsRinging)
{
    // GIVEN a greeting of the audio folder and a line that answers after one second
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.path() + QStringLiteral("/secreto.wav");
    {
        // The inner scope closes the file, and so writes it out, before anything links to it.
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF secret");
    }
    // The greeting is a proper file while the call starts ringing, so a check made only then would
    // pass; the path has to be checked again when the delay runs out.
    configure(AfterMessage::hangUp, 1);
    const SipCall call = engine.ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:301@pbx"));
    // WHEN the greeting's file becomes a link to a file elsewhere before the answer
    vtest::runFor(100); // into the delay
    // QFile::link() does not overwrite an existing file, so the greeting has to be removed first.
    ASSERT_TRUE(QFile::remove(greetingPath));
    ASSERT_TRUE(QFile::link(secret, greetingPath));
    // With the 100 ms above this makes 1400 ms, past the one-second delay.
    vtest::runFor(1300); // past the answer the delay would bring
    // THEN the call is neither answered nor played to
    EXPECT_TRUE(operationsOn(call.id()).isEmpty())
        << operationsOn(call.id()).join(QStringLiteral(", ")).toStdString();
    // Unlike an answer that fails to connect, a refused greeting leaves the call out of the
    // automated set.
    EXPECT_TRUE(automated.ids().isEmpty());
    EXPECT_TRUE(status.state().isEmpty());
}
