/*
 * Runs weston as a child process for tests and looks at its screen through weston's own
 * screenshooter. Both public starts only choose a backend and its environment; _start does the
 * work and sets the runtime folder and socket path that environment() and grab() read, so a start
 * has to come before either. Readiness, stillness and saved screenshots are all judged from what
 * grab() returns, where a null image means that no picture was taken.
 */
#include "vtest/wayland_compositor.h"

#include "poll_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace vtest {

namespace {

/// A screen that reads as one colour is a desktop not drawn yet.
bool drawn(const QImage &image)
{
    // A failed grab counts as not drawn, so _start tries again instead of giving up.
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    // A grid of every seventh pixel is enough to meet a second colour: an 800x600 screen takes at
    // most 115 x 86 = 9890 looks instead of 480000. Something smaller than the grid's step can
    // fall between the looks.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

bool WaylandCompositor::start(QSize size)
{
    return _start({QStringLiteral("--backend=headless-backend.so"),
                   QStringLiteral("--width=%1").arg(size.width()),
                   QStringLiteral("--height=%1").arg(size.height())},
                  {});
}

bool WaylandCompositor::startOnX11(const QString &xDisplay, QSize size)
{
    // xDisplay needs its leading colon, as in ":150": _start recognises an X display by the text
    // "DISPLAY=:" and otherwise adds an empty DISPLAY after this one.
    return _start({QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--output-count=1"),
                   QStringLiteral("--width=%1").arg(size.width()),
                   QStringLiteral("--height=%1").arg(size.height())},
                  {QStringLiteral("DISPLAY=") + xDisplay});
}

bool WaylandCompositor::_start(const QStringList &backendArgs, const QStringList &environment)
{
    // A runtime folder of its own, private as weston wants it; the socket is named by its full
    // path, so that the program keeps the test's own runtime folder.
    _runtime = _folder + QStringLiteral("/weston-runtime");
    QDir().mkpath(_runtime);
    ::chmod(QFile::encodeName(_runtime).constData(), 0700);
    // weston gets the bare name and creates the socket inside XDG_RUNTIME_DIR; _socket is the same
    // place as a full path.
    const QString name = QStringLiteral("wayland-test-%1").arg(QCoreApplication::applicationPid());
    _socket = _runtime + QLatin1Char('/') + name;
    // weston's defaults, or the same with no input method (an empty path starts none).
    QString config = QStringLiteral("--no-config");
    if (!_onScreenKeyboard) {
        const QString ini = _folder + QStringLiteral("/weston.ini");
        // The file is flushed and closed as it leaves this block, before weston is started to read
        // it.
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly) || file.write("[input-method]\npath=\n") < 0)
            return false;
        config = QStringLiteral("--config=") + ini;
    }
    // The first argument belongs to timeout: weston is ended after 300 seconds even if the test
    // never stops it. --debug lets the screenshooter in, and an idle time of 0 keeps the screen
    // from fading out during a long test.
    QStringList args{QStringLiteral("300"),
                     QStringLiteral("weston"),
                     QStringLiteral("--use-pixman"),
                     config,
                     QStringLiteral("--socket=") + name,
                     QStringLiteral("--debug"),
                     QStringLiteral("--idle-time=0")};
    args << backendArgs;
    QStringList env{QStringLiteral("XDG_RUNTIME_DIR=") + _runtime,
                    QStringLiteral("WAYLAND_DISPLAY=")};
    env << environment;
    // The headless start passes no environment, so it gets an empty DISPLAY here; with
    // "DISPLAY=:150" from startOnX11 nothing is added.
    if (!environment.join(QLatin1Char(' ')).contains(QStringLiteral("DISPLAY=:")))
        env << QStringLiteral("DISPLAY=");
    if (!_process.start(QStringLiteral("timeout"), args, _log(), env))
        return false;
    // The poll also ends when the process does, so a weston that cannot start fails at once and
    // not after ten seconds. The second check tells that case from a socket that has appeared.
    if (!pollUntil([&] { return QFileInfo::exists(_socket) || !_process.running(); }, 10000) ||
        !_process.running())
        return false;
    // The desktop shell draws its background a moment after the socket appears.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        if (drawn(grab()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

QStringList WaylandCompositor::environment() const
{
    // The empty values override the test's own session, including the "offscreen" platform that
    // test_main.cpp sets, for a program given this list.
    return {QStringLiteral("WAYLAND_DISPLAY=") + _socket, QStringLiteral("DISPLAY="),
            QStringLiteral("QT_QPA_PLATFORM=")};
}

QImage WaylandCompositor::grab() const
{
    // The screenshooter writes "wayland-screenshot-<time>.png" into its working folder.
    QTemporaryDir into(_folder + QStringLiteral("/shot-XXXXXX"));
    // With a new folder for each grab, the listing below can hold only this grab's picture. The
    // folder is removed on return, after the image has been read into memory.
    if (!into.isValid())
        return {};
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime);
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), _socket);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(into.path());
    process.start(QStringLiteral("weston-screenshooter"), {});
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    const QStringList shots =
        QDir(into.path()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    if (shots.isEmpty())
        return {};
    // One pixel format for every grab, so that waitForStill compares like with like.
    return QImage(into.filePath(shots.last())).convertToFormat(QImage::Format_RGB32);
}

bool WaylandCompositor::waitForStill(int stillMs, int timeoutMs) const
{
    QImage last = grab();
    QElapsedTimer unchanged, waited;
    unchanged.start();
    waited.start();
    // Stillness is counted from the last change seen: with stillMs 500 and a change noticed at 300
    // ms, the earliest success is at about 800 ms. Success also needs a grab equal to the one
    // before, even with stillMs 0.
    while (waited.elapsed() < timeoutMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QImage now = grab();
        if (now != last) {
            last = std::move(now);
            unchanged.restart();
        } else if (unchanged.elapsed() >= stillMs) {
            return true;
        }
    }
    return false;
}

bool WaylandCompositor::screenshot(const QString &pngPath) const
{
    QDir().mkpath(QFileInfo(pngPath).absolutePath());
    const QImage screen = grab();
    return !screen.isNull() && screen.save(pngPath);
}

} // namespace vtest
