#pragma once

#include <QObject>

namespace vhost {

/// The application's delegate: the quit rule for the last window and the hand-over when the
/// program is launched again while it runs.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);

    /// Closing the last window quits unless close-to-tray is on.
    static bool applicationShouldTerminateAfterLastWindowClosed();
    /// Applies the quit rule to the running application.
    static void applyQuitRule();

    /// A second launch asked this instance to come forward: shows the main window as the tray
    /// does. Always answers true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
};

} // namespace vhost
