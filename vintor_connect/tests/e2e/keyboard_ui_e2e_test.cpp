// The keyboard in the real program's window, after the mouse actions an operator makes: the
// program (host and App) on a display of its own with a line stored for a local Kamailio, real
// clicks and keys sent with xdotool, sipp peers that call the line and answer its calls.
#include "accounts_test_support.h"
#include "app/app_identity.h"
#include "data/morvane_data.h"
#include "features/account/account.h"
#include "features/centrals/centrals.h"
#include "sip_test_peers.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"

#include <vengine/engine.h>
#include <vplugins/keychain_plugin.h>
#include <vplugins/sqlite_plugin.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vintor;
using namespace accounts_test;

namespace {

// Where things are in the 1440x900 window (its top-left corner is the screen's), with the
// drawer docked and one line in the list.
constexpr QPoint linesInDrawer(80, 83);
constexpr QPoint rowMenuButton(1326, 245);
constexpr QPoint keypadOnCard(1188, 265);
constexpr QPoint hangUpOnCard(1331, 528);

template <typename Done> bool waitFor(Done done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (done())
            return true;
        if (timer.elapsed() >= timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

/// Runs a short command to its end (bounded) and gives its output.
QString run(const QString &program, const QStringList &args, const QStringList &environment,
            const QString &folder)
{
    static int count = 0;
    const QString log = folder + QStringLiteral("/cmd") + QString::number(++count) + ".log";
    TestProcess process;
    if (!process.start(QStringLiteral("timeout"), QStringList{QStringLiteral("20"), program} + args,
                       log, environment))
        return {};
    process.waitForExit(25000);
    return fileText(log);
}

void restartStores()
{
    await(SqliteStorageDriver::shared().resetForTesting());
    MorvaneStorage::resetForTesting();
    MorvaneData::resetForTesting();
}

/// Calls `[service]` through the registrar, and confirms the BYE that ends the call.
QString callerScenario()
{
    return QStringLiteral(R"xml(<?xml version="1.0"?>
<scenario name="caller">
  <send retrans="500"><![CDATA[
INVITE sip:[service]@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/UDP [local_ip]:[local_port];branch=[branch]
From: "Marta" <sip:marta@[local_ip]:[local_port]>;tag=[pid]SIPpTag00[call_number]
To: <sip:[service]@[remote_ip]:[remote_port]>
Call-ID: [call_id]
CSeq: 1 INVITE
Contact: <sip:marta@[local_ip]:[local_port]>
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
From: "Marta" <sip:marta@[local_ip]:[local_port]>;tag=[pid]SIPpTag00[call_number]
[last_To:]
[routes]
Call-ID: [call_id]
CSeq: 1 ACK
Contact: <sip:marta@[local_ip]:[local_port]>
Max-Forwards: 70
Content-Length: 0

]]></send>
  <recv request="BYE"/>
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

/// Registers `user` at the registrar with its test password and its contact at `port`.
QString registerScenario(const QString &user, quint16 port)
{
    const QString request = QStringLiteral(R"xml(  <send retrans="500"><![CDATA[
REGISTER sip:127.0.0.1:[remote_port] SIP/2.0
Via: SIP/2.0/UDP [local_ip]:[local_port];branch=[branch]
From: <sip:%1@127.0.0.1>;tag=[pid]reg[call_number]
To: <sip:%1@127.0.0.1>
Call-ID: [call_id]
CSeq: %2 REGISTER
Contact: <sip:%1@127.0.0.1:%3>
%4Max-Forwards: 70
Expires: 600
Content-Length: 0

]]></send>
)xml");
    return QStringLiteral("<?xml version=\"1.0\"?>\n<scenario name=\"register\">\n") +
           request.arg(user, QStringLiteral("1")).arg(port).arg(QString()) +
           QStringLiteral("  <recv response=\"401\" auth=\"true\"/>\n") +
           request.arg(user, QStringLiteral("2"))
               .arg(port)
               .arg(QStringLiteral("[authentication username=%1 password=%2]\n")
                        .arg(user, testPassword(user))) +
           QStringLiteral("  <recv response=\"200\"/>\n</scenario>\n");
}

class KeyboardUiEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(QStringLiteral(HOST_PROGRAM_PATH)));
        installAppIdentity();
        ASSERT_TRUE(_folder.isValid());
        _registrar = std::make_unique<KamailioRegistrar>(_folder.path());
        ASSERT_TRUE(_registrar->start()) << _registrar->log().toStdString();
        storeLine();
        if (HasFatalFailure())
            return;
        // A display of its own; Xvfb picks a free number and writes it to its output.
        const QString xlog = _folder.filePath(QStringLiteral("xvfb.log"));
        ASSERT_TRUE(_xvfb.start(
            QStringLiteral("timeout"),
            {QStringLiteral("300"), QStringLiteral("Xvfb"), QStringLiteral("-displayfd"),
             QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
             QStringLiteral("1440x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")},
            xlog));
        static const QRegularExpression number(QStringLiteral("^(\\d+)$"),
                                               QRegularExpression::MultilineOption);
        ASSERT_TRUE(waitFor(
            [&] {
                const auto m = number.match(fileText(xlog));
                if (m.hasMatch())
                    _display = QStringLiteral(":") + m.captured(1);
                return !_display.isEmpty();
            },
            5000));
    }
    void TearDown() override
    {
        _program.stop();
        _xvfb.stop();
    }

    /// A central on the registrar and the line "alba", registered at start, its password in
    /// the plain password file.
    void storeLine()
    {
        vengine::Engine uiEngine;
        vplugins::registerSqlitePlugin(uiEngine.plugins()->registrarForPlugin("SqlitePlugin"));
        vplugins::registerKeychainStoragePlugin(
            uiEngine.plugins()->registrarForPlugin("KeychainStoragePlugin"));
        installShippedConfig();
        restartStores();
        StateScope setup;
        Central::Fields f;
        f.id = QStringLiteral("pbx-keys");
        f.name = QStringLiteral("Kamailio de prueba");
        f.domain = QStringLiteral("127.0.0.1");
        f.port = _registrar->port();
        const Central central(f);
        await(centralsProvider.read(setup)->loaded());
        await(centralsProvider.read(setup)->save(central));
        const Result<void> plain = await(plainPasswordStorageProvider.read(setup)->set(true));
        ASSERT_TRUE(plain.isSuccess()) << plain.toString().toStdString();
        SipAccount::Fields a;
        a.id = QStringLiteral("linea-alba");
        a.label = QStringLiteral("Línea alba");
        a.username = QStringLiteral("alba");
        const SipAccountModel line(central.applyTo(SipAccount(a)), true, central.id());
        const Result<void> saved =
            await(accountRepositoryProvider.read(setup)->save(line, testPassword("alba")));
        ASSERT_TRUE(saved.isSuccess()) << saved.toString().toStdString();
        setup.dispose();
        restartStores();
    }

    [[nodiscard]] QStringList x11() const { return {QStringLiteral("DISPLAY=") + _display}; }
    void startProgram()
    {
        ASSERT_TRUE(_program.start(QStringLiteral(HOST_PROGRAM_PATH), {}, programLog(),
                                   x11() + QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")}));
        ASSERT_TRUE(waitFor(
            [&] { return _registrar->registeredUsers().contains(QStringLiteral("alba")); }, 30000))
            << fileText(programLog()).toStdString();
        ASSERT_TRUE(waitFor(
            [&] {
                _window = run(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--pid"),
                               QString::number(_program.pid()), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--name"), QStringLiteral("Vintor Doduror")},
                              x11(), _folder.path())
                              .section(QLatin1Char('\n'), 0, 0)
                              .trimmed();
                return !_window.isEmpty();
            },
            20000))
            << fileText(programLog()).toStdString();
        // The splash hands over to the shell.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), _window});
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), _window});
    }
    void xdo(const QStringList &args)
    {
        run(QStringLiteral("xdotool"), args, x11(), _folder.path());
    }
    void click(QPoint at)
    {
        xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("1")});
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    void typeText(const QString &text)
    {
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    void key(const QString &keys)
    {
        xdo({QStringLiteral("key"), keys});
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    void screenshot(const QString &name)
    {
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        const QString xwd = _folder.filePath(name + QStringLiteral(".xwd"));
        run(QStringLiteral("xwd"),
            {QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-out"), xwd},
            x11(), _folder.path());
        run(QStringLiteral("convert"),
            {QStringLiteral("xwd:") + xwd,
             QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png")},
            {}, _folder.path());
    }
    [[nodiscard]] QString programLog() const
    {
        return _folder.filePath(QStringLiteral("program.log"));
    }
    [[nodiscard]] QString registrar() const
    {
        return QStringLiteral("127.0.0.1:") + QString::number(_registrar->port());
    }

    QTemporaryDir _folder;
    std::unique_ptr<KamailioRegistrar> _registrar;
    TestProcess _xvfb;
    TestProcess _program;
    QString _display;
    QString _window;
};

} // namespace

TEST_F(KeyboardUiEndToEnd, AfterMenuAndCallCard_EnterAnswersEscapeHangsUpDigitsReachTheDialer)
{
    // GIVEN the program with its line registered, and a sipp answerer registered as 300
    SippPeer answerer(_folder.path(), QStringLiteral("answerer"));
    ASSERT_TRUE(answerer.start(ringThenAnswerScenario(), 2, 200));
    const QString registration =
        writeScenario(_folder.path(), QStringLiteral("register.xml"),
                      registerScenario(QStringLiteral("300"), answerer.port()));
    run(QStringLiteral("sipp"),
        {registrar(), QStringLiteral("-sf"), registration, QStringLiteral("-i"),
         QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(freeUdpPort()),
         QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-nostdin"),
         QStringLiteral("-timeout"), QStringLiteral("10")},
        {}, _folder.path());
    ASSERT_TRUE(waitFor(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("300")); }, 10000))
        << _registrar->log().toStdString();
    startProgram();
    if (HasFatalFailure())
        return;

    // WHEN the operator opens the lines, opens the row's "⋮" menu and closes it with Escape
    click(linesInDrawer);
    click(rowMenuButton);
    screenshot(QStringLiteral("e2e_keys_row_menu"));
    key(QStringLiteral("Escape"));
    // AND a caller rings the line, and the operator presses Return
    TestProcess caller;
    const QString callerLog = _folder.filePath(QStringLiteral("caller.log"));
    ASSERT_TRUE(caller.start(
        QStringLiteral("timeout"),
        {QStringLiteral("60"), QStringLiteral("sipp"), registrar(), QStringLiteral("-sf"),
         writeScenario(_folder.path(), QStringLiteral("caller.xml"), callerScenario()),
         QStringLiteral("-s"), QStringLiteral("alba"), QStringLiteral("-i"),
         QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(freeUdpPort()),
         QStringLiteral("-mp"), QString::number(freeUdpPort()), QStringLiteral("-m"),
         QStringLiteral("1"), QStringLiteral("-nostdin")},
        callerLog));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    screenshot(QStringLiteral("e2e_keys_ringing_in_lines"));
    key(QStringLiteral("Return"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    screenshot(QStringLiteral("e2e_keys_answered_in_lines"));
    // AND then Escape, still in the lines
    key(QStringLiteral("Escape"));
    // THEN the call was answered and hung up: the caller saw its 200 and the BYE
    int callerExit = -1;
    EXPECT_TRUE(caller.waitForExit(15000, &callerExit)) << fileText(callerLog).toStdString();
    EXPECT_EQ(callerExit, 0) << fileText(callerLog).toStdString()
                             << fileText(programLog()).toStdString();

    // WHEN the operator goes to the dialer with Ctrl+2, types 300 and Return
    key(QStringLiteral("ctrl+2"));
    typeText(QStringLiteral("300"));
    key(QStringLiteral("Return"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    screenshot(QStringLiteral("e2e_keys_call_connected"));
    // AND on the call's card opens the keypad, sends a tone and hangs up with "Colgar"
    click(keypadOnCard);
    typeText(QStringLiteral("1"));
    screenshot(QStringLiteral("e2e_keys_call_card_keypad"));
    click(hangUpOnCard);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // AND types 300 and Return without clicking anywhere
    typeText(QStringLiteral("300"));
    screenshot(QStringLiteral("e2e_keys_digits_after_hangup"));
    key(QStringLiteral("Return"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // THEN the second call reached the answerer too: it played both calls
    key(QStringLiteral("Escape"));
    int answererExit = -1;
    EXPECT_TRUE(answerer.waitForExit(20000, &answererExit)) << answerer.log().toStdString();
    EXPECT_EQ(answererExit, 0) << answerer.log().toStdString()
                               << fileText(programLog()).toStdString();
}
