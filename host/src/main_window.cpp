#include "main_window.h"

#include "app_delegate.h"
#ifdef VINTOR_HOST_X11
#include "map_request_retry.h"
#endif
#include "register_plugins.h"
#ifdef VINTOR_HOST_WAYLAND
#include "wayland_session.h"
#endif

#include <vengine/engine.h>
#include <vengine/method_channel.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>

namespace vhost {

namespace {
bool g_closeToTray = false;
/// Only an X11 window manager lets a program place its window; a Wayland compositor places
/// it itself.
bool placesItsOwnWindows()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}
QPointer<MainWindow> &mainWindowRef()
{
    static QPointer<MainWindow> window;
    return window;
}
} // namespace

MainWindow::MainWindow(QWindow *parent) : QQuickWindow(parent)
{
    _minimizeToTray = false;
#ifdef VINTOR_HOST_X11
    // A window manager starting together with the program may leave the window unshown.
    new MapRequestRetry(this);
#endif
    // The desktop's quit shortcut ends the program like any other request to quit.
    installEventFilter(new QuitShortcut(this));
}

MainWindow::~MainWindow() = default;

bool QuitShortcut::eventFilter(QObject *watched, QEvent *event)
{
    // Seen before the window hands the key to its focused item, as a shortcut is. (A
    // QShortcut would never fire here: with a widget application, Qt matches shortcuts only
    // in widget windows.)
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Quit)) {
        if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
            AppDelegate::terminate();
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool MainWindow::closeToTray()
{
    return g_closeToTray;
}

void MainWindow::setCloseToTray(bool value)
{
    g_closeToTray = value;
}

MainWindow *MainWindow::main()
{
    return mainWindowRef().data();
}

bool MainWindow::awakeFromNib(const QString &appLibrary, const QStringList &arguments,
                              QString *error)
{
    // 1. The view controller, with the engine inside it.
    _viewController = new vengine::ViewController(this);
    // The one way out: App approved the exit. exit() rather than quit(): a quit would ask
    // the windows to close first, and App's window handling could refuse.
    vengine::Engine *engine = _viewController->engine();
    connect(engine, &vengine::Engine::exitApproved, this, [] { QCoreApplication::exit(0); });
    // App chose to go on: a program without a window would be out of reach.
    connect(engine, &vengine::Engine::exitCancelled, this, [this] {
        if (!isVisible())
            showFromTray();
    });
    // 2-4. Installing the content must not change the window's frame.
    const QRect frame = geometry();
    _viewController->attachToWindow(this);
    setGeometry(frame);
    // 5. Plug-ins, before App's entry runs (it is queued on the event loop).
    registerGeneratedPlugins(_viewController->registry());
    // 6.
    mainWindowRef() = this;
    // 7. The messenger keeps the handler; the handler keeps the window weakly.
    installWindowChannel(_viewController, QPointer<MainWindow>(this));
    // 8. Minimise observer, for this window only, never removed.
    connect(this, &QWindow::windowStateChanged, this, &MainWindow::onWindowStateChanged);
    if (appLibrary.isEmpty())
        return true;
    return _viewController->loadApp(appLibrary, arguments, error);
}

void MainWindow::showCentred(QSize size)
{
    _centredSize = size;
#ifdef VINTOR_HOST_WAYLAND
    // A Wayland screen's available geometry is the whole output, panels included: the space a
    // window may take is the compositor's to say.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        _workArea = waylandMaximizedSize().value_or(QSize());
#endif
    placeCentred();
    show();
}

void MainWindow::placeCentred()
{
    const QScreen *target = screen();
    if (!target || _centredSize.isEmpty())
        return;
    const QRect available = target->availableGeometry();
    const QSize room = _workArea.isEmpty() ? available.size() : _workArea;
    // Before the window manager has framed the window its margins read as none.
    const QMargins margins = frameMargins();
    const QSize frameExtra(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSize content = _centredSize.boundedTo(room - frameExtra).expandedTo(minimumSize());
    if (content != size())
        resize(content);
    if (!placesItsOwnWindows())
        return;
    const QSize frame = content + frameExtra;
    setFramePosition(available.topLeft() + QPoint((available.width() - frame.width()) / 2,
                                                  (available.height() - frame.height()) / 2));
}

bool MainWindow::event(QEvent *event)
{
    // The first exposure comes once the window manager has framed and mapped the window: its
    // frame is known now, so that the title bar can be kept on the screen.
    if (event->type() == QEvent::Expose && !_centredSize.isEmpty() && isExposed()) {
        placeCentred();
        _centredSize = QSize();
    }
    const bool closing = event->type() == QEvent::Close;
    const bool handled = QQuickWindow::event(event);
    // The close went ahead (nothing in App kept the window): with the window gone the program
    // ends, unless it lives on in the tray.
    if (closing && event->isAccepted() &&
        AppDelegate::applicationShouldTerminateAfterLastWindowClosed())
        AppDelegate::terminate();
    return handled;
}

void MainWindow::onWindowStateChanged(Qt::WindowState state)
{
    // Hidden while minimised; showFromTray brings it back.
    if (state == Qt::WindowMinimized && _minimizeToTray)
        hide();
}

void MainWindow::showFromTray()
{
    if (windowStates() & Qt::WindowMinimized)
        setWindowStates(windowStates() & ~Qt::WindowMinimized);
    show();
    raise();
    requestActivate();
}

void installWindowChannel(vengine::ViewController *controller, QPointer<MainWindow> window)
{
    vengine::MethodChannel channel(QStringLiteral("vintor/window"), controller->messenger());
    channel.setMethodCallHandler([window](const vengine::MethodCall &call,
                                          vengine::MethodResult result) {
        // Only a real truth value sets a flag; a text "true" or no argument does not.
        const bool hasFlag = call.arguments.isValid() && call.arguments.typeId() == QMetaType::Bool;
        if (hasFlag && call.method == QLatin1String("setCloseToTray")) {
            MainWindow::setCloseToTray(call.arguments.toBool());
            result.success();
            return;
        }
        if (hasFlag && call.method == QLatin1String("setMinimizeToTray")) {
            if (window)
                window->setMinimizeToTray(call.arguments.toBool());
            result.success();
            return;
        }
        if (call.method == QLatin1String("showWindow")) {
            if (window)
                window->showFromTray();
            result.success();
            return;
        }
        result.notImplemented();
    });
}

} // namespace vhost
