#include "app_delegate.h"

#include "main_window.h"

#include <vengine/engine.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>

namespace vhost {

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    if (!qGuiApp)
        return;
    // The window's close decides (MainWindow), through App, never the toolkit on its own.
    qGuiApp->setQuitOnLastWindowClosed(false);
    qGuiApp->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
            [](QSessionManager &) { terminate(); });
}

AppDelegate::~AppDelegate()
{
    if (qGuiApp)
        qGuiApp->removeEventFilter(this);
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed()
{
    return !MainWindow::closeToTray();
}

void AppDelegate::terminate()
{
    MainWindow *window = MainWindow::main();
    vengine::ViewController *controller = window ? window->viewController() : nullptr;
    if (!controller) {
        QCoreApplication::exit(0);
        return;
    }
    controller->engine()->requestExit();
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // A quit from the platform or the session manager would end the loop under App's feet:
    // it becomes an exit request instead. The approved exit ends the loop with exit(), which
    // sends no quit event.
    if (watched == qGuiApp && event->type() == QEvent::Quit) {
        terminate();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    // Unlike a Dock click, a relaunch always brings the window forward, even when it is
    // visible but buried under other windows.
    Q_UNUSED(hasVisibleWindows);
    if (auto *window = MainWindow::main())
        window->showFromTray();
    return true;
}

} // namespace vhost
