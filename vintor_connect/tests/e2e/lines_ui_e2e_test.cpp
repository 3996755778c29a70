// A new user in the real program's window: on a fresh profile, with real mouse clicks and key
// presses sent to the window (xdotool), a central for a local Kamailio and a line with its
// password are made in the lines section; the line registers. After a restart the line
// registers again with the password read from the keychain (gnome-keyring on a private bus).
#include "app/app_identity.h"
#include "app_paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/sipp_peer.h>
#include <vtest/virtual_display.h>

using namespace vintor;
using vtest::fileText;
using vtest::KamailioRegistrar;
using vtest::SippPeer;
using vtest::testPassword;

namespace {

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
        ASSERT_TRUE(_display.start(QSize(1440, 900))) << _display.log().toStdString();
    }
    void TearDown() override
    {
        _program.stop();
        _display.stop();
    }

    void startProgram()
    {
        ASSERT_TRUE(_program.start(QStringLiteral(HOST_PROGRAM_PATH), {}, programLog(),
                                   _display.environment()));
        ASSERT_TRUE(vtest::waitUntil(
            [&] {
                _window = _display.windowOf(_program.pid(), QStringLiteral("Vintor Doduror"));
                return !_window.isEmpty();
            },
            20000))
            << fileText(programLog()).toStdString();
        waitForTheShell();
        xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), _window});
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), _window});
    }
    /// Waits until the splash has handed over to the shell and the screen holds still: the
    /// shell's header ends in its divider line (57 px down the 1440x900 window), which the
    /// splash does not draw.
    void waitForTheShell()
    {
        vtest::waitUntil(
            [&] {
                const QImage screen = _display.grab();
                return !screen.isNull() && screen.pixel(700, 56) != screen.pixel(700, 50);
            },
            20000);
        _display.waitForStill(300, 5000);
    }
    void stopProgram() { _program.stop(); }
    void xdo(const QStringList &args) { _display.xdotool(args); }
    /// A click at a point of the 1440x900 window (its top-left corner is the screen's).
    void click(int x, int y)
    {
        taken([&] {
            xdo({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                 QStringLiteral("click"), QStringLiteral("1")});
        });
    }
    void typeText(const QString &text)
    {
        taken([&] {
            xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
        });
    }
    void key(const QString &keys)
    {
        taken([&] { xdo({QStringLiteral("key"), keys}); });
    }
    /// Does `action` to the window, as a person would, then waits until the window has taken
    /// it in: the screen changed, then held still for a moment.
    template <typename Action> void taken(Action action)
    {
        const QImage before = _display.grab();
        action();
        _display.waitForChange(before, 3000);
        _display.waitForStill(250, 5000);
    }
    void screenshot(const QString &name)
    {
        _display.screenshot(QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
    }
    /// Registers `user` at the registrar with its test password, its contact at `port` (a
    /// sipp peer that answers there), through a one-shot sipp client.
    void registerExtensionAt(const QString &user, quint16 port)
    {
        SippPeer client(_folder.path(), QStringLiteral("register"));
        client.run(vtest::registerScenario(user, _registrar->port(), port));
    }
    [[nodiscard]] QString programLog() const { return _folder.filePath(QStringLiteral("program.log")); }

    QTemporaryDir _folder;
    std::unique_ptr<KamailioRegistrar> _registrar;
    vtest::VirtualDisplay _display{_folder.path()};
    vtest::TestProcess _program;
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
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("201")); }, 20000))
        << fileText(programLog()).toStdString();
    // (once the row shows it)
    _display.waitForStill(500, 5000);
    screenshot(QStringLiteral("e2e_lines_registered"));
    // AND the password is in no file of the profile
    EXPECT_FALSE(QFile::exists(appDataDir() + QStringLiteral("/passwords.json")));

    // WHEN a sipp answerer is reachable as extension 300 (registered by a sipp of its own)
    // and the user presses the row's call button, types 300 in the dialer and presses Enter
    SippPeer answerer(_folder.path(), QStringLiteral("answer"));
    ASSERT_TRUE(answerer.start(vtest::ringThenAnswerScenario(), 1, 120));
    registerExtensionAt(QStringLiteral("300"), answerer.port());
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("300")); }, 10000))
        << _registrar->log().toStdString();
    click(1189, 245);
    typeText(QStringLiteral("300"));
    key(QStringLiteral("Return"));
    // (once the answerer has the call's ACK, and the screen shows the call)
    vtest::waitUntil([&] { return answerer.messages().contains(QStringLiteral("\nACK sip:")); },
                     10000);
    _display.waitForStill(250, 5000);
    screenshot(QStringLiteral("e2e_call_connected"));

    // WHEN the program is closed (the call ends: the answerer saw it answered and ended) and
    // started again
    stopProgram();
    int answererExit = -1;
    EXPECT_TRUE(answerer.waitForExit(15000, &answererExit)) << answerer.log().toStdString();
    EXPECT_EQ(answererExit, 0) << answerer.log().toStdString();
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return !_registrar->registeredUsers().contains(QStringLiteral("201")); }, 10000));
    startProgram();
    if (HasFatalFailure())
        return;
    // THEN the line registers again with the password from the keychain
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("201")); }, 20000))
        << fileText(programLog()).toStdString();
    click(80, 83);
    screenshot(QStringLiteral("e2e_lines_after_restart"));
    EXPECT_FALSE(fileText(programLog()).contains(testPassword(QStringLiteral("201"))));
}
