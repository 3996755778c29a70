/*
 * Translates the notification driver's status into the health checks' own enum, one value at a
 * time.
 */
#include "features/diagnostics/data/os_notification_status.h"

#include "vintor_namespace.h"

namespace vintor {

OsNotificationStatus osNotificationStatusOf(MorvaneOsNotificationStatus status)
{
    switch (status) {
    case MorvaneOsNotificationStatus::enabled:
        return OsNotificationStatus::enabled;
    case MorvaneOsNotificationStatus::silenced:
        return OsNotificationStatus::silenced;
    case MorvaneOsNotificationStatus::blocked:
        return OsNotificationStatus::blocked;
    case MorvaneOsNotificationStatus::noService:
        return OsNotificationStatus::noService;
    // Shares the return after the switch, which also catches a value outside the enumerators;
    // without a default, compilers can warn about an unhandled one.
    case MorvaneOsNotificationStatus::unknown:
        break;
    }
    return OsNotificationStatus::unknown;
}

} // namespace vintor
