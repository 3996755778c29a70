#pragma once

// The tray feature's public face: the tray's look, its driver and service, and the window's
// two tray switches.

#include "features/tray/data/tray_availability_notifier.h"
#include "features/tray/data/tray_driver.h"
#include "features/tray/data/tray_service.h"
#include "features/tray/data/tray_service_start.h"
#include "features/tray/data/tray_setting_notifier.h"
#include "features/tray/tray_types.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// Closing the window hides it and the program keeps running in the tray
/// ("vintor_close_to_tray", on by default).
extern const Provider<TraySettingNotifier> closeToTrayProvider;
/// Minimising the window hides it ("vintor_minimize_to_tray", off by default).
extern const Provider<TraySettingNotifier> minimizeToTrayProvider;
/// The platform's tray driver; none where the desktop shows no tray.
extern const Provider<TrayDriver> trayDriverProvider;
/// Whether the desktop shows a tray now, as the platform reports it coming and going.
extern const Provider<TrayAvailabilityNotifier> trayAvailabilityProvider;
/// The tray service over the platform's tray driver; none where the desktop shows no tray
/// (closing the window then quits, as without a tray).
extern const Provider<TrayService> trayServiceProvider;

} // namespace vintor
