#pragma once

#include "vtest/test_process.h"

#include <QSize>
#include <QString>
#include <QStringList>

namespace vtest {

/// A second Wayland compositor, of another family than weston: sway, headless, drawing with
/// pixman, on a socket in a private runtime folder. Unlike weston 10 it asks a window to close
/// (xdg_toplevel.close), as a desktop's close button, window menu or Alt+F4 does; a test asks
/// it through sway's own command socket.
///
/// sway refuses to run as root: when the test runs as root, sway runs as the unprivileged
/// user "nobody", and its runtime folder (which the program's root can still open) is theirs.
class TilingCompositor
{
public:
    explicit TilingCompositor(const QString &folder) : _folder(folder) {}
    ~TilingCompositor();
    TilingCompositor(const TilingCompositor &) = delete;
    TilingCompositor &operator=(const TilingCompositor &) = delete;

    /// Starts sway headless with one output of `size`; false when its sockets do not come up
    /// within 10 s.
    bool start(QSize size = QSize(1600, 1000));
    void stop();
    /// The environment of a program on this compositor as on a Wayland desktop: the socket
    /// named and no X display, Qt left to pick its platform.
    [[nodiscard]] QStringList environment() const;
    /// The Wayland socket's full path, once started.
    [[nodiscard]] QString socket() const { return _wayland; }
    [[nodiscard]] QString log() const { return fileText(_log()); }

    /// The app ids of the windows on the compositor's screen now.
    [[nodiscard]] QStringList windowAppIds() const;
    /// Saves the output as a PNG file (grim); false when it could not be read.
    bool screenshot(const QString &pngPath) const;
    /// Asks the windows of `appId` to close, as the desktop's close does; false when sway
    /// did not take the command.
    bool askToClose(const QString &appId) const;

private:
    [[nodiscard]] QString _log() const { return _folder + QStringLiteral("/sway.log"); }
    [[nodiscard]] QString _command(const QStringList &args) const;

    QString _folder;
    QString _runtime;
    QString _wayland;
    QString _socket;
    TestProcess _process;
};

} // namespace vtest
