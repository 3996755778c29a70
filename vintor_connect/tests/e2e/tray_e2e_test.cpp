// The program in the tray, end to end: the real host with App, the real SIP engine and one
// stored line registered at a local Kamailio, on a virtual display with an XEmbed tray
// (trayer). The icon shows; closing the window hides it while the line stays registered; a
// call rings with the window hidden and the icon turns to its ringing image; a click brings
// the window back; "Salir de Vintor Doduror" from the icon's menu ends the program with the
// line unregistered. A tray that starts after the program, and again after it went, is used.
#include "app/app_identity.h"
#include "program_log.h"
#include "program_setup.h"
#include "x11_windows.h"

#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/sipp_peer.h>
#include <vtest/virtual_display.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <cstring>

using namespace vintor;
using namespace accounts_test;
using vtest::fileText;
using vtest::KamailioRegistrar;
using vtest::testPassword;
using vtest::TestProcess;
using vtest::VirtualDisplay;

namespace {

const QString user = QStringLiteral("alba");
/// A screen where trayer's strip lies below the program's 1440x900 window, centred on it.
const QSize screenSize(1600, 1000);
/// A laptop's screen: the window, at its default size, lies over the tray.
const QSize smallScreenSize(1280, 800);
/// Where trayer draws its strip: the bottom of the screen.
QRect trayStrip(const QImage &screen)
{
    return QRect(0, screen.height() - 45, screen.width(), 45);
}
const QRgb plainIcon = qRgb(0x17, 0x69, 0x5c);
const QRgb ringingIcon = qRgb(0xe8, 0x59, 0x0c);

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
           std::abs(qBlue(a) - qBlue(b)) < 24;
}

/// The centre of the pixels of `colour` in the tray's strip; a null point when none.
QPoint iconIn(const QImage &screen, QRgb colour)
{
    QRect found;
    const QRect strip = trayStrip(screen);
    for (int y = strip.top(); y <= strip.bottom() && y < screen.height(); ++y)
        for (int x = strip.left(); x <= strip.right() && x < screen.width(); ++x)
            if (near(screen.pixel(x, y), colour))
                found = found.united(QRect(x, y, 1, 1));
    // A few stray pixels are no icon.
    return found.width() >= 8 && found.height() >= 8 ? found.center() : QPoint();
}

class TrayEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(QStringLiteral(HOST_PROGRAM_PATH)));
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            << "trayer is not installed (tools/packages.txt)";
        installAppIdentity();
        ASSERT_TRUE(_folder.isValid());
        _registrar = std::make_unique<KamailioRegistrar>(_folder.path());
        ASSERT_TRUE(_registrar->start()) << _registrar->log().toStdString();
        storeLine();
        ASSERT_TRUE(_display.start(screen())) << _display.log().toStdString();
    }
    [[nodiscard]] virtual QSize screen() const { return screenSize; }
    void TearDown() override
    {
        _program.stop();
        vintor_e2e::expectNoQmlWarnings(programLog());
        _tray.stop();
        _display.stop();
    }

    /// One central on the registrar and one line marked for automatic registration, stored
    /// through the real plug-ins (records in SQLite, the password in the keychain).
    void storeLine()
    {
        vintor_e2e::storeLines({QStringLiteral("pbx-tray"),
                                QStringLiteral("Kamailio de prueba"),
                                _registrar->port(),
                                {{user, QStringLiteral("Recepción")}}});
    }

    /// trayer along the bottom of the screen, holding the XEmbed tray selection.
    void startTray()
    {
        const QImage before = _display.grab();
        QStringList env = _display.environment();
        ASSERT_TRUE(_tray.start(QStringLiteral("trayer"),
                                {QStringLiteral("--edge"),        QStringLiteral("bottom"),
                                 QStringLiteral("--align"),       QStringLiteral("right"),
                                 QStringLiteral("--widthtype"),   QStringLiteral("pixel"),
                                 QStringLiteral("--width"),       QStringLiteral("200"),
                                 QStringLiteral("--heighttype"),  QStringLiteral("pixel"),
                                 QStringLiteral("--height"),      QStringLiteral("40"),
                                 QStringLiteral("--SetDockType"), QStringLiteral("true"),
                                 QStringLiteral("--transparent"), QStringLiteral("false"),
                                 QStringLiteral("--tint"),        QStringLiteral("0x303030"),
                                 QStringLiteral("--expand"),      QStringLiteral("false")},
                                _folder.filePath(QStringLiteral("trayer.log")), env));
        ASSERT_TRUE(_display.waitForChange(before, 10000))
            << fileText(_folder.filePath(QStringLiteral("trayer.log"))).toStdString();
        _display.waitForStill(300, 5000);
    }
    void startProgram()
    {
        ASSERT_TRUE(vintor_e2e::startRegistering(_program, QStringLiteral(HOST_PROGRAM_PATH),
                                                 programLog(), _display.environment(), *_registrar,
                                                 {user}));
        ASSERT_TRUE(vtest::waitUntil([&] { return windowShown(); }, 20000));
    }
    /// Closes the window once, as a window manager's close button does; true once it is gone.
    bool closeWindow()
    {
        if (!vintor_e2e::topLevelWindowOf(_display.display(), _program.pid(), true))
            return false;
        return vtest::waitUntil([&] { return !windowShown(); }, 3000);
    }
    [[nodiscard]] bool windowShown() const
    {
        return vintor_e2e::topLevelWindowOf(_display.display(), _program.pid()) != XCB_WINDOW_NONE;
    }
    /// Waits until the tray shows the icon in `colour`; its centre.
    QPoint waitForIcon(QRgb colour)
    {
        QPoint at;
        vtest::waitUntil(
            [&] {
                at = iconIn(_display.grab(), colour);
                return !at.isNull();
            },
            15000, 100);
        return at;
    }
    void clickAt(QPoint at, int button)
    {
        _display.xdotool({QStringLiteral("mousemove"), QString::number(at.x()),
                          QString::number(at.y()), QStringLiteral("click"),
                          QString::number(button)});
    }
    void screenshot(const QString &name)
    {
        _display.screenshot(QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
    }
    [[nodiscard]] QString programLog() const
    {
        return _folder.filePath(QStringLiteral("program.log"));
    }

    QTemporaryDir _folder;
    std::unique_ptr<KamailioRegistrar> _registrar;
    VirtualDisplay _display{_folder.path()};
    TestProcess _tray;
    TestProcess _program;
};

} // namespace

TEST_F(TrayEndToEnd, ClosedToTray_RingsInTheTray_QuitsFromItsMenuWithTheLineUnregistered)
{
    // GIVEN a desktop with a tray, and the program started on it with its line registered
    startTray();
    if (HasFatalFailure())
        return;
    startProgram();
    if (HasFatalFailure())
        return;
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));

    // THEN the tray shows the program's icon
    const QPoint icon = waitForIcon(plainIcon);
    screenshot(QStringLiteral("e2e_tray_icon"));
    ASSERT_FALSE(icon.isNull()) << fileText(programLog()).toStdString();

    // WHEN the window is closed
    // THEN it is hidden, the program keeps running and the line stays registered
    ASSERT_TRUE(closeWindow()) << fileText(programLog()).toStdString();
    ASSERT_TRUE(_program.running()) << fileText(programLog()).toStdString();
    EXPECT_TRUE(_registrar->registeredUsers().contains(user));
    EXPECT_EQ(_registrar->unregistersOf(user), 0);
    screenshot(QStringLiteral("e2e_tray_window_closed"));

    // WHEN a call comes in for the line while the window is hidden
    QUdpSocket media;
    ASSERT_TRUE(media.bind(QHostAddress::LocalHost, 0));
    vtest::SippPeer caller(_folder.path(), QStringLiteral("caller"));
    ASSERT_TRUE(
        caller.start(vtest::callerScenario(user, _registrar->port(), media.localPort(),
                                           QStringLiteral("301"), QStringLiteral("Mostrador")),
                     1, 120));
    // THEN the tray shows it ringing, and its menu names the call
    const QPoint ringing = waitForIcon(ringingIcon);
    screenshot(QStringLiteral("e2e_tray_ringing"));
    ASSERT_FALSE(ringing.isNull()) << fileText(programLog()).toStdString();
    EXPECT_FALSE(windowShown());
    {
        const QImage before = _display.grab();
        clickAt(ringing, 3);
        ASSERT_TRUE(_display.waitForChange(before, 5000));
        _display.waitForStill(300, 5000);
        screenshot(QStringLiteral("e2e_tray_menu_ringing"));
        _display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        _display.waitForStill(300, 5000);
    }

    // WHEN the icon is clicked, the window comes back; closed again, it hides again
    clickAt(ringing, 1);
    ASSERT_TRUE(vtest::waitUntil([&] { return windowShown(); }, 10000));
    _display.waitForStill(300, 5000);
    screenshot(QStringLiteral("e2e_tray_window_shown_again"));
    ASSERT_TRUE(closeWindow()) << fileText(programLog()).toStdString();
    // (as a person would, once the window has gone from the screen)
    _display.waitForStill(300, 5000);

    // WHEN "Salir de Vintor Doduror" is chosen from the icon's menu (the last item)
    const QImage before = _display.grab();
    clickAt(ringing, 3);
    ASSERT_TRUE(_display.waitForChange(before, 5000));
    _display.waitForStill(300, 5000);
    QElapsedTimer since;
    since.start();
    _display.xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});

    // THEN the program ends by itself within 5 s with the line unregistered once
    int exitCode = -2;
    ASSERT_TRUE(_program.waitForExit(8000, &exitCode)) << fileText(programLog()).toStdString();
    EXPECT_LE(since.elapsed(), 5000);
    EXPECT_EQ(exitCode, 0) << fileText(programLog()).toStdString();
    EXPECT_FALSE(_registrar->registeredUsers().contains(user)) << _registrar->log().toStdString();
    EXPECT_EQ(_registrar->unregistersOf(user), 1);
    caller.stop();
}

TEST_F(TrayEndToEnd, TrayStartedAfterTheProgramAndRestarted_IsUsed_QuitsFromItsMenu)
{
    // GIVEN the program started on a desktop whose tray has not started yet
    startProgram();
    if (HasFatalFailure())
        return;
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));

    // WHEN the tray starts (a panel that comes after the session's programs)
    startTray();
    if (HasFatalFailure())
        return;
    // THEN the program's icon shows in it
    ASSERT_FALSE(waitForIcon(plainIcon).isNull()) << fileText(programLog()).toStdString();
    screenshot(QStringLiteral("e2e_tray_late_icon"));

    // WHEN the tray goes (its panel quits) and starts again
    _tray.stop();
    ASSERT_TRUE(
        vtest::waitUntil([&] { return iconIn(_display.grab(), plainIcon).isNull(); }, 10000));
    startTray();
    if (HasFatalFailure())
        return;
    // THEN the icon is back, and its menu is the program's: "Salir de Vintor Doduror" (the last
    // item) ends the program by itself with the line unregistered
    const QPoint icon = waitForIcon(plainIcon);
    ASSERT_FALSE(icon.isNull()) << fileText(programLog()).toStdString();
    const QImage before = _display.grab();
    clickAt(icon, 3);
    ASSERT_TRUE(_display.waitForChange(before, 5000));
    _display.waitForStill(300, 5000);
    screenshot(QStringLiteral("e2e_tray_late_menu"));
    QElapsedTimer since;
    since.start();
    _display.xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    int exitCode = -2;
    ASSERT_TRUE(_program.waitForExit(8000, &exitCode)) << fileText(programLog()).toStdString();
    EXPECT_EQ(exitCode, 0) << fileText(programLog()).toStdString();
    EXPECT_LE(since.elapsed(), 5000);
    EXPECT_FALSE(_registrar->registeredUsers().contains(user)) << _registrar->log().toStdString();
    EXPECT_EQ(_registrar->unregistersOf(user), 1);
}

/// The same desktop on a smaller screen, where the shown window lies over the tray.
class TrayUnderTheWindowEndToEnd : public TrayEndToEnd
{
protected:
    [[nodiscard]] QSize screen() const override { return smallScreenSize; }
};

TEST_F(TrayUnderTheWindowEndToEnd, WindowOverTheTrayClosed_TheIconIsDrawnInTheTray)
{
    // GIVEN a tray, and the program started over it: its window hides the tray's strip
    startTray();
    if (HasFatalFailure())
        return;
    startProgram();
    if (HasFatalFailure())
        return;
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    _display.waitForStill(300, 5000);
    EXPECT_TRUE(iconIn(_display.grab(), plainIcon).isNull());

    // WHEN the window is closed to the tray
    ASSERT_TRUE(closeWindow()) << fileText(programLog()).toStdString();
    // THEN the icon the window lay over is drawn in the tray, not a blank or black square
    const QPoint icon = waitForIcon(plainIcon);
    screenshot(QStringLiteral("e2e_tray_icon_after_the_window_lay_over_it"));
    ASSERT_FALSE(icon.isNull()) << fileText(programLog()).toStdString();

    // WHEN the icon is clicked, the window comes back over the tray; closed again, the icon
    // is drawn again
    clickAt(icon, 1);
    ASSERT_TRUE(vtest::waitUntil([&] { return windowShown(); }, 10000));
    _display.waitForStill(300, 5000);
    ASSERT_TRUE(closeWindow()) << fileText(programLog()).toStdString();
    ASSERT_FALSE(waitForIcon(plainIcon).isNull()) << fileText(programLog()).toStdString();
    EXPECT_TRUE(_program.running());
    EXPECT_EQ(_registrar->unregistersOf(user), 0);
}
