#pragma once

#include "vtest/test_process.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace vtest {

/// A Wayland compositor of its own (weston 10 with its desktop shell, drawing with pixman), on
/// a socket in a private runtime folder, with what a test does on it: look at the screen
/// (weston-screenshooter, which weston's --debug allows).
///
/// Headless, weston has no seat at all: no keyboard, no pointer. Started on an X display
/// instead (weston's X11 back end, as a window of that display), it has one seat with that
/// display's keyboard and pointer, which xdotool drives on the X side.
class WaylandCompositor
{
public:
    explicit WaylandCompositor(const QString &folder) : _folder(folder) {}
    /// Whether weston starts its on-screen keyboard, which shows over the bottom of the screen
    /// when a text field asks for it (weston's default, and this one's); set before starting.
    /// Off, the desktop is one with a real keyboard only.
    void setOnScreenKeyboard(bool shown) { _onScreenKeyboard = shown; }
    /// Starts weston headless with one output of `size`; false when it does not come up
    /// within 10 s or its desktop is not drawn within 10 s more.
    bool start(QSize size = QSize(1600, 1000));
    /// Starts weston as a window of X display `xDisplay`, with one output of `size`.
    bool startOnX11(const QString &xDisplay, QSize size = QSize(1600, 1000));
    void stop() { _process.stop(); }
    [[nodiscard]] bool running() { return _process.running(); }
    /// The socket's full path (what WAYLAND_DISPLAY names), once started.
    [[nodiscard]] QString socket() const { return _socket; }
    /// The environment of a program on this compositor as on a Wayland desktop: the socket
    /// named and no X display, Qt left to pick its platform.
    [[nodiscard]] QStringList environment() const;
    [[nodiscard]] QString log() const { return fileText(_log()); }

    /// The whole output now (a null image when it cannot be read).
    [[nodiscard]] QImage grab() const;
    /// Waits until the output has not changed for `stillMs`; false on time-out.
    bool waitForStill(int stillMs, int timeoutMs) const;
    /// Saves the output as a PNG file.
    bool screenshot(const QString &pngPath) const;

private:
    bool _start(const QStringList &backendArgs, const QStringList &environment);
    [[nodiscard]] QString _log() const { return _folder + QStringLiteral("/weston.log"); }

    QString _folder;
    QString _runtime;
    QString _socket;
    bool _onScreenKeyboard = true;
    TestProcess _process;
};

} // namespace vtest
