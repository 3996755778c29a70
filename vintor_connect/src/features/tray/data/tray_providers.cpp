#include "features/tray/data/native_tray_driver.h"
#include "features/tray/tray.h"

#include "vintor_namespace.h"

namespace vintor {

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

} // namespace vintor
