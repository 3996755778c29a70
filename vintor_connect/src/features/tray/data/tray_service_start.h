#pragma once

#include "features/tray/data/tray_availability_notifier.h"
#include "features/tray/data/tray_service.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// Reads the tray service of the scope now, and again whenever a tray comes after the start
/// (a panel started later, or restarted), but not while the scope is being disposed. The
/// service's provider makes none while there is no tray; made once, the service follows the
/// tray's going and coming itself.
void startTrayServiceAsTraysCome(StateScope &scope, TrayAvailabilityNotifier &availability,
                                 const Provider<TrayService> &service);

} // namespace vintor
