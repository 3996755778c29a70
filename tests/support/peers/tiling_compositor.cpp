/*
 * Runs a headless sway as a child process in a runtime folder of its own and lets tests inspect
 * and control it. start() prepares the folder, launches sway and waits for its two sockets, whose
 * paths it keeps in _wayland and _socket. Window queries and close requests go through swaymsg on
 * _socket, screenshots through grim on _wayland. stop() ends the process before it deletes the
 * folder.
 */
#include "vtest/tiling_compositor.h"

#include "poll_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>
#include <unistd.h>

namespace vtest {

namespace {

// Serves as both user id and group id.
constexpr uid_t nobody = 65534;

// Goes depth first through tiled and floating children. A node whose app_id is missing or null
// adds nothing, and an application with two windows is listed twice.
void collectAppIds(const QJsonObject &node, QStringList &into)
{
    const QString appId = node.value(QStringLiteral("app_id")).toString();
    if (!appId.isEmpty())
        into << appId;
    for (const QString &children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")})
        for (const QJsonValue &child : node.value(children).toArray())
            collectAppIds(child.toObject(), into);
}

} // namespace

TilingCompositor::~TilingCompositor()
{
    stop();
}

bool TilingCompositor::start(QSize size)
{
    // As root, the folder and the config are handed to "nobody" and setpriv switches to that user,
    // who could not enter the 0700 folder otherwise.
    const bool asRoot = ::geteuid() == 0;
    // The runtime folder lies outside the test's private folder, which "nobody" cannot enter.
    _runtime = QStringLiteral("/tmp/vtest-sway-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(reinterpret_cast<quintptr>(this), 0, 16);
    // Sockets left under the same name would be taken for those of the new compositor.
    QDir(_runtime).removeRecursively();
    if (!QDir().mkpath(_runtime))
        return false;
    ::chmod(QFile::encodeName(_runtime).constData(), 0700);
    if (asRoot && ::chown(QFile::encodeName(_runtime).constData(), nobody, nobody) != 0)
        return false;
    const QString config = _runtime + QStringLiteral("/config");
    {
        // The inner block closes the file, and so flushes it, before sway reads it. A size of 1280
        // by 720 gives "output HEADLESS-1 resolution 1280x720".
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("output HEADLESS-1 resolution %1x%2\n")
                       .arg(size.width())
                       .arg(size.height())
                       .toUtf8());
    }
    if (asRoot && ::chown(QFile::encodeName(config).constData(), nobody, nobody) != 0)
        return false;

    QStringList args;
    if (asRoot)
        args << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(nobody)
             << QStringLiteral("--regid=%1").arg(nobody) << QStringLiteral("--clear-groups");
    // env -i empties the environment, so the test's own DISPLAY or WAYLAND_DISPLAY does not reach
    // sway. The WLR_ variables make it run without a screen or input devices and render in
    // software.
    args << QStringLiteral("env") << QStringLiteral("-i") << QStringLiteral("PATH=/usr/bin:/bin")
         << QStringLiteral("XDG_RUNTIME_DIR=") + _runtime << QStringLiteral("HOME=") + _runtime
         << QStringLiteral("WLR_BACKENDS=headless") << QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1")
         << QStringLiteral("WLR_RENDERER=pixman") << QStringLiteral("sway")
         << QStringLiteral("--config") << config;
    // _process follows timeout, not sway; timeout passes the SIGTERM of stop() on to sway, and
    // ends it by itself after 300 s.
    const QString timeout = QStringLiteral("timeout");
    if (!_process.start(timeout, QStringList{QStringLiteral("300")} + args, _log()))
        return false;
    // sway names its sockets itself: the Wayland one "wayland-N", its command one
    // "sway-ipc.<uid>.<pid>.sock".
    QString wayland;
    const bool up = pollUntil(
        [&] {
            // QDir::System is needed to list sockets. The single "?" keeps out the lock file, such
            // as wayland-1.lock.
            const QDir dir(_runtime);
            const QStringList waylands =
                dir.entryList({QStringLiteral("wayland-?")}, QDir::System | QDir::Files);
            const QStringList commands =
                dir.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System | QDir::Files);
            if (!waylands.isEmpty() && !commands.isEmpty()) {
                wayland = dir.filePath(waylands.first());
                _socket = dir.filePath(commands.first());
            }
            return !_socket.isEmpty() || !_process.running();
        },
        10000);
    if (!up || !_process.running())
        return false;
    _wayland = wayland;
    return true;
}

void TilingCompositor::stop()
{
    _process.stop();
    // An empty path means the current directory to QDir, so without this check a stop() before any
    // start() would delete that.
    if (!_runtime.isEmpty())
        QDir(_runtime).removeRecursively();
}

QStringList TilingCompositor::environment() const
{
    // _wayland is an absolute path, so a client finds the socket without sharing sway's
    // XDG_RUNTIME_DIR. The empty values override what the client would inherit.
    return {QStringLiteral("WAYLAND_DISPLAY=") + _wayland, QStringLiteral("DISPLAY="),
            QStringLiteral("QT_QPA_PLATFORM=")};
}

QString TilingCompositor::_command(const QStringList &args) const
{
    QProcess process;
    process.start(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-s"), _socket} + args);
    // A timeout, a failed start and a non-zero exit all give empty text, which callers parse as an
    // empty document: no windows, or a refused close.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

QStringList TilingCompositor::windowAppIds() const
{
    QStringList ids;
    collectAppIds(QJsonDocument::fromJson(
                      _command({QStringLiteral("-t"), QStringLiteral("get_tree")}).toUtf8())
                      .object(),
                  ids);
    return ids;
}

bool TilingCompositor::screenshot(const QString &pngPath) const
{
    QProcess grim;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), _wayland);
    grim.setProcessEnvironment(environment);
    grim.start(QStringLiteral("grim"), {pngPath});
    if (!grim.waitForFinished(10000)) {
        grim.kill();
        grim.waitForFinished(1000);
        return false;
    }
    return grim.exitCode() == 0 && QFileInfo::exists(pngPath);
}

bool TilingCompositor::askToClose(const QString &appId) const
{
    const QJsonArray replies =
        QJsonDocument::fromJson(
            _command({QStringLiteral("[app_id=\"%1\"] kill").arg(appId)}).toUtf8())
            .array();
    // Success means that sway accepted the command; the window is only asked to close and may
    // still be open.
    return !replies.isEmpty() &&
           replies.first().toObject().value(QStringLiteral("success")).toBool();
}

} // namespace vtest
