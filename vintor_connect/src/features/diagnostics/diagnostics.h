#pragma once

// The diagnostics' public face: the session's in-memory diagnostic log and the logging
// categories it files under its tags, the passwords the logs must never show, the health
// checks with the registration changes they follow, and the diagnostic report; with the
// screens' library, the accessors of the health checks and of what the platform gives them.

#include "features/diagnostics/data/diagnostic_log.h"
#include "features/diagnostics/data/diagnostic_reporter.h"
#include "features/diagnostics/data/diagnostics_sources.h"
#include "features/diagnostics/data/health_checks_notifier.h"
#include "features/diagnostics/data/log_categories.h"
#include "features/diagnostics/data/os_notification_status.h"
#include "features/diagnostics/data/registration_change_watch.h"
#include "features/diagnostics/data/secrets_of_the_run.h"
#include "features/diagnostics/diagnostics_types.h"
#include "state_scope.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

class SipEngine;

/// What the health checks and the report read of the scope: its lines, their registrations,
/// the password vault and the mode of its passwords, the engine, the system's notifications.
/// With the screens' library.
[[nodiscard]] DiagnosticsSources diagnosticsSources(StateScope &scope);

/// The health checks over the lines, their registrations, the password mode, the engine, the
/// sound devices and the notifications; computed while a view watches them. With the screens'
/// library.
extern const Provider<HealthChecksNotifier> healthChecksProvider;

/// What the diagnostics take from the platform: the session's log the screens show and
/// report, where the user saves a report, and what the engine tells of itself.
struct DiagnosticsPlatform
{
    DiagnosticLog *log = nullptr;
    /// The path chosen for the report (`suggestedName` offered), none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)> chooseSavePath;
    /// Whether the engine's core is made, its thread runs and it was shut down; none where the
    /// engine tells nothing of them (it is then taken to run while it is there).
    std::function<SipEngineHealth(const SipEngine &engine)> engineHealth{};
};
/// The platform's log, save dialog and engine's health: the composition says how they are made
/// (`Provider::makeWith`), a test installs its own; without either, reading them ends the
/// program with a message saying so. With the screens' library.
extern const Provider<DiagnosticsPlatform> diagnosticsPlatformProvider;

} // namespace vintor
