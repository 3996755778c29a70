// The program on a Wayland desktop, end to end: the real host with App, the real SIP engine and
// two stored lines registered at a local Kamailio, on weston with its Wayland socket only (no X
// display). Headless (no seat, as on a machine without keyboard and pointer) the window shows
// and draws, a second launch hands over to it, and a termination signal ends it with the lines
// unregistered. With weston's one seat (weston as a window of a virtual X display, whose
// keyboard xdotool drives), the keys reach the window and Ctrl+Q ends the program through its
// one exit path, and so does a click on its title bar's close button; on a screen smaller than
// the window it asks for, the whole window fits under weston's panel. On sway (headless), the
// compositor's own request to close the window ends it the same way.
#include "app/app_identity.h"
#include "program_setup.h"

#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/tiling_compositor.h>
#include <vtest/virtual_display.h>
#include <vtest/wayland_compositor.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>

using namespace vintor;
using namespace accounts_test;
using vtest::fileText;
using vtest::KamailioRegistrar;
using vtest::testPassword;
using vtest::TestProcess;
using vtest::TilingCompositor;
using vtest::VirtualDisplay;
using vtest::WaylandCompositor;

namespace {

const QStringList users = {QStringLiteral("alba"), QStringLiteral("bruno")};
const QSize screenSize(1600, 1000);

/// The part of `screen` that differs from the bare desktop `desktop`: the rows and columns
/// where many pixels changed (looked at every fourth pixel), so that the panel's clock and
/// the pointer do not count.
QRect changedArea(const QImage &desktop, const QImage &screen)
{
    if (desktop.size() != screen.size())
        return {};
    QList<int> rows(screen.height()), columns(screen.width());
    for (int y = 0; y < screen.height(); y += 4)
        for (int x = 0; x < screen.width(); x += 4)
            if (screen.pixel(x, y) != desktop.pixel(x, y)) {
                ++rows[y];
                ++columns[x];
            }
    constexpr int many = 60;
    QRect changed;
    for (int y = 0; y < screen.height(); y += 4)
        for (int x = 0; x < screen.width(); x += 4)
            if (rows[y] >= many && columns[x] >= many)
                changed = changed.united(QRect(x, y, 4, 4));
    return changed;
}

/// How many different colours `area` of `image` holds (at most `enough`).
int coloursIn(const QImage &image, const QRect &area, int enough)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom() && colours.size() < enough; y += 2)
        for (int x = area.left(); x <= area.right() && colours.size() < enough; x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

/// The words tesseract reads in `area` of `screen`, on one line (twice the size and made black
/// on white, as a person's eye would take the window's text).
QString readText(const QImage &screen, const QRect &area, const QString &folder)
{
    QImage part = screen.copy(area)
                      .convertToFormat(QImage::Format_Grayscale8)
                      .scaled(area.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < part.height(); ++y) {
        uchar *row = part.scanLine(y);
        for (int x = 0; x < part.width(); ++x)
            row[x] = row[x] < 140 ? 0 : 255;
    }
    const QString path = folder + QStringLiteral("/read.png");
    part.save(path);
    QProcess tesseract;
    // One thread: tesseract's OpenMP threads spin while they wait for each other, which on a
    // busy machine makes one reading take many times as long (seconds instead of a fraction).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    tesseract.start(QStringLiteral("tesseract"), {path, QStringLiteral("stdout"),
                                                  QStringLiteral("--psm"), QStringLiteral("11")});
    if (!tesseract.waitForFinished(20000))
        tesseract.kill();
    return QString::fromUtf8(tesseract.readAllStandardOutput()).simplified();
}

class WaylandEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(QStringLiteral(HOST_PROGRAM_PATH)));
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
            << "weston is not installed (tools/packages.txt)";
        installAppIdentity();
        ASSERT_TRUE(_folder.isValid());
        _registrar = std::make_unique<KamailioRegistrar>(_folder.path());
        ASSERT_TRUE(_registrar->start()) << _registrar->log().toStdString();
        storeLines();
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    }
    void TearDown() override
    {
        _second.stop();
        _program.stop();
        _compositor.stop();
        _tiling.stop();
        _display.stop();
    }

    /// One central on the registrar and the lines marked for automatic registration, stored
    /// through the real plug-ins (records in SQLite, passwords in the keychain).
    void storeLines()
    {
        vintor_e2e::storeLines({QStringLiteral("pbx-wayland"), QStringLiteral("Kamailio de prueba"),
                                _registrar->port(), vintor_e2e::linesOf(users)});
    }

    /// Starts the real program in `environment` and waits for its lines to register; false
    /// (with the failure added) when they do not.
    bool launch(const QStringList &environment)
    {
        // Built with AddressSanitizer, the program's allocations are traced through every
        // frame: Mesa's EGL driver, which Qt's Wayland platform loads, keeps memory to the end
        // and is unloaded before the leak report, which can name it only by the frames under
        // it (see lsan.supp).
        return vintor_e2e::startRegistering(
            _program, QStringLiteral(HOST_PROGRAM_PATH), programLog(),
            environment + QStringList{QStringLiteral("ASAN_OPTIONS=fast_unwind_on_malloc=0")},
            *_registrar, users);
    }

    /// Starts the real program on the compositor, waits for its lines to register and for
    /// its window (at least `least` in size) to be drawn on the output; the window's area.
    QRect startProgram(QSize least = QSize(800, 500))
    {
        // (the desktop shell draws its panel first, its background a moment later)
        _compositor.waitForStill(1000, 10000);
        const QImage desktop = _compositor.grab();
        EXPECT_FALSE(desktop.isNull()) << _compositor.log().toStdString();
        if (!launch(_compositor.environment()))
            return {};
        // The shell drawn: a window-sized area of many colours (texts, icons), holding still.
        QRect window;
        vtest::waitUntil(
            [&] {
                const QImage screen = _compositor.grab();
                window = changedArea(desktop, screen);
                return window.width() >= least.width() && window.height() >= least.height() &&
                       coloursIn(screen, window, 64) >= 64;
            },
            20000, 200);
        _compositor.waitForStill(1000, 10000);
        return window;
    }

    /// weston with a seat (a window of a virtual X display, whose keyboard and pointer are
    /// that display's), the keyboard given to weston's window, the program started on it and
    /// the pointer over the program's window; the program's window area (on the X display too).
    QRect startSeated(QSize screen = screenSize, QSize least = QSize(800, 500))
    {
        if (!_display.start(screen + QSize(0, 40))) {
            ADD_FAILURE() << _display.log().toStdString();
            return {};
        }
        if (!_compositor.startOnX11(_display.display(), screen)) {
            ADD_FAILURE() << _compositor.log().toStdString();
            return {};
        }
        // The X keyboard goes to weston's window before any Wayland window is there: weston
        // takes the keyboard from its focused window when its X window loses the X focus and
        // does not always give it back when the focus returns (its X backend can miss the
        // focus coming in), so that a focus moved after the program's window mapped could
        // leave that window without the keyboard for good.
        const QString weston = _display
                                   .xdotool({QStringLiteral("search"), QStringLiteral("--class"),
                                             QStringLiteral("Weston")})
                                   .section(QLatin1Char('\n'), 0, 0)
                                   .trimmed();
        if (weston.isEmpty()) {
            ADD_FAILURE() << "no weston window on " << _display.display().toStdString();
            return {};
        }
        _display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), weston});
        const QRect window = startProgram(least);
        if (window.width() < least.width()) {
            ADD_FAILURE() << "window " << window.width() << "x" << window.height() << "\n"
                          << fileText(programLog()).toStdString();
            return {};
        }
        _display.xdotool({QStringLiteral("mousemove"), QString::number(window.center().x()),
                          QString::number(window.center().y())});
        return window;
    }

    [[nodiscard]] QString programLog() const
    {
        return _folder.filePath(QStringLiteral("program.log"));
    }

    /// Waits for the program to end on its own within 5 s of `since`, successfully, with each
    /// line unregistered once.
    void expectEndsCleanlyWithin5s(const QElapsedTimer &since)
    {
        int exitCode = -2;
        ASSERT_TRUE(_program.waitForExit(8000, &exitCode)) << "still running\n"
                                                           << fileText(programLog()).toStdString();
        EXPECT_LE(since.elapsed(), 5000);
        EXPECT_EQ(exitCode, 0) << fileText(programLog()).toStdString();
        EXPECT_TRUE(_registrar->registeredUsers().isEmpty()) << _registrar->log().toStdString();
        for (const QString &user : users)
            EXPECT_EQ(_registrar->unregistersOf(user), 1) << user.toStdString();
    }

    QTemporaryDir _folder;
    std::unique_ptr<KamailioRegistrar> _registrar;
    VirtualDisplay _display{_folder.path()};
    WaylandCompositor _compositor{_folder.path()};
    TilingCompositor _tiling{_folder.path()};
    TestProcess _program;
    TestProcess _second;
};

} // namespace

TEST_F(WaylandEndToEnd, Headless_WindowDraws_SecondLaunchHandsOver_SignalEndsIt)
{
    // GIVEN weston headless: a Wayland socket, no X display, no seat
    ASSERT_TRUE(_compositor.start(screenSize)) << _compositor.log().toStdString();

    // WHEN the program starts on it
    const QRect window = startProgram();
    if (HasFatalFailure() || HasFailure())
        return;

    // THEN its window shows the shell, drawn (a screenshot for people to look at)
    EXPECT_TRUE(_compositor.screenshot(QStringLiteral(SCREENSHOT_DIR "/wayland_window.png")));
    ASSERT_GE(window.width(), 800) << fileText(programLog()).toStdString();
    ASSERT_GE(window.height(), 500) << fileText(programLog()).toStdString();
    ASSERT_TRUE(_program.running()) << fileText(programLog()).toStdString();

    // WHEN it is launched again
    ASSERT_TRUE(_second.start(QStringLiteral(HOST_PROGRAM_PATH), {},
                              _folder.filePath(QStringLiteral("second.log")),
                              _compositor.environment()));
    // THEN the second launch hands over and ends at once; the first runs on with its lines
    int secondExit = -2;
    ASSERT_TRUE(_second.waitForExit(10000, &secondExit))
        << fileText(_folder.filePath(QStringLiteral("second.log"))).toStdString();
    EXPECT_EQ(secondExit, 0)
        << fileText(_folder.filePath(QStringLiteral("second.log"))).toStdString();
    EXPECT_TRUE(_program.running()) << fileText(programLog()).toStdString();

    // WHEN the program is sent SIGTERM (weston 10 asks no window to close, and a seatless
    // compositor carries no keys)
    QElapsedTimer since;
    since.start();
    ASSERT_EQ(::kill(pid_t(_program.pid()), SIGTERM), 0);
    // THEN it ends by itself within 5 s with the lines unregistered
    expectEndsCleanlyWithin5s(since);
}

TEST_F(WaylandEndToEnd, SmallScreen_TheWholeWindowFitsUnderThePanel_ToastAndBottomBarShow)
{
    // GIVEN weston with a seat (a real keyboard, no on-screen one) on a screen lower and
    // narrower than the program's first window, its desktop shell's panel along the top, and
    // the program started on it
    const QSize small(600, 820);
    _compositor.setOnScreenKeyboard(false);
    const QRect window = startSeated(small, QSize(400, 500));
    if (HasFatalFailure() || HasFailure())
        return;
    // WHEN a number nobody answers for is dialled
    _display.xdotool({QStringLiteral("type"), QStringLiteral("1001")});
    _display.xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    // THEN the toast saying why the call failed shows on the screen (a screenshot of that
    // moment for people to look at)
    QImage screen;
    QString read;
    EXPECT_TRUE(vtest::waitUntil(
        [&] {
            screen = _compositor.grab();
            read = readText(screen, window, _folder.path());
            return read.contains(QStringLiteral("1001")) && read.contains(QStringLiteral("404"));
        },
        15000, 300))
        << "read: " << read.toStdString();
    EXPECT_TRUE(screen.save(QStringLiteral(SCREENSHOT_DIR "/wayland_window_small_screen.png")));
    // AND once the toast has gone, the window's bottom lies on the screen: the narrow layout's
    // bottom bar shows its labels along the screen's lower edge
    const QStringList labels{QStringLiteral("Teclado"), QStringLiteral("Agenda"),
                             QStringLiteral("Llamadas"), QStringLiteral("Ajustes")};
    QString bar;
    EXPECT_TRUE(vtest::waitUntil(
        [&] {
            screen = _compositor.grab();
            bar = readText(screen, QRect(0, screen.height() - 90, screen.width(), 90),
                           _folder.path());
            return std::all_of(labels.cbegin(), labels.cend(),
                               [&](const QString &label) { return bar.contains(label); });
        },
        20000, 300))
        << "read: " << bar.toStdString();
    EXPECT_TRUE(screen.save(QStringLiteral(SCREENSHOT_DIR "/wayland_window_small_screen_bar.png")));
}

TEST_F(WaylandEndToEnd, WithAKeyboard_CtrlQEndsItThroughTheExitPath)
{
    // GIVEN weston with a seat and its defaults (its on-screen keyboard comes up over the
    // window when the dialer's field takes the focus), and the program on it with its lines
    // registered
    const QRect window = startSeated();
    if (HasFatalFailure() || HasFailure())
        return;

    // WHEN digits are typed
    ASSERT_FALSE(
        readText(_compositor.grab(), window, _folder.path()).contains(QStringLiteral("4455")));
    _display.xdotool({QStringLiteral("type"), QStringLiteral("4455")});
    // THEN the dialer shows them as its number: the real keyboard's keys reach the field
    // while the on-screen keyboard shows
    QString read;
    EXPECT_TRUE(vtest::waitUntil(
        [&] {
            read = readText(_compositor.grab(), window, _folder.path());
            return read.contains(QStringLiteral("4455"));
        },
        10000, 300))
        << "read: " << read.toStdString();
    EXPECT_TRUE(_compositor.screenshot(QStringLiteral(SCREENSHOT_DIR "/wayland_window_typed.png")));

    // WHEN Ctrl+Q is pressed
    QElapsedTimer since;
    since.start();
    _display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    // THEN the program ends by itself within 5 s with the lines unregistered
    expectEndsCleanlyWithin5s(since);
}

TEST_F(WaylandEndToEnd, WithAPointer_TheTitleBarsCloseButtonEndsItThroughTheExitPath)
{
    // GIVEN weston with a seat, and the program on it with its lines registered (no tray on
    // this desktop, so closing the window ends the program)
    const QRect window = startSeated();
    if (HasFatalFailure() || HasFailure())
        return;
    // (the X pointer started in the middle of the display, inside weston's window, which may
    // have missed its entering then: it comes in from the strip below weston's window, as a
    // person's pointer does, so that weston sees it enter)
    _display.xdotool({QStringLiteral("mousemove"), QStringLiteral("10"),
                      QString::number(screenSize.height() + 20)});
    // (Qt draws the title bar on Wayland: its close button is the last one, at the top right)
    const QPoint closeButton(window.right() - 12, window.top() + 14);
    _display.xdotool({QStringLiteral("mousemove"), QString::number(closeButton.x()),
                      QString::number(closeButton.y())});
    EXPECT_TRUE(
        _compositor.screenshot(QStringLiteral(SCREENSHOT_DIR "/wayland_window_close_button.png")));

    // WHEN its close button is clicked
    QElapsedTimer since;
    since.start();
    _display.xdotool({QStringLiteral("click"), QStringLiteral("1")});
    // THEN the program ends by itself within 5 s with the lines unregistered
    expectEndsCleanlyWithin5s(since);
}

TEST_F(WaylandEndToEnd, TheCompositorsCloseRequest_EndsItThroughTheExitPath)
{
    // GIVEN a compositor that asks windows to close (sway, headless; weston 10 asks none), and
    // the program on it with its lines registered (no tray on this desktop, so closing the
    // window ends the program)
    ASSERT_TRUE(_tiling.start(screenSize)) << _tiling.log().toStdString();
    ASSERT_TRUE(launch(_tiling.environment()));
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _tiling.windowAppIds().contains(QStringLiteral("vintor-doduror")); }, 20000,
        200))
        << _tiling.windowAppIds().join(QStringLiteral(", ")).toStdString() << "\n"
        << fileText(programLog()).toStdString();

    // WHEN the compositor asks its window to close, as the desktop's close does
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(_tiling.askToClose(QStringLiteral("vintor-doduror")))
        << _tiling.log().toStdString();
    // THEN the program ends by itself within 5 s with the lines unregistered
    expectEndsCleanlyWithin5s(since);
}
