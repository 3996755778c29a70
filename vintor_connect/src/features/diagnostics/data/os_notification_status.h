#pragma once

#include "features/diagnostics/domain/health_check.h"
#include "notifications/morvane_notification_driver.h"

#include "vintor_namespace.h"

namespace vintor {

/// The system's notification status as the health checks name it.
[[nodiscard]] OsNotificationStatus osNotificationStatusOf(MorvaneOsNotificationStatus status);

} // namespace vintor
