/*
 * Asks the provider for the tray service at the start and on later tray arrivals, through a
 * connection that lasts as long as `availability` and refers to the scope and provider, which must
 * outlive it.
 */
#include "features/tray/data/tray_service_start.h"

#include "vintor_namespace.h"

namespace vintor {

void startTrayServiceAsTraysCome(StateScope &scope, TrayAvailabilityNotifier &availability,
                                 const Provider<TrayService> &service)
{
    service.read(scope);
    QObject::connect(&availability, &TrayAvailabilityNotifier::stateChanged, &availability,
                     [&scope, availability = &availability, &service] {
                         if (availability->state() && !scope.isDisposing())
                             service.read(scope);
                     });
}

} // namespace vintor
