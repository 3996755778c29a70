#pragma once

#include <QPointer>
#include <QQuickWindow>

#include <memory>

namespace vengine {
class ViewController;
}

namespace vhost {

/// The program's one main window. It hosts the UI engine's content and answers the window
/// channel through which the App library's tray service asks to close or minimise to the tray
/// and to show the window again.
class MainWindow : public QQuickWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWindow *parent = nullptr);
    ~MainWindow() override;

    /// While true, a minimised window is hidden. False at every start.
    bool minimizeToTray() const { return _minimizeToTray; }
    void setMinimizeToTray(bool value) { _minimizeToTray = value; }

    /// While true, closing the last window does not quit; while false, closing it asks the
    /// application to exit. False at every start; kept in memory.
    static bool closeToTray();
    static void setCloseToTray(bool value);

    /// The main window, while it exists.
    static MainWindow *main();

    /// Builds the window's content: the engine's view controller (which loads App from
    /// `appLibrary`; an empty path loads nothing), the plug-ins, the window channel and the
    /// minimise observer. Returns false, with the reason, when App cannot be opened.
    bool awakeFromNib(const QString &appLibrary, const QStringList &arguments,
                      QString *error = nullptr);

    /// Un-minimises, raises and activates the window.
    void showFromTray();

    /// Shows the window for the first time: its content `size`, or the screen's available area
    /// when that is smaller, centred on the screen. Once the window manager has framed it, the
    /// frame (title bar included) is fitted into the available area and centred again. On
    /// Wayland the compositor places the window, and the available area is the room it gives a
    /// window (the output less its panels) when it tells it.
    void showCentred(QSize size);

    vengine::ViewController *viewController() const { return _viewController; }

protected:
    bool event(QEvent *event) override;

private:
    void onWindowStateChanged(Qt::WindowState state);

    /// Places the window centred in the screen's available area, frame included.
    void placeCentred();

    bool _minimizeToTray = false;
    /// The content size asked for by `showCentred`; empty once the framed window was placed.
    QSize _centredSize;
    /// The room the compositor gives the window, where the platform's screen cannot tell it
    /// (empty: the screen's available geometry).
    QSize _workArea;
    vengine::ViewController *_viewController = nullptr;
};

/// The desktop's quit shortcut (Ctrl+Q; Cmd+Q on macOS) in the window it filters: it asks the
/// application to exit through App, whatever the tray settings say, as the tray's "Salir" does.
class QuitShortcut : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

/// The window channel's handler, holding the window weakly.
void installWindowChannel(vengine::ViewController *controller, QPointer<MainWindow> window);

} // namespace vhost
