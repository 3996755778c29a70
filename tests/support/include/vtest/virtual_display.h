#pragma once

#include "vtest/test_process.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace vtest {

/// A virtual X display of its own (Xvfb picks a free display number itself), and what a test
/// does on it as a person would: find a program's window, click, type, press keys (xdotool),
/// look at the screen.
class VirtualDisplay
{
public:
    explicit VirtualDisplay(const QString &folder) : _folder(folder) {}
    /// Starts Xvfb with one screen of `size`; false when it does not come up within 5 s. It
    /// ends by itself after `lifetimeSeconds` (a benchmark that runs longer gives more).
    bool start(QSize size = QSize(1600, 1000), int lifetimeSeconds = 300);
    void stop() { _process.stop(); }
    /// ":<number>", once started.
    [[nodiscard]] QString display() const { return _display; }
    /// The environment of a program drawn on this display with Qt's xcb platform.
    [[nodiscard]] QStringList environment() const;
    [[nodiscard]] QString log() const { return fileText(_log()); }

    /// Runs xdotool on this display (bounded in time); gives its output.
    QString xdotool(const QStringList &args) const;
    /// Runs a short X client (xprop, xwininfo, …) on the display to its end; its standard output.
    QString run(const QString &program, const QStringList &args) const;
    /// The id of the viewable window of process `pid` named `name`; empty when there is none.
    [[nodiscard]] QString windowOf(qint64 pid, const QString &name) const;

    /// The whole screen now, as the X server holds it (a null image when it cannot be read).
    [[nodiscard]] QImage grab() const;
    /// Waits until the screen shows something other than `before`; false on time-out.
    bool waitForChange(const QImage &before, int timeoutMs) const;
    /// Waits until the screen has not changed for `stillMs`; false on time-out.
    bool waitForStill(int stillMs, int timeoutMs) const;
    /// Saves the screen as a PNG file.
    bool screenshot(const QString &pngPath) const;

private:
    [[nodiscard]] QString _log() const { return _folder + QStringLiteral("/xvfb.log"); }

    QString _folder;
    QString _display;
    TestProcess _process;
};

} // namespace vtest
