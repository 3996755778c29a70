#include "accounts_test_support.h"
#include "app/app_identity.h"
#include "app/composition.h"
#include "data/morvane_data.h"
#include "features/account/account.h"
#include "features/account/data/secret_store.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/diagnostics/data/diagnostic_log.h"
#include "in_process_app.h"
#include "linphone_sip_engine.h"
#include "platform/app_paths.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"

#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <vengine/engine.h>
#include <vplugins/keychain_plugin.h>
#include <vplugins/sqlite_plugin.h>
#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/sipp_peer.h>

using namespace vintor;

using namespace accounts_test;
using vintor_e2e::diagnosticLines;
using vintor_e2e::restartStores;
using vintor_e2e::testCentral;
using vtest::KamailioRegistrar;
using vtest::SippPeer;
using vtest::testPassword;

namespace {

const QStringList users = {QStringLiteral("alba"), QStringLiteral("bruno"),
                           QStringLiteral("carla")};

QString lineId(const QString &user)
{
    return QStringLiteral("linea-") + user;
}

/// The files under `folder` that contain `secret`, and how many files there are.
QStringList filesContaining(const QString &folder, const QByteArray &secret, int *fileCount)
{
    QStringList hits;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++*fileCount;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            hits << path;
    }
    return hits;
}

} // namespace

TEST(CoreEndToEnd, StoredLinesWithKeychainPasswords_StartRegistersCallsAndLogsNoPassword)
{
    // GIVEN the application named as its entry names it
    installAppIdentity();
    // AND a registrar with digest authentication and a sipp answerer on 127.0.0.1
    QTemporaryDir peers;
    ASSERT_TRUE(peers.isValid());
    KamailioRegistrar registrar(peers.path());
    ASSERT_TRUE(registrar.start()) << registrar.log().toStdString();
    SippPeer answerer(peers.path(), QStringLiteral("answer"));
    ASSERT_TRUE(answerer.start(vtest::ringThenAnswerScenario(), 1, 90));

    // AND the program's host side: the UI engine with the SQLite and keychain plug-ins, and
    // the shipped configuration
    vengine::Engine uiEngine;
    vplugins::registerSqlitePlugin(
        uiEngine.plugins()->registrarForPlugin(QStringLiteral("SqlitePlugin")));
    vplugins::registerKeychainStoragePlugin(
        uiEngine.plugins()->registrarForPlugin(QStringLiteral("KeychainStoragePlugin")));
    installShippedConfig();
    restartStores();

    // AND three lines of one central stored in SQLite, their passwords in the keychain vault
    {
        StateScope setup;
        const Central central = testCentral(registrar.port());
        await(centralsProvider.read(setup)->loaded());
        await(centralsProvider.read(setup)->save(central));
        AccountRepository *repository = accountRepositoryProvider.read(setup);
        for (const QString &user : users) {
            SipAccount::Fields a;
            a.id = lineId(user);
            a.label = QStringLiteral("Línea ") + user;
            a.username = user;
            const SipAccountModel line(central.applyTo(SipAccount(a)), true, central.id());
            const Result<void> saved = await(repository->save(line, testPassword(user)));
            ASSERT_TRUE(saved.isSuccess()) << saved.toString().toStdString();
        }
        EXPECT_FALSE(await(repository->plainStorage()));
        setup.dispose();
    }
    const QString settingsDb = appDataDir() + QStringLiteral("/databases/vintor_settings.db");
    const auto rows = queryFile(settingsDb, QStringLiteral("SELECT id, data FROM sip_accounts"));
    ASSERT_EQ(rows.size(), 3u);
    for (const auto &row : rows)
        EXPECT_FALSE(row[1].contains(QStringLiteral("pw-"))) << row[1].toStdString();
    EXPECT_FALSE(QFile::exists(appDataDir() + QStringLiteral("/passwords.json")));

    // WHEN the core starts as the program does: a fresh session log, fresh stores, and the
    // accounts' bootstrap through the call controller
    restartStores();
    clearSessionLogs();
    StateScope scope;
    // (the engine's log gets the SIP messages too, so that a password in them would show)
    if (auto *linphone = dynamic_cast<LinphoneSipEngine *>(sipEngineProvider.read(scope)))
        linphone->setSipMessageLog(true);
    AccountsNotifier *accounts = accountsProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    await(accounts->bootstrap(), 60000);

    // THEN all three lines are loaded and registered
    ASSERT_EQ(accounts->state().size(), 3);
    for (const QString &user : users) {
        EXPECT_TRUE(
            vtest::waitUntil([&] { return controller->state().isRegistered(lineId(user)); }, 15000))
            << user.toStdString() << ": "
            << controller->state().registrationOf(lineId(user)).toString().toStdString() << "\n"
            << diagnosticLines().join(QStringLiteral("\n")).toStdString();
    }
    const std::optional<SipAccount> callAccount = callAccountProvider.read(scope)->state();
    ASSERT_TRUE(callAccount);

    // WHEN a call is placed from the second line to the answerer and hung up once connected
    const QString target = answerer.uri(QStringLiteral("answer"));
    const Result<SipCall> placed =
        await(controller->call(target, lineId(QStringLiteral("bruno"))), 20000);
    ASSERT_TRUE(placed.isSuccess()) << placed.toString().toStdString();
    const QString callId = placed.value().id();
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            const SipCall *call = controller->state().calls().find(callId);
            return call && call->state() == CallState::connected;
        },
        15000))
        << diagnosticLines().join(QStringLiteral("\n")).toStdString();
    const Result<void> hungUp = await(controller->hangup(callId), 20000);
    ASSERT_TRUE(hungUp.isSuccess()) << hungUp.toString().toStdString();
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            return controller->state().lastEnded() &&
                   controller->state().lastEnded()->id() == callId;
        },
        15000));
    int sippExit = -1;
    EXPECT_TRUE(answerer.waitForExit(10000, &sippExit));
    EXPECT_EQ(sippExit, 0) << answerer.log().toStdString();
    await(sipEngineProvider.read(scope)->dispose(), 20000);

    // THEN the diagnostic log holds the registrations and the call's states
    const QStringList log = diagnosticLines();
    const auto logged = [&log](const QString &line) { return log.contains(line); };
    for (const QString &user : users) {
        const QString name = user + QStringLiteral("@127.0.0.1");
        EXPECT_TRUE(logged(QStringLiteral("[SIP] Registrando %1 (udp, puerto %2)")
                               .arg(name)
                               .arg(registrar.port())))
            << name.toStdString();
        EXPECT_TRUE(logged(QStringLiteral("[SIP] Registro %1: registering").arg(name)));
        EXPECT_TRUE(logged(QStringLiteral("[SIP] Registro %1: registered").arg(name)));
    }
    const QString callLine =
        QStringLiteral("[SIP] Llamada %1 outgoing por bruno@127.0.0.1 a answer: ").arg(callId);
    EXPECT_TRUE(logged(callLine + QStringLiteral("calling")))
        << log.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(logged(callLine + QStringLiteral("connected")))
        << log.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(logged(callLine + QStringLiteral("ended (Colgada)")))
        << log.join(QStringLiteral("\n")).toStdString();
    EXPECT_FALSE(log.join(QStringLiteral("\n")).contains(QStringLiteral("[Error]")))
        << log.join(QStringLiteral("\n")).toStdString();

    // AND no password appears in the diagnostic log, nor in any file of the engine's log folder
    // or of its data folder
    int logFiles = 0;
    for (const QString &user : users) {
        const QByteArray secret = testPassword(user).toUtf8();
        EXPECT_FALSE(log.join(QStringLiteral("\n")).contains(QString::fromUtf8(secret)));
        int count = 0;
        EXPECT_EQ(filesContaining(sessionLogDir(), secret, &count), QStringList())
            << user.toStdString();
        logFiles = count;
        int dataFiles = 0;
        const QStringList inData =
            filesContaining(appDataDir() + QStringLiteral("/linphone"), secret, &dataFiles);
        EXPECT_EQ(inData, QStringList())
            << user.toStdString() << " in the engine's data folder (" << dataFiles << " files)";
    }
    EXPECT_GT(logFiles, 0) << "the engine wrote no log into " << sessionLogDir().toStdString();
    QFile engineLog(sessionLogDir() + QStringLiteral("/linphone.log"));
    ASSERT_TRUE(engineLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(engineLog.readAll().contains("REGISTER sip:127.0.0.1"));
    scope.dispose();
    restartStores();
}

TEST(CoreEndToEnd, HostileStoredData_StartSurvivesRegistersTheGoodLineRefusesTheRest)
{
    // (a data folder of its own: the other test's lines stay out of this one)
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    const auto restoreDataHome = qScopeGuard([&] { qputenv("XDG_DATA_HOME", savedDataHome); });
    // GIVEN a registrar with digest authentication on 127.0.0.1
    installAppIdentity();
    QTemporaryDir peers;
    ASSERT_TRUE(peers.isValid());
    KamailioRegistrar registrar(peers.path());
    ASSERT_TRUE(registrar.start()) << registrar.log().toStdString();
    vengine::Engine uiEngine;
    vplugins::registerSqlitePlugin(
        uiEngine.plugins()->registrarForPlugin(QStringLiteral("SqlitePlugin")));
    vplugins::registerKeychainStoragePlugin(
        uiEngine.plugins()->registrarForPlugin(QStringLiteral("KeychainStoragePlugin")));
    installShippedConfig();
    restartStores();

    // AND three automatic lines of one central with their passwords in the keychain: a good
    // one, one whose user name is 1024 characters long (the SIP stack crashed on the
    // registrar's challenge, at every start), and one whose stored password holds a NUL
    const QString longUser(1024, QLatin1Char('7'));
    const QString nulPassword =
        testPassword(QStringLiteral("bruno")) + QChar(u'\0') + QStringLiteral("x");
    {
        StateScope setup;
        Central::Fields f;
        f.id = QStringLiteral("pbx-e2e");
        f.domain = QStringLiteral("127.0.0.1");
        f.port = registrar.port();
        const Central central(f);
        await(centralsProvider.read(setup)->loaded());
        await(centralsProvider.read(setup)->save(central));
        AccountRepository *repository = accountRepositoryProvider.read(setup);
        const std::pair<QString, QString> lines[] = {
            {QStringLiteral("alba"), QStringLiteral("alba")},
            {QStringLiteral("largo"), longUser},
            {QStringLiteral("nulo"), QStringLiteral("bruno")}};
        for (const auto &[name, user] : lines) {
            SipAccount::Fields a;
            a.id = lineId(name);
            a.username = user;
            const SipAccountModel line(central.applyTo(SipAccount(a)), true, central.id());
            const QString password =
                name == QStringLiteral("nulo") ? QStringLiteral("placeholder") : testPassword(user);
            ASSERT_TRUE(await(repository->save(line, password)).isSuccess());
        }
        setup.dispose();
    }
    // (the editors and the vault refuse such a password: it is put into the keychain item
    // as another program could have written it)
    const std::shared_ptr<SecretStore> keychain = SecretStore::platform();
    MorvaneJson vault =
        MorvaneJson::parse(await(keychain->read(QStringLiteral("sip_passwords")))->toStdString());
    vault[lineId(QStringLiteral("nulo")).toStdString()] = nulPassword.toStdString();
    await(keychain->write(QStringLiteral("sip_passwords"), QString::fromStdString(vault.dump())));
    // AND a settings row and a line row nested 100 000 levels deep
    const QString settingsDb = appDataDir() + QStringLiteral("/databases/vintor_settings.db");
    const QString lists = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    storage_test::execFile(
        settingsDb,
        QStringLiteral("INSERT INTO morvane_settings VALUES ('vintor_line_modes', '%1', "
                       "'2026-01-01T00:00:00.000');"
                       "INSERT INTO sip_accounts VALUES ('deep', '{\"id\":\"deep\","
                       "\"account\":{\"domain\":\"127.0.0.1\",\"username\":\"9\","
                       "\"x\":%1}}', '2026-01-01T00:00:00.000');")
            .arg(lists));
    const QString settingsRows = QStringLiteral("SELECT * FROM morvane_settings ORDER BY key");
    const QString lineRows = QStringLiteral("SELECT * FROM sip_accounts ORDER BY id");
    const auto settingsBefore = queryFile(settingsDb, settingsRows);
    const auto linesBefore = queryFile(settingsDb, lineRows);

    // WHEN the core starts as the program does
    restartStores();
    clearSessionLogs();
    StateScope scope;
    AccountsNotifier *accounts = accountsProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    await(accounts->bootstrap(), 60000);

    // THEN it survives: the three lines are listed (the deep row is not), the good one registers
    ASSERT_EQ(ids(accounts->state()),
              (QStringList{lineId(QStringLiteral("alba")), lineId(QStringLiteral("largo")),
                           lineId(QStringLiteral("nulo"))}));
    EXPECT_TRUE(vtest::waitUntil(
        [&] { return controller->state().isRegistered(lineId(QStringLiteral("alba"))); }, 15000))
        << diagnosticLines().join(QStringLiteral("\n")).toStdString();
    // AND the other two are refused with clear messages, before anything reaches the registrar
    const QStringList log = diagnosticLines();
    EXPECT_TRUE(log.contains(
        QStringLiteral("[Error] SipException: Usuario SIP inválido: como máximo 256 caracteres")))
        << log.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[Error] SipException: Contraseña inválida: no puede llevar el carácter nulo")))
        << log.join(QStringLiteral("\n")).toStdString();
    EXPECT_FALSE(controller->state().isRegistered(lineId(QStringLiteral("largo"))));
    EXPECT_FALSE(controller->state().isRegistered(lineId(QStringLiteral("nulo"))));
    EXPECT_FALSE(registrar.log().contains(longUser.left(300)));
    EXPECT_FALSE(registrar.log().contains(QStringLiteral("bruno")));
    await(sipEngineProvider.read(scope)->dispose(), 20000);
    // AND nothing stored changed
    EXPECT_EQ(queryFile(settingsDb, settingsRows), settingsBefore);
    EXPECT_EQ(queryFile(settingsDb, lineRows), linesBefore);
    EXPECT_EQ(
        MorvaneJson::parse(await(keychain->read(QStringLiteral("sip_passwords")))->toStdString()),
        vault);
    scope.dispose();
    restartStores();
}
