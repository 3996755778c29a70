#pragma once

#include "features/tray/data/tray_driver.h"

#include <QList>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vengine {
class BinaryMessenger;
}

#include "vintor_namespace.h"

namespace vintor {

/// The tray driver over Qt's system tray icon and its menu, the application's window and the
/// host's window channel "vintor/window".
class NativeTrayDriver : public TrayDriver
{
    Q_OBJECT
public:
    /// `window` finds the application's window when it is first needed; `messenger` carries
    /// the window channel.
    NativeTrayDriver(std::function<QWindow *()> window, vengine::BinaryMessenger *messenger,
                     QObject *parent = nullptr);
    ~NativeTrayDriver() override;

    /// The tray icon once made, for tests.
    [[nodiscard]] QSystemTrayIcon *icon() const { return _icon.get(); }

    void setOnCloseRequested(CloseRequested callback) override;
    void setOnMinimized(Minimized callback) override;
    QCoro::Task<void> apply(TrayConfig config) override;
    QCoro::Task<void> hideMinimizedWindow() override;
    QCoro::Task<void> hideWindow() override;
    QCoro::Task<bool> setCloseToTray(bool value) override;
    QCoro::Task<void> showWindow() override;
    QCoro::Task<bool> setMinimizeToTray(bool value) override;
    QCoro::Task<void> dispose() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _makeIcon();
    void _updateMenu(const QList<TrayMenuItem> &items);
    QWindow *_platformWindow();
    void _attachWindowListener();
    QCoro::Task<bool> _callHost(QString method, QVariant argument);

    std::function<QWindow *()> _findWindow;
    QPointer<vengine::BinaryMessenger> _messenger;
    std::unique_ptr<QSystemTrayIcon> _icon;
    std::unique_ptr<QMenu> _menu;
    std::optional<QString> _shownAsset;
    QPointer<QWindow> _window;
    bool _listening = false;
    CloseRequested _onCloseRequested;
    Minimized _onMinimized;
    bool _hostHandlesMinimize = false;
    bool _disposed = false;
};

/// The platform's tray driver, or none when the desktop shows no tray (or the process has no
/// widget application to carry one).
[[nodiscard]] std::unique_ptr<TrayDriver> createNativeTrayDriver();

} // namespace vintor
