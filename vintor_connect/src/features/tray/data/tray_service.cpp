/*
 * Turns application state into tray content and tray events into window actions. Changes of the
 * SIP state or the accounts lead to `_refresh`, which builds a configuration and sends it to the
 * driver if it differs from the last one. Each setting is sent to the host combined with whether
 * the tray is shown, and sent again when either changes. Driver calls are detached tasks, and the
 * service's collaborators are held weakly, so each use checks that they still exist.
 */
#include "features/tray/data/tray_service.h"

#include "core/detach.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/diagnostics/diagnostics.h"
#include "features/tray/data/tray_availability_notifier.h"
#include "features/tray/data/tray_driver.h"
#include "features/tray/data/tray_setting_notifier.h"

#include <QDebug>

#include "vintor_namespace.h"

namespace vintor {

namespace {

// Takes the driver weakly and the configuration by value, so the task does not depend on the
// service living on. A standard exception from the driver ends here as a log line.
QCoro::Task<void> applyLogged(QPointer<TrayDriver> driver, TrayConfig config)
{
    if (!driver)
        co_return;
    try {
        auto applying = driver->apply(std::move(config));
        co_await applying;
    } catch (const std::exception &error) {
        qCDebug(lcTray).noquote() << QString::fromUtf8(error.what());
    }
}

} // namespace

TrayService::TrayService(Sources sources, TrayDriver &driver, QObject *parent)
    : QObject(parent), _controller(&sources.controller), _accounts(&sources.accounts),
      _closeToTray(&sources.closeToTray), _minimizeToTray(&sources.minimizeToTray),
      _availability(sources.availability), _quit(std::move(sources.quit)), _driver(&driver)
{
    _subscriptions << connect(&sources.controller, &SipController::stateChanged, this,
                              &TrayService::_refresh)
                   << connect(&sources.accounts, &AccountsNotifier::stateChanged, this,
                              &TrayService::_refresh);
    // What is sent is the setting and the tray's presence together: a setting of true with the
    // tray gone is sent as false, and as true again when the tray returns. The stored setting
    // itself is not touched.
    auto sendCloseToTray = [this] {
        if (_driver && _closeToTray)
            detach(_driver->setCloseToTray(_closeToTray->state() && _trayShown()),
                   QStringLiteral("Cerrar a la bandeja"));
    };
    auto sendMinimizeToTray = [this] {
        if (_driver && _minimizeToTray)
            detach(_driver->setMinimizeToTray(_minimizeToTray->state() && _trayShown()),
                   QStringLiteral("Minimizar a la bandeja"));
    };
    _subscriptions << connect(&sources.closeToTray, &TraySettingNotifier::stateChanged, this,
                              sendCloseToTray);
    // The host hears of a tray gone or back as of the two settings turned off or on again.
    if (_availability)
        _subscriptions << connect(_availability, &TrayAvailabilityNotifier::stateChanged, this,
                                  [sendCloseToTray, sendMinimizeToTray] {
                                      sendCloseToTray();
                                      sendMinimizeToTray();
                                  });
    // Sent once now, since the connections report only later changes. A stored value that loads
    // afterwards and differs from the default is sent through `stateChanged`.
    sendCloseToTray();
    _subscriptions << connect(&sources.minimizeToTray, &TraySettingNotifier::stateChanged, this,
                              sendMinimizeToTray);
    sendMinimizeToTray();
    _subscriptions << connect(&driver, &TrayDriver::clicked, this, &TrayService::_onClick)
                   << connect(&driver, &TrayDriver::menuSelected, this, &TrayService::_onMenu);
    // The driver keeps these callbacks and may outlive the service, so they hold it weakly. With
    // the service gone, the close callback answers false and the window closes.
    QPointer<TrayService> self(this);
    driver.setOnCloseRequested([self] { return self && self->_onCloseRequested(); });
    driver.setOnMinimized([self] {
        if (self)
            self->_onMinimized();
    });
    _refresh();
}

TrayService::~TrayService()
{
    dispose();
}

void TrayService::dispose()
{
    // Runs once, whether called directly or from the destructor.
    if (_disposed)
        return;
    _disposed = true;
    for (const QMetaObject::Connection &subscription : std::as_const(_subscriptions))
        disconnect(subscription);
    _subscriptions.clear();
    if (_driver) {
        // Empty callbacks let the window close and minimise normally again.
        _driver->setOnCloseRequested({});
        _driver->setOnMinimized({});
    }
}

void TrayService::_refresh()
{
    if (_disposed || !_controller || !_accounts || !_driver)
        return;
    const SipState &state = _controller->state();
    QList<TrayLine> lines;
    for (const SipAccountModel &model : _accounts->state()) {
        const SipAccount &account = model.account();
        lines << TrayLine{account.id(), account.title(), state.isRegistered(account.id())};
    }
    TrayConfig config = trayConfig(lines, state.ringingCalls());
    // Many state changes leave the tray as it is; an equal configuration stops here and the driver
    // is not called.
    if (_last == config)
        return;
    _last = config;
    detach(applyLogged(_driver, std::move(config)), QStringLiteral("Bandeja"));
}

void TrayService::_onClick(TrayClick click)
{
    // A right click opens the context menu, which the platform does.
    if (click != TrayClick::right && _driver)
        detach(_driver->showWindow(), QStringLiteral("Mostrar la ventana"));
}

void TrayService::_onMenu(const QString &id)
{
    // Ids other than "show" and "quit" are ignored.
    if (!_driver)
        return;
    if (id == QLatin1String("show")) {
        detach(_driver->showWindow(), QStringLiteral("Mostrar la ventana"));
    } else if (id == QLatin1String("quit")) {
        // The host must let the window go before the exit; the stored setting stays as it is.
        auto quitting = [](QPointer<TrayDriver> driver,
                           std::function<void()> quit) -> QCoro::Task<void> {
            try {
                if (driver) {
                    auto telling = driver->setCloseToTray(false);
                    co_await telling;
                }
            } catch (...) {
                // Whatever the host answered, the user asked to quit.
            }
            if (quit)
                quit();
        };
        // The lambda captures nothing and receives the driver and the exit function as parameters.
        // These are copied into the coroutine, so they remain valid after this method returns and
        // the lambda is gone.
        detach(quitting(_driver, _quit), QStringLiteral("Salir desde la bandeja"));
    }
}

bool TrayService::_trayShown() const
{
    return !_availability || _availability->state();
}

bool TrayService::_onCloseRequested()
{
    // Any false condition lets the close go ahead. With the setting on but the tray gone, for
    // example, the window really closes, as a hidden one would have no icon to bring it back.
    if (!_closeToTray || !_closeToTray->state() || !_driver || !_trayShown())
        return false;
    detach(_driver->hideWindow(), QStringLiteral("Ocultar la ventana"));
    // True makes the driver's event filter swallow the close event, leaving the window hidden but
    // alive.
    return true;
}

void TrayService::_onMinimized()
{
    // Reached only when the host does not hide minimised windows itself, as the driver checks that
    // first.
    if (_minimizeToTray && _minimizeToTray->state() && _driver && _trayShown())
        detach(_driver->hideMinimizedWindow(), QStringLiteral("Ocultar la ventana minimizada"));
}

} // namespace vintor
