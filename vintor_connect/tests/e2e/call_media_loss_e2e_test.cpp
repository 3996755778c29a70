// A call the SIP engine drops because no audio comes, end to end: the application's core and
// its shell over the real engine, a line registered at Kamailio, and a sipp answerer that sends
// no RTP once it has answered. The reason reaches the call's end, the shell's toast, the
// diagnostic log and the history entry.
#include "accounts_test_support.h"
#include "app/app.h"
#include "app/app_identity.h"
#include "app/composition.h"
#include "data/morvane_data.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/diagnostics/data/diagnostic_log.h"
#include "features/history/history.h"
#include "features/shell/presentation/shell_controller.h"
#include "in_process_app.h"
#include "linphone_sip_engine.h"
#include "memory_vault.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"

#include <vengine/engine.h>
#include <vplugins/sqlite_plugin.h>
#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/pulse_audio_server.h>
#include <vtest/sipp_peer.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <dlfcn.h>

using namespace vintor;
using namespace accounts_test;
using vintor_e2e::diagnosticLines;
using vintor_e2e::restartStores;
using vintor_e2e::testCentral;
using vtest::KamailioRegistrar;
using vtest::PulseAudioServer;
using vtest::SippPeer;
using vtest::testPassword;
using vtest::uasScenario;

namespace {

const QString reason = QStringLiteral("Cortada tras 2 s sin audio del otro lado");

} // namespace

TEST(CallMediaLoss, AnsweredCallWithoutAudio_EndsFailedWithTheReasonInToastLogAndHistory)
{
    installAppIdentity();
    // GIVEN a registrar, a sound server, and an answerer that sends no audio
    QTemporaryDir peers;
    ASSERT_TRUE(peers.isValid());
    KamailioRegistrar registrar(peers.path());
    ASSERT_TRUE(registrar.start()) << registrar.log().toStdString();
    QDir(peers.path()).mkpath(QStringLiteral("pulse"));
    PulseAudioServer pulse(peers.path() + QStringLiteral("/pulse"));
    ASSERT_TRUE(pulse.start());
    qputenv("PULSE_SERVER", pulse.serverAddress().toUtf8());
    SippPeer answerer(peers.path(), QStringLiteral("silent"));
    ASSERT_TRUE(answerer.start(uasScenario(200), 1, 90));

    // AND the application with one line of a central, started with its shell
    vengine::Engine uiEngine;
    vplugins::registerSqlitePlugin(
        uiEngine.plugins()->registrarForPlugin(QStringLiteral("SqlitePlugin")));
    installShippedConfig();
    restartStores();
    App app;
    StateScope &scope = app.scope();
    // Passwords in memory: this test is about calls, not the keychain.
    auto vault = accounts_test::memoryVault();
    accountRepositoryProvider.overrideWith(scope, std::make_unique<AccountRepository>(vault));
    {
        const Central central = testCentral(registrar.port());
        await(centralsProvider.read(scope)->loaded());
        await(centralsProvider.read(scope)->save(central));
        SipAccount::Fields a;
        a.id = QStringLiteral("linea-alba");
        a.username = QStringLiteral("alba");
        const SipAccountModel line(central.applyTo(SipAccount(a)), true, central.id());
        ASSERT_TRUE(await(accountRepositoryProvider.read(scope)->save(
                              line, testPassword(QStringLiteral("alba"))))
                        .isSuccess());
    }
    app.start();
    ShellController *shell = shellControllerProvider.read(scope);
    shell->start();
    SipController *controller = sipControllerProvider.read(scope);
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return controller->state().isRegistered(QStringLiteral("linea-alba")); }, 20000))
        << diagnosticLines().join(QStringLiteral("\n")).toStdString();
    // AND an engine that gives up on a call after 2 s without audio (30 s unless changed)
    auto *engine = dynamic_cast<LinphoneSipEngine *>(sipEngineProvider.read(scope));
    ASSERT_NE(engine, nullptr);
    engine->runOnCoreThread([](void *core) {
        using SetTimeout = void (*)(void *, int);
        const auto setTimeout =
            reinterpret_cast<SetTimeout>(::dlsym(RTLD_DEFAULT, "linphone_core_set_nortp_timeout"));
        setTimeout(core, 2);
    });
    QSignalSpy toasts(shell, &ShellController::toastRequested);

    // WHEN the operator calls the answerer, which answers and stays silent
    const Result<SipCall> placed = await(
        controller->call(answerer.uri(QStringLiteral("silent")), QStringLiteral("linea-alba")),
        20000);
    ASSERT_TRUE(placed.isSuccess()) << placed.toString().toStdString();
    const QString callId = placed.value().id();
    CallHistoryNotifier *history = callHistoryProvider.read(scope);
    const auto entry = [&]() -> std::optional<CallLogEntry> {
        for (const CallLogEntry &e : history->state())
            if (e.callId() == callId)
                return e;
        return std::nullopt;
    };
    ASSERT_TRUE(vtest::waitUntil([&] { return entry().has_value(); }, 20000))
        << diagnosticLines().join(QStringLiteral("\n")).toStdString();

    // THEN the call ended as failed with the reason, and the far end got the BYE
    ASSERT_TRUE(controller->state().lastEnded());
    EXPECT_EQ(controller->state().lastEnded()->state(), CallState::failed);
    EXPECT_EQ(controller->state().lastEnded()->endReason().value_or(QString()).toStdString(),
              reason.toStdString());
    int exitCode = -1;
    EXPECT_TRUE(answerer.waitForExit(10000, &exitCode)) << answerer.log().toStdString();
    EXPECT_EQ(exitCode, 0) << answerer.log().toStdString();
    // AND the shell showed it as an error toast, once
    ASSERT_TRUE(vtest::waitUntil([&] { return toasts.size() >= 1; }, 3000));
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.front().at(0).toString().toStdString(), "silent: " + reason.toStdString());
    EXPECT_EQ(toasts.front().at(1).toInt(), 3);
    // AND the diagnostic log and the history entry hold it: an answered call with that reason
    EXPECT_TRUE(diagnosticLines().contains(
        QStringLiteral("[SIP] Llamada %1 outgoing por alba@127.0.0.1 a silent: failed (%2)")
            .arg(callId, reason)))
        << diagnosticLines().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(entry()->outcome(), CallOutcome::answered);
    EXPECT_EQ(entry()->fields().endReason.value_or(QString()).toStdString(), reason.toStdString());

    await(app.exit(), 10000);
    qunsetenv("PULSE_SERVER");
}
