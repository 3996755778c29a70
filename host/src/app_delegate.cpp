#include "app_delegate.h"

#include "main_window.h"

#include <QGuiApplication>

namespace vhost {

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    applyQuitRule();
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed()
{
    return !MainWindow::closeToTray();
}

void AppDelegate::applyQuitRule()
{
    if (qGuiApp)
        qGuiApp->setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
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
