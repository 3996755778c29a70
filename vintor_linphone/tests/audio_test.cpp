#include "call_fixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <dlfcn.h>

#include <algorithm>
#include <future>
#include <memory>

using namespace vintor;

using Audio = TwoEngines;

namespace {

std::optional<AudioDevice> deviceNamed(const QList<AudioDevice> &devices, const QString &part)
{
    for (const auto &d : devices) {
        if (d.name().contains(part) || d.id().contains(part))
            return d;
    }
    return std::nullopt;
}

/// What a task running by itself came to.
struct Outcome
{
    bool done = false;
    std::optional<SipException> error;
};

QCoro::Task<> recordOutcome(QCoro::Task<> task, std::shared_ptr<Outcome> outcome)
{
    try {
        co_await std::move(task);
    } catch (const SipException &e) {
        outcome->error = e;
    }
    outcome->done = true;
}

/// Starts a task and gives its outcome, which the task shares: a test that stops early (a
/// failed assertion) leaves the task nothing gone to write to when it ends later.
std::shared_ptr<Outcome> observe(QCoro::Task<> task)
{
    auto outcome = std::make_shared<Outcome>();
    QCoro::Task<> running = recordOutcome(std::move(task), outcome); // runs on by itself
    return outcome;
}

/// Waits until the sound server carries a playback stream that `before` did not list.
void waitForNewStream(const PulseAudioServer &pulse, const QStringList &before,
                      int timeoutMs = 3000)
{
    vtest::waitUntil(
        [&] {
            const QStringList now = pulse.playbackStreams();
            return std::any_of(now.begin(), now.end(),
                               [&](const QString &id) { return !before.contains(id); });
        },
        timeoutMs);
}

} // namespace

TEST_F(Audio, Devices_ListedFromPulseAudio_AndRescannedOnReload)
{
    // GIVEN the null sinks and source of the sound server
    const auto devices = awaitTask(a->audioDevices());
    // THEN the sinks are play-only devices and the source a record-only one
    const auto speaker = deviceNamed(devices, QStringLiteral("Parlante_Uno"));
    const auto mic = deviceNamed(devices, QStringLiteral("Null Input"));
    ASSERT_TRUE(speaker);
    ASSERT_TRUE(mic);
    EXPECT_TRUE(speaker->canPlay());
    EXPECT_FALSE(speaker->canRecord());
    EXPECT_TRUE(mic->canRecord());
    EXPECT_FALSE(mic->canPlay());
    EXPECT_FALSE(speaker->id().isEmpty());

    // WHEN a sink is added THEN only a reload lists it
    const QString module =
        pulse
            ->pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                     QStringLiteral("sink_name=spk3"),
                     QStringLiteral("sink_properties=device.description=Parlante_Tres")})
            .trimmed();
    ASSERT_FALSE(module.isEmpty());
    EXPECT_FALSE(deviceNamed(awaitTask(a->audioDevices()), QStringLiteral("Parlante_Tres")));
    EXPECT_TRUE(vtest::waitUntil(
        [&] {
            return deviceNamed(awaitTask(a->audioDevices(true)), QStringLiteral("Parlante_Tres"))
                .has_value();
        },
        5000));
    pulse->pactl({QStringLiteral("unload-module"), module});
}

TEST_F(Audio, Ringtones_BuiltInAndFiles)
{
    // THEN the seven installed ring files are offered, in their order
    EXPECT_EQ(
        awaitTask(a->builtInRingtones()),
        (QStringList{QStringLiteral("notes_of_the_optimistic.mkv"),
                     QStringLiteral("oldphone-mono.wav"), QStringLiteral("four_hands_together.mkv"),
                     QStringLiteral("house_keeping.mkv"), QStringLiteral("its_a_game.mkv"),
                     QStringLiteral("leaving_dreams.mkv"), QStringLiteral("soft_as_snow.mkv")}));
    const QString wav = toneFile(QStringLiteral("mine.wav"), 0.2);
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("builtin:oldphone-mono.wav"),
         QStringLiteral("/usr/share/sounds/linphone/rings/oldphone-mono.wav")},
        {QStringLiteral("builtin:other.wav"), std::nullopt},
        {QStringLiteral("builtin:../rings/oldphone-mono.wav"), std::nullopt},
        {wav, wav},
        {dir.path() + QStringLiteral("/missing.wav"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
    };
    for (const auto &[value, file] : cases)
        EXPECT_EQ(awaitTask(a->ringtoneFile(value)), file) << value.toStdString();
}

TEST_F(Audio, KeyTone_OneCharacterOnly)
{
    LinphoneSipEngine fresh(dir.path() + QStringLiteral("/c/linphone"),
                            dir.path() + QStringLiteral("/c/logs"));
    awaitTask(fresh.playKeyTone(QStringLiteral("10")));
    awaitTask(fresh.playKeyTone(QStringLiteral("")));
    EXPECT_FALSE(fresh.hasCore());
    EXPECT_FALSE(failureOf(fresh.playKeyTone(QStringLiteral("5"))));
    EXPECT_TRUE(fresh.hasCore());
    awaitTask(fresh.dispose());
    const auto error = failureOf(fresh.playKeyTone(QStringLiteral("5")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("El motor SIP ya se cerró"));
}

TEST_F(Audio, Health_CoreAndItsThreadFromTheFirstUse_ShutDownTold)
{
    // What the health checks read of the engine: nothing runs before the first use.
    LinphoneSipEngine fresh(dir.path() + QStringLiteral("/h/linphone"),
                            dir.path() + QStringLiteral("/h/logs"));
    EXPECT_FALSE(fresh.hasCore());
    EXPECT_FALSE(fresh.isCoreThreadRunning());
    EXPECT_FALSE(fresh.isDisposed());
    awaitTask(fresh.audioDevices(true));
    EXPECT_TRUE(fresh.hasCore());
    EXPECT_TRUE(fresh.isCoreThreadRunning());
    awaitTask(fresh.dispose());
    EXPECT_TRUE(fresh.isDisposed());
    EXPECT_FALSE(fresh.hasCore());
}

TEST_F(Audio, PlayLocal_OnTheChosenOutput_UntilPlayedOrStopped)
{
    const auto speaker = deviceNamed(awaitTask(a->audioDevices()), QStringLiteral("Parlante_Dos"));
    ASSERT_TRUE(speaker);
    const QString shortTone = toneFile(QStringLiteral("short.wav"), 0.6);
    const QString longTone = toneFile(QStringLiteral("long.wav"), 5);

    // WHEN a short file plays on the second speaker THEN it completes after about its length
    QElapsedTimer timer;
    timer.start();
    const auto playing = observe(a->playLocal(shortTone, speaker->id()));
    // AND the sound server carries a stream on that sink meanwhile
    const QString sinkIndex = pulse->sinkIndex(QStringLiteral("spk2"));
    EXPECT_TRUE(vtest::waitUntil([&] { return pulse->hasStreamOn(sinkIndex); }, 1500));
    ASSERT_TRUE(vtest::waitUntil([&] { return playing->done; }, 5000));
    EXPECT_FALSE(playing->error) << playing->error->toString().toStdString();
    EXPECT_GE(timer.elapsed(), 400);
    EXPECT_LT(timer.elapsed(), 3600);

    // WHEN a long file plays and a second one starts THEN the first ends, the second plays
    QStringList streams = pulse->playbackStreams();
    const auto first = observe(a->playLocal(longTone));
    waitForNewStream(*pulse, streams);
    timer.restart();
    streams = pulse->playbackStreams();
    const auto second = observe(a->playLocal(longTone));
    ASSERT_TRUE(vtest::waitUntil([&] { return first->done; }, 1000));
    EXPECT_FALSE(first->error);
    EXPECT_FALSE(second->done);
    // AND stopping ends the second at once
    waitForNewStream(*pulse, streams, 1000);
    awaitTask(a->stopLocalPlayback());
    ASSERT_TRUE(vtest::waitUntil([&] { return second->done; }, 500));
    EXPECT_FALSE(second->error);
    EXPECT_LT(timer.elapsed(), 2000);

    // AND unknown outputs and missing files are refused
    const auto noOutput = failureOf(a->playLocal(shortTone, QStringLiteral("no such card")));
    ASSERT_TRUE(noOutput);
    EXPECT_EQ(noOutput->message(), QStringLiteral("La salida no está conectada"));
    const auto noFile = failureOf(a->playLocal(dir.path() + QStringLiteral("/none.wav")));
    ASSERT_TRUE(noFile);
    EXPECT_EQ(noFile->message(),
              QStringLiteral("No existe el archivo ") + dir.path() + QStringLiteral("/none.wav"));
}

TEST_F(Audio, Dispose_WhileLocalPlayback_StopsItFirst)
{
    const QString longTone = toneFile(QStringLiteral("long.wav"), 5);
    const QStringList streams = pulse->playbackStreams();
    const auto playing = observe(a->playLocal(longTone));
    waitForNewStream(*pulse, streams);
    awaitTask(a->dispose());
    EXPECT_TRUE(vtest::waitUntil([&] { return playing->done; }, 1000));
}

TEST_F(Audio, MicRecording_ToWav_WithLengthAndLevel)
{
    const auto mic = deviceNamed(awaitTask(a->audioDevices()), QStringLiteral("Null Input"));
    ASSERT_TRUE(mic);
    const QString path = dir.path() + QStringLiteral("/rec/nested/mic.wav");
    // WHEN the microphone records for 1.5 s
    EXPECT_FALSE(failureOf(a->startMicRecording(path, mic->id())));
    vtest::runFor(1500); // the recording's length
    const double level = a->micRecordingLevel();
    const auto length = awaitTask(a->stopMicRecording());
    // THEN the length is about that, the level in range, and the WAV holds samples
    EXPECT_GE(length, std::chrono::milliseconds(1000));
    EXPECT_LE(length, std::chrono::milliseconds(2500));
    EXPECT_GE(level, 0.0);
    EXPECT_LE(level, 1.0);
    EXPECT_GT(QFileInfo(path).size(), 44);
    EXPECT_EQ(a->micRecordingLevel(), 0.0);
    EXPECT_EQ(awaitTask(a->stopMicRecording()), std::chrono::milliseconds(0));
    // AND an unknown input is refused
    const auto error = failureOf(a->startMicRecording(path, QStringLiteral("no such mic")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("El micrófono no está conectado"));
}

TEST_F(Audio, PlayToCall_ConnectedCall_UntilPlayedOrEnded)
{
    const auto [out, in] = connectAtoB();
    ASSERT_FALSE(out.isEmpty());
    // WHEN a short file is played into the call THEN it completes after about its length
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(failureOf(a->playToCall(out, toneFile(QStringLiteral("greeting.wav"), 1))));
    EXPECT_GE(timer.elapsed(), 700);
    EXPECT_LT(timer.elapsed(), 4200);
    // AND a missing file is refused
    const auto missing = failureOf(a->playToCall(out, dir.path() + QStringLiteral("/none.wav")));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message(),
              QStringLiteral("No existe el archivo ") + dir.path() + QStringLiteral("/none.wav"));

    // WHEN the remote side hangs up during a long file THEN the playback ends with the call
    const auto playing = observe(a->playToCall(out, toneFile(QStringLiteral("long.wav"), 6)));
    vtest::runFor(500); // into the file (its start is not reported)
    awaitTask(b->hangup(in));
    ASSERT_TRUE(waitForState(*seenA, out, CallState::ended));
    timer.restart();
    EXPECT_TRUE(vtest::waitUntil([&] { return playing->done; }, 1000));
    EXPECT_LT(timer.elapsed(), 500);
}

TEST_F(Audio, CallRecording_AfterAnswerWithRecordTo_HoldsTheRemoteAudioWhileTheSpeakerIsMuted)
{
    const SipCall out = awaitTask(a->call(userB, QStringLiteral("a")));
    const auto in = waitForCall(*seenB, CallDirection::incoming);
    ASSERT_TRUE(in);
    const QString path =
        dir.path() + QStringLiteral("/messages/new/") + in->id() + QStringLiteral(".wav");
    // WHEN B answers with a recording file and its speaker muted (as an answering machine
    // does), starts recording and A plays a 440 Hz tone into the call
    awaitTask(b->answer(in->id(), path));
    ASSERT_TRUE(waitForState(*seenB, in->id(), CallState::connected));
    ASSERT_TRUE(waitForState(*seenA, out.id(), CallState::connected));
    awaitTask(b->setSpeakerMuted(in->id(), true));
    awaitTask(b->startRecording(in->id()));
    const auto played =
        failureOf(a->playToCall(out.id(), toneFile(QStringLiteral("speech.wav"), 1.5)));
    EXPECT_FALSE(played) << played->toString().toStdString();
    awaitTask(b->stopRecording(in->id()));
    awaitTask(a->hangup(out.id()));
    ASSERT_TRUE(waitForState(*seenB, in->id(), CallState::ended));
    // THEN the file holds A's tone, not silence
    int rate = 0;
    const QList<float> samples = wavSamples(path, &rate);
    ASSERT_FALSE(samples.isEmpty()) << QFileInfo(path).size();
    EXPECT_EQ(rate, 8000);
    EXPECT_GT(loudSeconds(samples, rate), 1.0);
    EXPECT_NEAR(toneFrequency(samples, rate), 440, 30);
    // AND stopping a recording of an ended call does nothing
    EXPECT_FALSE(failureOf(b->stopRecording(in->id())));
    const auto gone = failureOf(b->startRecording(in->id()));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->message(), QStringLiteral("No existe la llamada ") + in->id());
}

TEST_F(Audio, Hold_TheHeldPartyHearsTheHoldMusic)
{
    // GIVEN B has answered A's call recording what it receives, A's microphone silent (the
    // sound server's null source)
    const SipCall out = awaitTask(a->call(userB, QStringLiteral("a")));
    const auto in = waitForCall(*seenB, CallDirection::incoming);
    ASSERT_TRUE(in);
    const QString path = dir.path() + QStringLiteral("/held/") + in->id() + QStringLiteral(".wav");
    awaitTask(b->answer(in->id(), path));
    ASSERT_TRUE(waitForState(*seenA, out.id(), CallState::connected));
    awaitTask(b->startRecording(in->id()));
    // WHEN A puts the call on hold for a while
    awaitTask(a->setHold(out.id(), true));
    ASSERT_TRUE(waitForState(*seenA, out.id(), CallState::held));
    vtest::runFor(2500); // the span the held party listens to
    awaitTask(b->stopRecording(in->id()));
    awaitTask(a->hangup(out.id()));
    ASSERT_TRUE(waitForState(*seenB, in->id(), CallState::ended));
    // THEN B heard music, not silence: the installed hold music was played to it
    int rate = 0;
    const QList<float> samples = wavSamples(path, &rate);
    ASSERT_FALSE(samples.isEmpty()) << QFileInfo(path).size();
    EXPECT_GT(loudSeconds(samples, rate), 1.0);
}

TEST_F(Audio, Routes_CallUsesTheLineOutput)
{
    const auto speaker = deviceNamed(awaitTask(a->audioDevices()), QStringLiteral("Parlante_Dos"));
    ASSERT_TRUE(speaker);
    // GIVEN line a routed to the second speaker, with an input that cannot record
    awaitTask(a->setAudioRoutes(
        {{QStringLiteral("a"), AudioRoute{.input = speaker->id(), .output = speaker->id()}}}));
    const QString sinkIndex = pulse->sinkIndex(QStringLiteral("spk2"));
    // WHEN A's call connects THEN its playback stream is on that sink
    const auto [out, in] = connectAtoB();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_TRUE(vtest::waitUntil([&] { return pulse->hasStreamOn(sinkIndex); }, 3000))
        << pulse
               ->pactl(
                   {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")})
               .toStdString();
}

TEST_F(Audio, Dispose_WhilePlayingIntoACall_StopsThePlaybackFirst)
{
    const auto [out, in] = connectAtoB();
    ASSERT_FALSE(out.isEmpty());
    const auto playing = observe(a->playToCall(out, toneFile(QStringLiteral("long.wav"), 6)));
    vtest::runFor(300); // into the file (its start is not reported)
    // WHEN the engine is disposed mid-playback THEN the playback has ended before the core went
    awaitTask(a->dispose());
    EXPECT_TRUE(playing->done);
    EXPECT_TRUE(vtest::waitUntil([&] { return !seenB->lastOf(in)->isLive(); }, 5000));
}

TEST_F(Audio, IncomingCall_TakesTheContactRingtoneAndTheLineRinger)
{
    const auto speaker = deviceNamed(awaitTask(b->audioDevices()), QStringLiteral("Parlante_Dos"));
    ASSERT_TRUE(speaker);
    auto coreText = [this](const char *getter) {
        using TextGetter = const char *(*)(void *);
        QString value;
        b->runOnCoreThread([&](void *core) {
            const char *text = reinterpret_cast<TextGetter>(::dlsym(RTLD_DEFAULT, getter))(core);
            value = QString::fromUtf8(text ? text : "");
        });
        return value;
    };
    const QString lineTone = toneFile(QStringLiteral("line.wav"), 0.5);
    // GIVEN line b rings on the second speaker with its own tone, and A's number has a ringtone
    awaitTask(b->setAudioRoutes(
        {{QStringLiteral("b"), AudioRoute{.ringer = speaker->id(), .ringtone = lineTone}}}));
    awaitTask(b->setContactRingtones(
        {{ringtoneKey(userA), QStringLiteral("builtin:oldphone-mono.wav")}}));
    // WHEN A calls
    const SipCall first = awaitTask(a->call(userB, QStringLiteral("a")));
    const auto in = waitForCall(*seenB, CallDirection::incoming);
    ASSERT_TRUE(in);
    // THEN the contact's ringtone rings on the line's ringer
    EXPECT_EQ(coreText("linphone_core_get_ring"),
              QStringLiteral("/usr/share/sounds/linphone/rings/oldphone-mono.wav"));
    EXPECT_EQ(coreText("linphone_core_get_ringer_device"), speaker->id());
    // AND a microphone muted while ringing stays muted once answered
    awaitTask(b->setSpeakerMuted(in->id(), true));
    awaitTask(b->setMute(in->id(), true));
    awaitTask(b->answer(in->id()));
    ASSERT_TRUE(waitForState(*seenB, in->id(), CallState::connected));
    EXPECT_TRUE(seenB->lastOf(in->id())->muted());
    awaitTask(a->hangup(first.id()));
    ASSERT_TRUE(waitForState(*seenB, in->id(), CallState::ended));

    // WHEN the contact has no ringtone THEN the line's tone rings
    awaitTask(b->setContactRingtones({}));
    const SipCall second = awaitTask(a->call(userB, QStringLiteral("a")));
    ASSERT_TRUE(vtest::waitUntil([&] { return b->activeCalls().size() == 1; }, 5000));
    EXPECT_EQ(coreText("linphone_core_get_ring"), lineTone);
    awaitTask(a->hangup(second.id()));
}

TEST_F(Audio, LineThatAnswersAtOnce_NeverRings_AndTheNextCallOfAnotherLineRings)
{
    const auto speaker = deviceNamed(awaitTask(b->audioDevices()), QStringLiteral("Parlante_Dos"));
    ASSERT_TRUE(speaker);
    // GIVEN B's line "b" answering by itself and a line "b2" that does not, both ringing on the
    // second speaker, which nothing else plays on; the sound server's changes of that speaker
    // (a stream starting or stopping on it) are watched
    const QString userB2 = userB + QStringLiteral("x");
    registerLine(*b, QStringLiteral("b2"), userB2);
    const AudioRoute ringer{.ringer = speaker->id()};
    awaitTask(b->setAudioRoutes({{QStringLiteral("b"), ringer}, {QStringLiteral("b2"), ringer}}));
    awaitTask(b->setAutoAnswerLines({{QStringLiteral("b")}}));
    const QString ringerSink = pulse->sinkIndex(QStringLiteral("spk2"));
    ASSERT_FALSE(ringerSink.isEmpty());
    const QString events = dir.path() + QStringLiteral("/sound-events.txt");
    vtest::TestProcess watch;
    // Line by line: pactl writes to a file in blocks otherwise.
    ASSERT_TRUE(
        watch.start(QStringLiteral("stdbuf"),
                    {QStringLiteral("-oL"), QStringLiteral("pactl"), QStringLiteral("subscribe")},
                    events, {QStringLiteral("PULSE_SERVER=") + pulse->serverAddress()}));
    const auto speakerChanges = [&] {
        return int(vtest::fileText(events).count(
            QStringLiteral("Event 'change' on sink #%1\n").arg(ringerSink)));
    };
    // The watch is on once a change of the speaker it must see (its volume, changed until
    // one is seen: the watch subscribes a moment after it starts) has come.
    int volume = 90;
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            pulse->pactl({QStringLiteral("set-sink-volume"), QStringLiteral("spk2"),
                          QStringLiteral("%1%").arg(volume++)});
            return speakerChanges() > 0;
        },
        5000, 50))
        << ringerSink.toStdString() << ": " << vtest::fileText(events).toStdString();
    // Every change the volume brought seen.
    vtest::runFor(300);
    const int before = speakerChanges();

    // WHEN A calls line "b"
    const SipCall first = awaitTask(a->call(userB, QStringLiteral("a")));
    // THEN B answers it without its ring ever playing on the ringer
    ASSERT_TRUE(waitForState(*seenA, first.id(), CallState::connected));
    vtest::runFor(500); // a ring started late would show meanwhile
    EXPECT_EQ(speakerChanges(), before);

    // WHEN B hangs up without its end tone and A then calls line "b2"
    const auto in = waitForCall(*seenB, CallDirection::incoming);
    ASSERT_TRUE(in);
    awaitTask(b->hangup(in->id(), true));
    ASSERT_TRUE(vtest::waitUntil([&] { return b->activeCalls().isEmpty(); }, 5000));
    vtest::runFor(300); // a tone of the hang-up would show meanwhile
    ASSERT_EQ(speakerChanges(), before);
    const SipCall second = awaitTask(a->call(userB2, QStringLiteral("a")));
    // THEN that call rings on the ringer
    ASSERT_TRUE(waitForState(*seenA, second.id(), CallState::remoteRinging));
    EXPECT_TRUE(vtest::waitUntil([&] { return speakerChanges() > before; }, 5000))
        << vtest::fileText(events).toStdString();
    awaitTask(a->hangup(second.id()));
    watch.stop();
}

TEST(StuckTestGuardDeathTest, AStuckTest_EndsTheRunWithAFailureNamingIt)
{
    // A thread that never comes back stands for a core thread stuck inside the sound library.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StuckTestGuard guard(std::chrono::seconds(1));
            std::promise<void>().get_future().wait();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE),
        "StuckTestGuardDeathTest.AStuckTest_EndsTheRunWithAFailureNamingIt did not finish "
        "within 1 s");
    // AND a test that finishes in time goes on
    {
        StuckTestGuard guard(std::chrono::seconds(1));
    }
}
