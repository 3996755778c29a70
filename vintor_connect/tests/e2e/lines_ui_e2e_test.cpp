// A new user in the real program's window: on a fresh profile, with real mouse clicks and key
// presses sent to the window (xdotool), a central for a local Kamailio and a line with its
// password are made in the lines section; the line registers. After a restart the line
// registers again with the password read from the keychain (gnome-keyring on a private bus).
#include "app/app_identity.h"
#include "app_paths.h"
#include "sip_test_peers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vintor;

namespace {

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

/// Runs a short command to its end (bounded) and gives its standard output.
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

class LinesUiEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(QStringLiteral(HOST_PROGRAM_PATH)));
        installAppIdentity();
        ASSERT_TRUE(_folder.isValid());
        _registrar = std::make_unique<KamailioRegistrar>(_folder.path());
        ASSERT_TRUE(_registrar->start()) << _registrar->log().toStdString();
        // A display of its own; Xvfb picks a free number and writes it to its output.
        const QString xlog = _folder.filePath(QStringLiteral("xvfb.log"));
        ASSERT_TRUE(_xvfb.start(QStringLiteral("timeout"),
                                {QStringLiteral("300"), QStringLiteral("Xvfb"),
                                 QStringLiteral("-displayfd"), QStringLiteral("1"),
                                 QStringLiteral("-screen"), QStringLiteral("0"),
                                 QStringLiteral("1440x900x24"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp")},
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

    [[nodiscard]] QStringList x11() const { return {QStringLiteral("DISPLAY=") + _display}; }
    void startProgram()
    {
        ASSERT_TRUE(_program.start(QStringLiteral(HOST_PROGRAM_PATH), {}, programLog(),
                                   x11() + QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")}));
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
        // The splash, then the shell.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), _window});
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), _window});
    }
    void stopProgram()
    {
        _program.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    void xdo(const QStringList &args) { run(QStringLiteral("xdotool"), args, x11(), _folder.path()); }
    /// A click at a point of the 1440x900 window (its top-left corner is the screen's).
    void click(int x, int y)
    {
        xdo({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("1")});
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    void typeText(const QString &text)
    {
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    void key(const QString &keys)
    {
        xdo({QStringLiteral("key"), keys});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    void screenshot(const QString &name)
    {
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        const QString xwd = _folder.filePath(name + QStringLiteral(".xwd"));
        run(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent"),
                                    QStringLiteral("-out"), xwd},
            x11(), _folder.path());
        run(QStringLiteral("convert"),
            {QStringLiteral("xwd:") + xwd,
             QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png")},
            {}, _folder.path());
    }
    /// Registers `user` at the registrar with its test password, its contact at `port` (a
    /// sipp peer that answers there), through a one-shot sipp client.
    void registerExtensionAt(const QString &user, quint16 port)
    {
        const QString scenario = QStringLiteral(R"xml(<?xml version="1.0" encoding="UTF-8"?>
<scenario name="register">
  <send retrans="500"><![CDATA[
REGISTER sip:127.0.0.1:[remote_port] SIP/2.0
Via: SIP/2.0/UDP [local_ip]:[local_port];branch=[branch]
From: <sip:%1@127.0.0.1>;tag=[pid]reg[call_number]
To: <sip:%1@127.0.0.1>
Call-ID: [call_id]
CSeq: 1 REGISTER
Contact: <sip:%1@127.0.0.1:%2>
Max-Forwards: 70
Expires: 600
Content-Length: 0

]]></send>
  <recv response="401" auth="true"/>
  <send retrans="500"><![CDATA[
REGISTER sip:127.0.0.1:[remote_port] SIP/2.0
Via: SIP/2.0/UDP [local_ip]:[local_port];branch=[branch]
From: <sip:%1@127.0.0.1>;tag=[pid]reg[call_number]
To: <sip:%1@127.0.0.1>
Call-ID: [call_id]
CSeq: 2 REGISTER
Contact: <sip:%1@127.0.0.1:%2>
[authentication username=%1 password=%3]
Max-Forwards: 70
Expires: 600
Content-Length: 0

]]></send>
  <recv response="200"/>
</scenario>
)xml")
                                     .arg(user)
                                     .arg(port)
                                     .arg(testPassword(user));
        const QString path = writeScenario(_folder.path(), QStringLiteral("register.xml"), scenario);
        run(QStringLiteral("sipp"),
            {QStringLiteral("127.0.0.1:") + QString::number(_registrar->port()),
             QStringLiteral("-sf"), path, QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
             QStringLiteral("-p"), QString::number(freeUdpPort()), QStringLiteral("-m"),
             QStringLiteral("1"), QStringLiteral("-nostdin"), QStringLiteral("-timeout"),
             QStringLiteral("10")},
            {}, _folder.path());
    }
    [[nodiscard]] QString programLog() const { return _folder.filePath(QStringLiteral("program.log")); }

    QTemporaryDir _folder;
    std::unique_ptr<KamailioRegistrar> _registrar;
    TestProcess _xvfb;
    TestProcess _program;
    QString _display;
    QString _window;
};

} // namespace

TEST_F(LinesUiEndToEnd, NewUser_CreatesCentralAndLine_RegistersAndAgainAfterRestart)
{
    // GIVEN the program on a fresh profile
    startProgram();
    if (HasFatalFailure())
        return;
    // WHEN the user goes to "Líneas", presses "Línea" and, from the editor's "+", makes a
    // central for the local registrar
    click(80, 83);
    click(1358, 136);
    click(1126, 185);
    click(849, 185);
    typeText(QStringLiteral("Kamailio local"));
    click(849, 291);
    typeText(QStringLiteral("127.0.0.1"));
    click(684, 377);
    key(QStringLiteral("ctrl+a"));
    typeText(QString::number(_registrar->port()));
    screenshot(QStringLiteral("e2e_central_editor"));
    click(1097, 457);
    // AND fills in the line: extension, password and name, then "Guardar y registrar"
    click(849, 291);
    typeText(QStringLiteral("201"));
    click(829, 377);
    typeText(testPassword(QStringLiteral("201")));
    click(849, 463);
    typeText(QStringLiteral("Recepción"));
    screenshot(QStringLiteral("e2e_account_editor"));
    click(1058, 815);

    // THEN the registrar holds the line, and the lines screen shows it
    ASSERT_TRUE(waitFor(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("201")); }, 20000))
        << fileText(programLog()).toStdString();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    screenshot(QStringLiteral("e2e_lines_registered"));
    // AND the password is in no file of the profile
    EXPECT_FALSE(QFile::exists(appDataDir() + QStringLiteral("/passwords.json")));

    // WHEN a sipp answerer is reachable as extension 300 (registered by a sipp of its own)
    // and the user presses the row's call button, types 300 in the dialer and presses Enter
    SippPeer answerer(_folder.path(), QStringLiteral("answer"));
    ASSERT_TRUE(answerer.start(ringThenAnswerScenario(), 1, 120));
    registerExtensionAt(QStringLiteral("300"), answerer.port());
    ASSERT_TRUE(waitFor(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("300")); }, 10000))
        << _registrar->log().toStdString();
    click(1189, 245);
    typeText(QStringLiteral("300"));
    key(QStringLiteral("Return"));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    screenshot(QStringLiteral("e2e_call_connected"));

    // WHEN the program is closed (the call ends: the answerer saw it answered and ended) and
    // started again
    stopProgram();
    int answererExit = -1;
    EXPECT_TRUE(answerer.waitForExit(15000, &answererExit)) << answerer.log().toStdString();
    EXPECT_EQ(answererExit, 0) << answerer.log().toStdString();
    ASSERT_TRUE(waitFor(
        [&] { return !_registrar->registeredUsers().contains(QStringLiteral("201")); }, 10000));
    startProgram();
    if (HasFatalFailure())
        return;
    // THEN the line registers again with the password from the keychain
    ASSERT_TRUE(waitFor(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("201")); }, 20000))
        << fileText(programLog()).toStdString();
    click(80, 83);
    screenshot(QStringLiteral("e2e_lines_after_restart"));
    EXPECT_FALSE(fileText(programLog()).contains(testPassword(QStringLiteral("201"))));
}
