#pragma once

#include <QObject>

namespace vhost {

/// The application's delegate: the quit rule for the last window, the one way out of the
/// program and the hand-over when the program is launched again while it runs.
///
/// Every way the program can be asked to end (the window closing while close-to-tray is off,
/// the platform's or the session's quit, a termination signal) becomes one exit request to
/// the App library through the UI engine; the process ends only when App has approved it.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    /// Takes over the platform's quit: the toolkit no longer quits by itself when the last
    /// window closes, and its quit events (session end, platform quit) become exit requests.
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    /// Closing the last window quits unless close-to-tray is on.
    static bool applicationShouldTerminateAfterLastWindowClosed();

    /// Asks the application to exit: an exit request to App through the main window's engine;
    /// the process ends when App approves it. A request while one is answered is ignored.
    /// Without a main window the program ends at once.
    static void terminate();

    /// A second launch asked this instance to come forward: shows the main window as the tray
    /// does. Always answers true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace vhost
