#pragma once

#include "features/tray/domain/tray_config.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

class AccountsNotifier;
class SipController;
class TrayAvailabilityNotifier;
class TrayDriver;
class TraySettingNotifier;

/// Keeps the tray icon, its tooltip and its menu in step with the lines and the ringing calls,
/// answers clicks on them, and closes or minimises the window to the tray as the two settings
/// say.
class TrayService : public QObject
{
    Q_OBJECT
public:
    struct Sources
    {
        SipController &controller;
        AccountsNotifier &accounts;
        TraySettingNotifier &closeToTray;
        TraySettingNotifier &minimizeToTray;
        /// Asks the application to exit through its one exit path.
        std::function<void()> quit;
        /// Whether the desktop shows the tray now; none for a tray that never goes. While the
        /// tray is gone the window neither closes nor minimises to it (it could not be brought
        /// back) and the host is told so.
        TrayAvailabilityNotifier *availability = nullptr;
    };

    TrayService(Sources sources, TrayDriver &driver, QObject *parent = nullptr);
    ~TrayService() override;

    /// The configuration applied last, if any.
    [[nodiscard]] const std::optional<TrayConfig> &lastApplied() const { return _last; }

    /// Stops listening and hands the window's events back.
    void dispose();

private:
    void _refresh();
    void _onClick(TrayClick click);
    void _onMenu(const QString &id);
    bool _onCloseRequested();
    void _onMinimized();
    [[nodiscard]] bool _trayShown() const;

    QPointer<SipController> _controller;
    QPointer<AccountsNotifier> _accounts;
    QPointer<TraySettingNotifier> _closeToTray;
    QPointer<TraySettingNotifier> _minimizeToTray;
    QPointer<TrayAvailabilityNotifier> _availability;
    std::function<void()> _quit;
    QPointer<TrayDriver> _driver;
    QList<QMetaObject::Connection> _subscriptions;
    std::optional<TrayConfig> _last;
    bool _disposed = false;
};

} // namespace vintor
