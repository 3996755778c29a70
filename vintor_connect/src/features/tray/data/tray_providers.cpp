/*
 * Wires the tray feature together from providers. The two settings, the driver and the
 * availability each have their own, and the service's provider reads them all along with the SIP
 * controller and the accounts. It gives null when there is no tray or no driver, so readers of the
 * service must allow for none.
 */
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/tray/data/native_tray_driver.h"
#include "features/tray/tray.h"

#include <vengine/engine.h>

#include "vintor_namespace.h"

namespace vintor {

// Closing to the tray is on until a stored value says otherwise, while minimising to it starts
// off.
const Provider<TraySettingNotifier> closeToTrayProvider([](StateScope &) {
    return std::make_unique<TraySettingNotifier>(QStringLiteral("vintor_close_to_tray"), true);
});

const Provider<TraySettingNotifier> minimizeToTrayProvider([](StateScope &) {
    return std::make_unique<TraySettingNotifier>(QStringLiteral("vintor_minimize_to_tray"), false);
});

const Provider<TrayDriver> trayDriverProvider([](StateScope &) {
    return createNativeTrayDriver();
});

const Provider<TrayAvailabilityNotifier> trayAvailabilityProvider([](StateScope &) {
    return createPlatformTrayAvailability();
});

const Provider<TrayService>
    trayServiceProvider([](StateScope &scope) -> std::unique_ptr<TrayService> {
        TrayAvailabilityNotifier *availability = trayAvailabilityProvider.read(scope);
        // Tested before anything else is read, so without a tray this provider asks for neither
        // the driver nor the accounts.
        if (!availability->state())
            return nullptr;
        TrayDriver *driver = trayDriverProvider.read(scope);
        if (!driver)
            return nullptr;
        SipController *controller = sipControllerProvider.read(scope);
        AccountsNotifier *accounts = accountsProvider.read(scope);
        TraySettingNotifier *closeToTray = closeToTrayProvider.read(scope);
        TraySettingNotifier *minimizeToTray = minimizeToTrayProvider.read(scope);
        return std::make_unique<TrayService>(
            TrayService::Sources{.controller = *controller,
                                 .accounts = *accounts,
                                 .closeToTray = *closeToTray,
                                 .minimizeToTray = *minimizeToTray,
                                 .quit =
                                     [] {
                                         // The engine is looked up when the user quits instead of
                                         // being captured, so an engine already gone makes this do
                                         // nothing.
                                         if (vengine::Engine *engine = vengine::Engine::instance())
                                             engine->requestExit();
                                     },
                                 .availability = availability},
            *driver);
    });

} // namespace vintor
