#pragma once

#include <QString>

#include "vintor_namespace.h"

namespace vintor {

/// The platform's name as the first log line gives it ("Linux", "macOS", "Windows").
[[nodiscard]] QString platformName();

/// Starts the session's diagnostic log: deletes the previous run's session log folder, logs
/// "Inicio (<platform>)" under "App" and installs the hooks that stay for the whole run: the
/// log collects every printed line of the process (`PrintedLines::all`): debug and info lines
/// under "App" ("SIP" for the call controller's), warnings, critical and fatal lines (the QML
/// engine's errors among them) under "Error", each but the session's events then passed on to
/// the handler that was installed before; an error escaping detached work is logged under
/// "Error" as its text, a line break and the work's name with the place it was started.
/// Called once, first thing in App's entry.
void startDiagnosticLog();

/// Removes the hooks again (tests): the previous message handler and the default sink of
/// detached errors come back; not even our categories' lines are collected any more.
void stopDiagnosticLogHooks();

} // namespace vintor
