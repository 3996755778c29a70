#pragma once

// The diagnostics' public face: the session's in-memory diagnostic log and the logging
// categories it files under its tags, the passwords the logs must never show, the health
// checks with the registration changes they follow, and the diagnostic report.

#include "features/diagnostics/data/diagnostic_log.h"
#include "features/diagnostics/data/diagnostic_reporter.h"
#include "features/diagnostics/data/diagnostics_sources.h"
#include "features/diagnostics/data/health_checks_notifier.h"
#include "features/diagnostics/data/log_categories.h"
#include "features/diagnostics/data/os_notification_status.h"
#include "features/diagnostics/data/registration_change_watch.h"
#include "features/diagnostics/data/secrets_of_the_run.h"
#include "features/diagnostics/diagnostics_types.h"
