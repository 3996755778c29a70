#pragma once

// The real program in a window of its own, driven as a user drives it: a display of its own
// (Xvfb, no window manager), real mouse clicks and key presses (xdotool), screenshots of the
// whole screen, and a Kamailio registrar on 127.0.0.1.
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

namespace vintor_e2e {

template <typename Done> inline bool waitFor(Done done, int timeoutMs)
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
inline QString run(const QString &program, const QStringList &args, const QStringList &environment,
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

class ProgramWindowTest : public ::testing::Test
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
    void xdo(const QStringList &args)
    {
        run(QStringLiteral("xdotool"), args, x11(), _folder.path());
    }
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
        run(QStringLiteral("xwd"),
            {QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-out"), xwd},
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
        const QString path =
            writeScenario(_folder.path(), QStringLiteral("register.xml"), scenario);
        run(QStringLiteral("sipp"),
            {QStringLiteral("127.0.0.1:") + QString::number(_registrar->port()),
             QStringLiteral("-sf"), path, QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
             QStringLiteral("-p"), QString::number(freeUdpPort()), QStringLiteral("-m"),
             QStringLiteral("1"), QStringLiteral("-nostdin"), QStringLiteral("-timeout"),
             QStringLiteral("10")},
            {}, _folder.path());
    }
    [[nodiscard]] QString programLog() const
    {
        return _folder.filePath(QStringLiteral("program.log"));
    }

    QTemporaryDir _folder;
    std::unique_ptr<KamailioRegistrar> _registrar;
    TestProcess _xvfb;
    TestProcess _program;
    QString _display;
    QString _window;
};

} // namespace vintor_e2e
