/*
 * Runs one whole call through the controller and the liblinphone engine against a local registrar
 * and a sipp process that answers. Results arrive asynchronously, so each step awaits its task and
 * then polls the controller's state before the next one starts. The engine is disposed before the
 * log is checked, because the closing unregistration is part of the expected story. The last
 * checks look for the account's password in what was logged.
 */
#include "engine_test_support.h"
#include "features/call/call.h"
#include "features/diagnostics/data/diagnostic_log.h"

#include <QDir>
#include <QDirIterator>

#include <vtest/await.h>

using namespace vintor;

namespace {

// The diagnostic log is one instance for the whole process, so entries are read from a position
// noted earlier; otherwise those of previous tests would be mixed in.
QStringList logSince(qsizetype start)
{
    QStringList lines;
    const auto entries = DiagnosticLog::instance()->entries();
    for (qsizetype i = start; i < entries.size(); ++i)
        lines << QStringLiteral("[%1] %2").arg(entries[i].tag(), entries[i].message());
    return lines;
}

// Joins the files of the subfolders too, in no particular order, which is enough for a search by
// content.
QString folderText(const QString &folder)
{
    QString text;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        text += fileText(it.next());
    return text;
}

} // namespace

TEST(SipControllerLinphone, RegisterDialHangup_LocalRegistrarAndSipp_StateAndLogFollow)
{
    // GIVEN a registrar, a sipp answerer and the controller over the liblinphone engine
    QTemporaryDir dir;
    KamailioRegistrar registrar(dir.path());
    ASSERT_TRUE(registrar.start()) << registrar.log().toStdString();
    SippPeer peer(dir.path(), QStringLiteral("answer"));
    ASSERT_TRUE(peer.start(ringThenAnswerScenario(200), 1, 40));
    const qsizetype logStart = DiagnosticLog::instance()->entries().size();
    LinphoneSipEngine engine(dir.path() + QStringLiteral("/data/linphone"),
                             dir.path() + QStringLiteral("/logs"));
    // Both callbacks are left empty: no call counts as automated and no line has mute defaults.
    // The controller keeps a plain pointer to the engine, which is declared first and so destroyed
    // after it.
    SipController controller(&engine, {}, {});
    const QString password = testPassword(QStringLiteral("alice"));

    // WHEN a line registers, dials the answerer and hangs up once connected
    const auto registered = awaitTask(controller.connect(
        testAccount(QStringLiteral("l1"), QStringLiteral("alice"), registrar.port()), password));
    ASSERT_TRUE(registered.isSuccess()) << registered.toString().toStdString();
    // A successful connect is not taken as proof of registration; the state is polled until it
    // says so.
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return controller.state().isRegistered(QStringLiteral("l1")); }, 5000));
    const auto placed =
        awaitTask(controller.call(peer.uri(QStringLiteral("answer")), QStringLiteral("l1")));
    ASSERT_TRUE(placed.isSuccess()) << placed.toString().toStdString();
    const QString id = placed.value().id();
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            const auto call = controller.state().calls().value(id);
            return call && call->state() == CallState::connected;
        },
        10000))
        << peer.log().toStdString();
    EXPECT_TRUE(controller.state().calls().value(id)->connectedAt());
    const auto hungUp = awaitTask(controller.hangup(id));
    ASSERT_TRUE(hungUp.isSuccess()) << hungUp.toString().toStdString();
    // A finished call leaves the active calls, so its end is recognised by its id in lastEnded.
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            return controller.state().lastEnded() && controller.state().lastEnded()->id() == id;
        },
        5000));
    int sippExit = -1;
    EXPECT_TRUE(peer.waitForExit(10000, &sippExit));
    // sipp exits with 0 only if its scenario ran to completion, so this confirms the call from the
    // far side.
    EXPECT_EQ(sippExit, 0) << peer.log().toStdString();
    awaitTask(engine.dispose());
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return !controller.state().registrations().contains(QStringLiteral("l1")); }, 5000));

    // THEN the state is empty again and the log tells the whole story, in order
    EXPECT_TRUE(controller.state().calls().isEmpty());
    EXPECT_EQ(controller.state().lastEnded()->state(), CallState::ended);
    const QString line = QStringLiteral("alice@127.0.0.1");
    const QString call =
        QStringLiteral("[SIP] Llamada %1 outgoing por %2 a answer: ").arg(id, line);
    const QStringList expected{
        QStringLiteral("[SIP] Registrando %1 (udp, puerto %2)").arg(line).arg(registrar.port()),
        QStringLiteral("[SIP] Registro %1: registering").arg(line),
        QStringLiteral("[SIP] Registro %1: registered").arg(line),
        call + QStringLiteral("calling"),
        call + QStringLiteral("connected"),
        call + QStringLiteral("ended (Colgada)"),
        QStringLiteral("[SIP] Registro %1: unregistered").arg(line),
    };
    const QStringList log = logSince(logStart);
    // Each search starts just after the previous match, which enforces the order but lets other
    // lines, such as a ringing state, stand in between. After a match at 4 the next search starts
    // at 5; a missing line leaves the start where it was.
    qsizetype from = 0;
    for (const QString &wanted : expected) {
        const qsizetype at = log.indexOf(wanted, from);
        EXPECT_GE(at, 0) << wanted.toStdString() << "\n"
                         << log.join(QLatin1Char('\n')).toStdString();
        if (at >= 0)
            from = at + 1;
    }
    EXPECT_TRUE(log.filter(QStringLiteral("[Error]")).isEmpty())
        << log.join(QLatin1Char('\n')).toStdString();
    // AND the password is neither in the diagnostic log nor in the engine's log folder
    EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(password));
    EXPECT_FALSE(folderText(dir.path() + QStringLiteral("/logs")).contains(password));
}
