#include "accounts_test_support.h"
#include "app/app_identity.h"
#include "app_paths.h"
#include "data/morvane_data.h"
#include "features/account/account.h"
#include "features/audio/data/audio_files.h"
#include "features/audio/domain/wav.h"
#include "features/autoanswer/autoanswer.h"
#include "features/autoanswer/service/auto_answer_service.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/diagnostics/domain/diagnostic_log.h"
#include "features/history/history.h"
#include "features/lines/lines.h"
#include "sip_test_peers.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <vengine/engine.h>
#include <vplugins/keychain_plugin.h>
#include <vplugins/sqlite_plugin.h>

using namespace vintor;
using namespace accounts_test;

namespace {

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

QString diagnostics()
{
    QStringList lines;
    for (const DiagnosticEntry &entry : DiagnosticLog::instance()->entries())
        lines << QStringLiteral("[%1] %2").arg(entry.tag(), entry.message());
    return lines.join('\n');
}

void restartStores()
{
    await(SqliteStorageDriver::shared().resetForTesting());
    MorvaneStorage::resetForTesting();
    MorvaneData::resetForTesting();
}

bool sox(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("sox"), args);
    return process.waitForFinished(20000) && process.exitCode() == 0;
}

/// A caller through the registrar: INVITE with PCMU, ACK, then (optionally) its own audio as
/// RTP, until the other side hangs up.
QString callerScenario(const QString &audio)
{
    QString media;
    if (!audio.isEmpty())
        media = QStringLiteral("  <nop><action><exec rtp_stream=\"%1,-1,0\"/></action></nop>\n")
                    .arg(audio);
    return QStringLiteral(R"xml(<?xml version="1.0"?>
<scenario name="caller">
  <send retrans="500"><![CDATA[
INVITE sip:[service]@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/UDP [local_ip]:[local_port];branch=[branch]
From: "Llamante" <sip:caller@[local_ip]:[local_port]>;tag=[pid]SIPpTag00[call_number]
To: <sip:[service]@[remote_ip]:[remote_port]>
Call-ID: [call_id]
CSeq: 1 INVITE
Contact: <sip:caller@[local_ip]:[local_port]>
Max-Forwards: 70
Content-Type: application/sdp
Content-Length: [len]

v=0
o=caller 1 1 IN IP4 [local_ip]
s=-
c=IN IP4 [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 0
a=rtpmap:0 PCMU/8000
]]></send>
  <recv response="100" optional="true"/>
  <recv response="180" optional="true"/>
  <recv response="183" optional="true"/>
  <recv response="200" rrs="true"/>
  <send><![CDATA[
ACK [next_url] SIP/2.0
Via: SIP/2.0/UDP [local_ip]:[local_port];branch=[branch]
From: "Llamante" <sip:caller@[local_ip]:[local_port]>;tag=[pid]SIPpTag00[call_number]
[last_To:]
[routes]
Call-ID: [call_id]
CSeq: 1 ACK
Contact: <sip:caller@[local_ip]:[local_port]>
Max-Forwards: 70
Content-Length: 0

]]></send>
)xml") + media + QStringLiteral(R"xml(  <recv request="BYE"/>
  <send><![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

]]></send>
</scenario>
)xml");
}

/// A sipp caller process calling `user` at the registrar.
struct Caller
{
    TestProcess process;
    QString log;
    bool start(const QString &folder, const QString &name, const QString &scenario,
               const QString &user, quint16 registrarPort)
    {
        const QString path = writeScenario(folder, name + ".xml", scenario);
        log = folder + "/" + name + ".log";
        return process.start(
            "timeout", {"60", "sipp", "127.0.0.1:" + QString::number(registrarPort), "-sf", path,
                        "-s", user, "-i", "127.0.0.1", "-p", QString::number(freeUdpPort()),
                        "-mp", QString::number(freeUdpPort()), "-m", "1", "-nostdin", "-trace_msg",
                        "-message_file", folder + "/" + name + ".msg"},
            log);
    }
};

} // namespace

TEST(AnsweringMachineEndToEnd, SippCallerIsAnsweredGreetedRecordedAndCutAtTheLimit)
{
    installAppIdentity();
    QTemporaryDir peers;
    ASSERT_TRUE(peers.isValid());
    KamailioRegistrar registrar(peers.path());
    ASSERT_TRUE(registrar.start()) << registrar.log().toStdString();
    // Real sound devices (null sinks), without which the engine sends and records no audio.
    QDir(peers.path()).mkpath("pulse");
    PulseAudioServer pulse(peers.path() + "/pulse");
    ASSERT_TRUE(pulse.start());
    qputenv("PULSE_SERVER", pulse.serverAddress().toUtf8());

    vengine::Engine uiEngine;
    vplugins::registerSqlitePlugin(uiEngine.plugins()->registrarForPlugin("SqlitePlugin"));
    vplugins::registerKeychainStoragePlugin(
        uiEngine.plugins()->registrarForPlugin("KeychainStoragePlugin"));
    installShippedConfig();
    restartStores();

    // The greeting: one second of tone; the caller's audio: a lower tone in PCMU.
    const QString greetingPath = newGreetingPath();
    QDir().mkpath(QFileInfo(greetingPath).absolutePath());
    ASSERT_TRUE(sox({"-n", "-r", "8000", "-c", "1", "-b", "16", greetingPath, "synth", "1", "sine",
                     "880", "vol", "0.5"}));
    const QString callerAudio = peers.path() + "/caller.wav";
    ASSERT_TRUE(sox({"-n", "-r", "8000", "-c", "1", "-e", "u-law", callerAudio, "synth", "10",
                     "sine", "440", "vol", "0.7"}));

    StateScope scope;
    {
        Central::Fields f;
        f.id = "pbx-e2e";
        f.name = "Kamailio de prueba";
        f.domain = "127.0.0.1";
        f.port = registrar.port();
        const Central central(f);
        await(centralsProvider.read(scope)->loaded());
        await(centralsProvider.read(scope)->save(central));
        AccountRepository *repository = accountRepositoryProvider.read(scope);
        for (const QString user : {"alba", "bruno"}) {
            SipAccount::Fields a;
            a.id = "linea-" + user;
            a.label = "Línea " + user;
            a.username = user;
            const SipAccountModel line(central.applyTo(SipAccount(a)), true, central.id());
            ASSERT_TRUE(await(repository->save(line, testPassword(user))).isSuccess());
        }
    }
    // alba: answering machine at once, recording at most 3 s; bruno: answer and hang up (its
    // line mode runs, the call itself is not placed here yet).
    await(greetingsProvider.read(scope)->save(Greeting{"gr-1", "Hola", greetingPath, {}}));
    AutoAnswerConfig config;
    config.enabled = true;
    config.delaySeconds = 0;
    config.after = AfterMessage::record;
    config.maxRecordSeconds = 3;
    await(autoAnswerProvider.read(scope)->save("linea-alba", config));
    await(lineModesProvider.read(scope)->set("linea-bruno", LineMode::autoHangup));

    // The services in the app's order, then the lines' bootstrap.
    CallHistoryNotifier *history = callHistoryProvider.read(scope);
    AutoAnswerStatus *status = autoAnswerStatusProvider.read(scope);
    autoAnswerServiceProvider.read(scope);
    lineModesServiceProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    await(accountsProvider.read(scope)->bootstrap(), 60000);
    for (const QString line : {"linea-alba", "linea-bruno"})
        ASSERT_TRUE(spinUntil([&] { return controller->state().isRegistered(line); }, 15000))
            << diagnostics().toStdString();
    QStringList statuses;
    QObject::connect(status, &AutoAnswerStatus::stateChanged, [&] {
        for (const QString &text : status->state())
            if (!statuses.contains(text))
                statuses << text;
    });

    // WHEN a caller rings alba and talks
    Caller caller;
    ASSERT_TRUE(caller.start(peers.path(), "caller", callerScenario(callerAudio), "alba",
                             registrar.port()));
    // THEN the machine answers, plays the greeting, records, and hangs up at the limit
    ASSERT_TRUE(spinUntil([&] { return !voiceMessagesProvider.read(scope)->state().isEmpty(); },
                          30000))
        << diagnostics().toStdString() << "\n" << fileText(caller.log).toStdString();
    int exitCode = -1;
    EXPECT_TRUE(caller.process.waitForExit(10000, &exitCode));
    EXPECT_EQ(exitCode, 0) << fileText(caller.log).toStdString();
    const VoiceMessage message = voiceMessagesProvider.read(scope)->state().front();
    EXPECT_EQ(message.accountId, "linea-alba");
    EXPECT_EQ(message.remoteUser, "caller");
    EXPECT_EQ(message.path, voiceMessagePathFor(message.id));
    EXPECT_GE(message.duration, std::chrono::milliseconds(2500));
    EXPECT_LT(message.duration, std::chrono::milliseconds(6000));
    EXPECT_TRUE(statuses.contains(AutoAnswerService::playingText));
    EXPECT_TRUE(statuses.contains(AutoAnswerService::recordingText));
    // The recording is a WAV file in the messages' folder.
    const auto recorded = readAudioFile(message.path);
    ASSERT_TRUE(recorded) << message.path.toStdString();
    QString why;
    EXPECT_TRUE(wavDuration(recorded->bytes(), &why))
        << recorded->bytes().size() << " bytes: " << why.toStdString() << " "
        << recorded->bytes().first(64).toByteArray().toHex(' ').toStdString();
    EXPECT_GE(*wavDuration(recorded->bytes()), std::chrono::milliseconds(2500));
    EXPECT_TRUE(wavPeaks(recorded->bytes()));
    ASSERT_TRUE(spinUntil(
        [&] {
            return !history->state().isEmpty()
                   && history->state().front().callId() == message.id
                   && history->state().front().autoHandled() == AutoHandled::answeringMachine;
        },
        10000));

    await(sipEngineProvider.read(scope)->dispose(), 20000);
    scope.dispose();
    restartStores();
}
