// The program's one exit path, end to end: the real host with App, the real SIP engine and
// three stored lines registered at a local Kamailio. A termination signal, a closed window and
// the desktop's quit shortcut (Ctrl+Q) each end the process within 5 s, with the lines gone
// from the registrar's location table.
#include "app/app_identity.h"
#include "platform/app_paths.h"
#include "program_log.h"
#include "program_setup.h"
#include "x11_windows.h"

#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/virtual_display.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iostream>

using namespace vintor;
using namespace accounts_test;
using vtest::fileText;
using vtest::KamailioRegistrar;
using vtest::testPassword;
using vtest::TestProcess;
using vtest::VirtualDisplay;

namespace {

const QStringList users = {QStringLiteral("alba"), QStringLiteral("bruno"),
                           QStringLiteral("carla")};

class ExitPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(QStringLiteral(HOST_PROGRAM_PATH)));
        installAppIdentity();
        ASSERT_TRUE(_folder.isValid());
        _registrar = std::make_unique<KamailioRegistrar>(_folder.path());
        ASSERT_TRUE(_registrar->start()) << _registrar->log().toStdString();
        storeLines();
    }

    void TearDown() override
    {
        _program.stop();
        vintor_e2e::expectNoQmlWarnings(programLog());
    }

    /// One central on the registrar and three lines marked for automatic registration, stored
    /// through the real plug-ins: records in SQLite, passwords in the keychain (or, with
    /// `_plainPasswords`, in the plain password file).
    void storeLines()
    {
        vintor_e2e::storeLines({QStringLiteral("pbx-exit"), QStringLiteral("Kamailio de prueba"),
                                _registrar->port(), vintor_e2e::linesOf(users), _plainPasswords});
    }

    /// Starts the real program and waits until the registrar holds all three lines.
    void startProgram(const QStringList &environment = {})
    {
        ASSERT_TRUE(vintor_e2e::startRegistering(_program, QStringLiteral(HOST_PROGRAM_PATH),
                                                 programLog(), environment, *_registrar, users));
        ASSERT_TRUE(_program.running()) << fileText(programLog()).toStdString();
    }

    /// Waits for the program to end on its own; its time from `since` and its exit code.
    void expectEndsCleanlyWithin5s(const QElapsedTimer &since)
    {
        int exitCode = -2;
        ASSERT_TRUE(_program.waitForExit(6000, &exitCode)) << "still running after 6 s\n"
                                                           << fileText(programLog()).toStdString();
        EXPECT_LE(since.elapsed(), 5000);
        EXPECT_EQ(exitCode, 0) << fileText(programLog()).toStdString();
        // THEN no line is left in the registrar's location table, each removed once
        QStringList left = _registrar->registeredUsers().values();
        left.sort();
        EXPECT_EQ(left.join(QStringLiteral(", ")).toStdString(), "")
            << _registrar->log().toStdString();
        for (const QString &user : users)
            EXPECT_EQ(_registrar->unregistersOf(user), 1) << user.toStdString();
    }

    [[nodiscard]] QString programLog() const
    {
        return _folder.filePath(QStringLiteral("program.log"));
    }

    QTemporaryDir _folder;
    std::unique_ptr<KamailioRegistrar> _registrar;
    TestProcess _program;
    bool _plainPasswords = false;
};

/// The same three lines with their passwords in the plain password file.
class ShellOnScreenTest : public ExitPathTest
{
protected:
    void SetUp() override
    {
        _plainPasswords = true;
        ExitPathTest::SetUp();
    }
};

} // namespace

TEST_F(ExitPathTest, TerminationSignalTwice_UnregistersTheLinesAndExitsOnceWithin5s)
{
    // GIVEN the program running with its three lines registered
    startProgram();
    if (HasFatalFailure())
        return;
    // WHEN it is sent SIGTERM, and again while its exit runs
    QElapsedTimer since;
    since.start();
    ASSERT_GT(_program.pid(), 0);
    ASSERT_EQ(::kill(pid_t(_program.pid()), SIGTERM), 0);
    // (the exit is under way once the registrar sees a line leave)
    vtest::waitUntil(
        [&] {
            return !_program.running() ||
                   std::any_of(users.begin(), users.end(), [&](const QString &user) {
                       return _registrar->unregistersOf(user) > 0;
                   });
        },
        3000);
    if (_program.running())
        ::kill(pid_t(_program.pid()), SIGTERM);
    // THEN it ends by itself within 5 s, successfully, with the lines unregistered once
    expectEndsCleanlyWithin5s(since);
}

TEST_F(ExitPathTest, ClosedWindow_UnregistersTheLinesAndExitsWithin5s)
{
    // GIVEN the program on a display of its own, its window shown, its lines registered
    VirtualDisplay display(_folder.path());
    if (!display.start())
        GTEST_SKIP() << "no virtual display: " << display.log().toStdString();
    const QImage blank = display.grab();
    startProgram(display.environment());
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return vintor_e2e::topLevelWindowOf(display.display(), _program.pid(), false); },
        10000))
        << "the program shows no window on " << display.display().toStdString();
    // (as a person would, once the window shows what it draws)
    display.waitForChange(blank, 10000);
    // WHEN the window is closed once, the way a window manager's close button does it
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(vintor_e2e::topLevelWindowOf(display.display(), _program.pid(), true));
    // THEN the window goes at the first close
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return !vintor_e2e::topLevelWindowOf(display.display(), _program.pid(), false); },
        3000))
        << "the window stayed after its close\n"
        << fileText(programLog()).toStdString();
    // THEN it ends by itself within 5 s, successfully, with the lines unregistered
    expectEndsCleanlyWithin5s(since);
}

TEST_F(ExitPathTest, CtrlQ_UnregistersTheLinesAndExitsWithin5s)
{
    // GIVEN the program on a display of its own, its window shown and drawn, its lines
    // registered
    VirtualDisplay display(_folder.path());
    if (!display.start())
        GTEST_SKIP() << "no virtual display: " << display.log().toStdString();
    const QImage blank = display.grab();
    startProgram(display.environment());
    if (HasFatalFailure())
        return;
    xcb_window_t window = XCB_WINDOW_NONE;
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            return (window =
                        vintor_e2e::topLevelWindowOf(display.display(), _program.pid(), false));
        },
        10000))
        << "the program shows no window on " << display.display().toStdString();
    display.waitForChange(blank, 10000);
    display.waitForStill(300, 5000);
    // WHEN the desktop's quit shortcut is pressed in it
    QElapsedTimer since;
    since.start();
    display.xdotool(
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    // THEN it ends by itself within 5 s, successfully, with the lines unregistered
    expectEndsCleanlyWithin5s(since);
}

TEST_F(ShellOnScreenTest, ThreeStoredLines_RegisteredWithin3sOfTheFirstFrame)
{
    // GIVEN a display of its own
    VirtualDisplay display(_folder.path());
    if (!display.start())
        GTEST_SKIP() << "no virtual display: " << display.log().toStdString();
    // WHEN the program starts on it
    ASSERT_TRUE(
        _program.start(QStringLiteral(HOST_PROGRAM_PATH), {}, programLog(), display.environment()));
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return vintor_e2e::topLevelWindowOf(display.display(), _program.pid(), false); },
        10000))
        << "the program shows no window on " << display.display().toStdString() << "\n"
        << fileText(programLog()).toStdString();
    const qint64 shown = since.elapsed();
    // THEN the registrar holds all three lines within 3 s of the window's first frame
    const QSet<QString> all(users.begin(), users.end());
    ASSERT_TRUE(vtest::waitUntil([&] { return _registrar->registeredUsers() == all; }, 10000))
        << fileText(programLog()).toStdString();
    const qint64 registered = since.elapsed();
    EXPECT_LE(registered - shown, 3000)
        << "window after " << shown << " ms, lines after " << registered << " ms";
    // AND the shell shows them (a screenshot of the whole display for people to look at, once
    // the picture holds still)
    display.waitForStill(500, 5000);
    EXPECT_TRUE(
        display.screenshot(QStringLiteral(SCREENSHOT_DIR "/shell_three_lines_registered.png")))
        << "no screenshot of " << display.display().toStdString();
    ASSERT_TRUE(_program.running()) << fileText(programLog()).toStdString();
    std::cout << "window after " << shown << " ms, three lines registered after " << registered
              << " ms" << std::endl;
}
