#include "accounts_test_support.h"
#include "app/app_identity.h"
#include "app/composition.h"
#include "data/morvane_data.h"
#include "features/account/account.h"
#include "features/audio/data/audio_files.h"
#include "features/audio/domain/wav.h"
#include "features/autoanswer/autoanswer.h"
#include "features/autoanswer/data/auto_answer_service.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/diagnostics/data/diagnostic_log.h"
#include "features/history/history.h"
#include "features/lines/lines.h"
#include "in_process_app.h"
#include "platform/app_paths.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <vengine/engine.h>
#include <vplugins/keychain_plugin.h>
#include <vplugins/sqlite_plugin.h>
#include <vtest/await.h>
#include <vtest/caller_media.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/pulse_audio_server.h>
#include <vtest/sipp_peer.h>
#include <vtest/sound_samples.h>

using namespace vintor;
using namespace accounts_test;
using vintor_e2e::diagnosticText;
using vintor_e2e::restartStores;
using vintor_e2e::testCentral;
using vtest::CallerMedia;
using vtest::KamailioRegistrar;
using vtest::PulseAudioServer;
using vtest::SippPeer;
using vtest::testPassword;

namespace {

bool sox(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("sox"), args);
    return process.waitForFinished(20000) && process.exitCode() == 0;
}

/// What sox says reading the whole file (its warnings, such as a premature end).
QString soxReading(const QString &path)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("sox"), {path, QStringLiteral("-n")});
    process.waitForFinished(20000);
    return QString::fromLocal8Bit(process.readAll());
}

/// The size a WAV file's "data" chunk header gives, and the bytes that follow that header.
std::pair<qint64, qint64> dataSizes(QByteArrayView wav)
{
    qint64 at = 12;
    const auto le32 = [&](qint64 i) {
        return qint64(quint8(wav[i])) | qint64(quint8(wav[i + 1])) << 8 |
               qint64(quint8(wav[i + 2])) << 16 | qint64(quint8(wav[i + 3])) << 24;
    };
    while (at + 8 <= wav.size()) {
        const qint64 length = le32(at + 4);
        if (wav.sliced(at, 4) == QByteArrayView("data"))
            return {length, wav.size() - (at + 8)};
        at += 8 + length + (length & 1);
    }
    return {-1, -1};
}

/// Two lines at a local Kamailio, with real sound devices (null sinks), stored and registered
/// through the app's holders, with the app's services running: "alba" with its answering
/// machine answering at once and recording at most 3 s, "bruno" answering and hanging up.
class AnsweringMachineEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installAppIdentity();
        ASSERT_TRUE(peers.isValid());
        ASSERT_TRUE(registrar.start()) << registrar.log().toStdString();
        // Without sound devices the engine sends and records no audio.
        QDir(peers.path()).mkpath(QStringLiteral("pulse"));
        ASSERT_TRUE(pulse.start());
        qputenv("PULSE_SERVER", pulse.serverAddress().toUtf8());
        vplugins::registerSqlitePlugin(
            uiEngine.plugins()->registrarForPlugin(QStringLiteral("SqlitePlugin")));
        vplugins::registerKeychainStoragePlugin(
            uiEngine.plugins()->registrarForPlugin(QStringLiteral("KeychainStoragePlugin")));
        installShippedConfig();
        restartStores();

        // The greeting: one second of an 880 Hz tone.
        greetingPath = newGreetingPath();
        QDir().mkpath(QFileInfo(greetingPath).absolutePath());
        ASSERT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                         QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                         QStringLiteral("16"), greetingPath, QStringLiteral("synth"),
                         QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("880"),
                         QStringLiteral("vol"), QStringLiteral("0.5")}));

        const Central central = testCentral(registrar.port());
        await(centralsProvider.read(scope)->loaded());
        await(centralsProvider.read(scope)->save(central));
        AccountRepository *repository = accountRepositoryProvider.read(scope);
        for (const QString &user : {QStringLiteral("alba"), QStringLiteral("bruno")}) {
            SipAccount::Fields a;
            a.id = QStringLiteral("linea-") + user;
            a.label = QStringLiteral("Línea ") + user;
            a.username = user;
            const SipAccountModel line(central.applyTo(SipAccount(a)), true, central.id());
            ASSERT_TRUE(await(repository->save(line, testPassword(user))).isSuccess());
        }
        await(greetingsProvider.read(scope)->save(
            Greeting{QStringLiteral("gr-1"), QStringLiteral("Hola"), greetingPath, {}}));
        AutoAnswerConfig config;
        config.enabled = true;
        config.delaySeconds = 0;
        config.after = AfterMessage::record;
        config.maxRecordSeconds = 3;
        await(autoAnswerProvider.read(scope)->save(QStringLiteral("linea-alba"), config));
        await(lineModesProvider.read(scope)->set(QStringLiteral("linea-bruno"),
                                                 LineMode::autoHangup));

        // The services in the app's order, then the lines' bootstrap.
        history = callHistoryProvider.read(scope);
        status = autoAnswerStatusProvider.read(scope);
        autoAnswerServiceProvider.read(scope);
        lineModesServiceProvider.read(scope);
        SipController *controller = sipControllerProvider.read(scope);
        await(accountsProvider.read(scope)->bootstrap(), 60000);
        for (const QString &line : {QStringLiteral("linea-alba"), QStringLiteral("linea-bruno")})
            ASSERT_TRUE(
                vtest::waitUntil([&] { return controller->state().isRegistered(line); }, 15000))
                << diagnosticText().toStdString();
        QObject::connect(status, &AutoAnswerStatus::stateChanged, [this] {
            for (const QString &text : status->state())
                if (!statuses.contains(text))
                    statuses << text;
        });
    }

    void TearDown() override
    {
        await(sipEngineProvider.read(scope)->dispose(), 20000);
        scope.dispose();
        restartStores();
    }

    /// The newest history entry, once it is marked as `kind`.
    std::optional<CallLogEntry> markedEntry(AutoHandled kind, int timeoutMs)
    {
        const bool marked = vtest::waitUntil(
            [&] {
                return !history->state().isEmpty() &&
                       history->state().front().autoHandled() == kind;
            },
            timeoutMs);
        return marked ? std::optional(history->state().front()) : std::nullopt;
    }

    QTemporaryDir peers;
    KamailioRegistrar registrar{peers.path()};
    PulseAudioServer pulse{peers.path() + QStringLiteral("/pulse")};
    vengine::Engine uiEngine;
    StateScope scope;
    QString greetingPath;
    CallHistoryNotifier *history = nullptr;
    AutoAnswerStatus *status = nullptr;
    QStringList statuses;
};

} // namespace

TEST_F(AnsweringMachineEndToEnd, SippCaller_IsGreetedRecordedAndCutAtTheLimit)
{
    // WHEN a caller rings alba and speaks a steady 440 Hz tone
    CallerMedia media(440, 0.5);
    ASSERT_TRUE(media.start());
    SippPeer caller(peers.path(), QStringLiteral("caller"));
    ASSERT_TRUE(caller.start(
        vtest::callerScenario(QStringLiteral("alba"), registrar.port(), media.port()), 1, 60));
    // THEN the machine answers, plays the greeting, records, and hangs up at the limit
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return !voiceMessagesProvider.read(scope)->state().isEmpty(); }, 30000))
        << diagnosticText().toStdString() << "\n"
        << caller.log().toStdString();
    int exitCode = -1;
    EXPECT_TRUE(vtest::waitUntil([&] { return caller.exited(&exitCode); }, 10000));
    EXPECT_EQ(exitCode, 0) << caller.log().toStdString();
    const VoiceMessage message = voiceMessagesProvider.read(scope)->state().front();
    EXPECT_EQ(message.accountId, QStringLiteral("linea-alba"));
    EXPECT_EQ(message.remoteUser, QStringLiteral("caller"));
    EXPECT_EQ(message.path, voiceMessagePathFor(message.id));
    EXPECT_GE(message.duration, std::chrono::milliseconds(2500));
    EXPECT_LT(message.duration, std::chrono::milliseconds(6000));
    EXPECT_TRUE(statuses.contains(AutoAnswerService::playingText));
    EXPECT_TRUE(statuses.contains(AutoAnswerService::recordingText));

    // AND the caller heard the greeting: about one second of its 880 Hz tone
    EXPECT_NEAR(vtest::loudSeconds(media.received(), 8000), 1.0, 0.3);
    EXPECT_NEAR(vtest::toneFrequency(media.received(), 8000), 880, 40);

    // AND the recording is a WAV file in the messages' folder holding the caller's tone
    const auto recorded = readAudioFile(message.path);
    ASSERT_TRUE(recorded) << message.path.toStdString();
    QString why;
    EXPECT_TRUE(wavDuration(recorded->bytes(), &why)) << why.toStdString();
    EXPECT_GE(*wavDuration(recorded->bytes()), std::chrono::milliseconds(2500));
    EXPECT_TRUE(wavPeaks(recorded->bytes()));
    int rate = 0;
    const QList<float> samples = vtest::wavSamples(message.path, &rate);
    EXPECT_GT(vtest::loudSeconds(samples, rate), 2.0) << "RMS " << vtest::rmsOf(samples);
    EXPECT_NEAR(vtest::toneFrequency(samples, rate), 440, 30);
    // AND its header gives the sizes of what it holds, so that any player reads it to the end
    const auto [declared, held] = dataSizes(recorded->bytes());
    EXPECT_EQ(declared, held);
    EXPECT_FALSE(soxReading(message.path).contains(QLatin1String("Premature EOF")))
        << soxReading(message.path).toStdString();

    // AND the history entry is the machine's
    const auto entry = markedEntry(AutoHandled::answeringMachine, 10000);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->callId(), message.id);
    EXPECT_EQ(entry->accountId(), QStringLiteral("linea-alba"));
}

TEST_F(AnsweringMachineEndToEnd, AnswerAndHangUpLine_EndsTheSippCallAtOnceWithoutAnEndTone)
{
    // WHEN a caller rings bruno
    CallerMedia media(440, 0.5);
    ASSERT_TRUE(media.start());
    SippPeer caller(peers.path(), QStringLiteral("caller"));
    ASSERT_TRUE(caller.start(
        vtest::callerScenario(QStringLiteral("bruno"), registrar.port(), media.port()), 1, 60));
    // THEN the line answers and hangs up: the caller gets its BYE and ends well
    int exitCode = -1;
    EXPECT_TRUE(vtest::waitUntil([&] { return caller.exited(&exitCode); }, 15000))
        << diagnosticText().toStdString() << "\n"
        << caller.log().toStdString();
    EXPECT_EQ(exitCode, 0) << caller.log().toStdString();
    const auto entry = markedEntry(AutoHandled::autoHangup, 10000);
    ASSERT_TRUE(entry) << diagnosticText().toStdString();
    EXPECT_EQ(entry->accountId(), QStringLiteral("linea-bruno"));
    EXPECT_EQ(entry->outcome(), CallOutcome::answered);
    EXPECT_FALSE(voiceMessagesProvider.read(scope)->byId(entry->callId()));
    EXPECT_LT(entry->talkSeconds(), 3);
    // AND the end is silent: no tone plays once the call is gone
    bool played = false;
    vtest::waitUntil(
        [&] {
            played = played || !pulse.playbackStreams().isEmpty();
            return played;
        },
        1500);
    EXPECT_FALSE(played)
        << pulse.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).toStdString();
}

// GIVEN alba's greeting file spoilt on disk after it was chosen: a WAV without samples, a WAV
// cut inside its header, and bytes that are no sound at all WHEN a caller rings alba for each
// THEN the machine still records what the caller says and hangs up at the limit: a greeting
// that cannot be played is left out, the caller is not kept waiting in silence.
TEST_F(AnsweringMachineEndToEnd, SpoiltGreetingFile_TheCallerIsStillRecorded)
{
    QByteArray format;
    format.append("fmt ", 4);
    for (const int byte :
         {16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0})
        format.append(char(byte));
    const QByteArray noSamples =
        QByteArray("RIFF\x24\x00\x00\x00WAVE", 12) + format + QByteArray("data\x00\x00\x00\x00", 8);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } greetings[] = {
        {"a WAV without samples", noSamples},
        {"a WAV cut inside its header", noSamples.left(20)},
        {"bytes that are no sound", QByteArray("esto no es audio\n")},
    };
    int messages = 0;
    for (const auto &greeting : greetings) {
        SCOPED_TRACE(greeting.name);
        QFile file(greetingPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(greeting.bytes);
        file.close();

        CallerMedia media(440, 0.5);
        ASSERT_TRUE(media.start());
        SippPeer caller(peers.path(), QStringLiteral("caller"));
        ASSERT_TRUE(caller.start(
            vtest::callerScenario(QStringLiteral("alba"), registrar.port(), media.port()), 1, 60));
        ++messages;
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return voiceMessagesProvider.read(scope)->state().size() == messages; }, 20000))
            << diagnosticText().toStdString() << "\n"
            << caller.log().toStdString();
        int exitCode = -1;
        EXPECT_TRUE(vtest::waitUntil([&] { return caller.exited(&exitCode); }, 10000));
        EXPECT_EQ(exitCode, 0) << caller.log().toStdString();
        const VoiceMessage message = voiceMessagesProvider.read(scope)->state().front();
        EXPECT_GE(message.duration, std::chrono::milliseconds(2500));
        EXPECT_LT(message.duration, std::chrono::milliseconds(6000));
    }
}
