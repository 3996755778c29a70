#pragma once

#include <QString>

namespace vintor {

/// The base of the per-user folders: `HOME` when it is set and not empty, otherwise a private
/// folder of this user (mode 0700, owned by the user) under the system's temporary folder.
/// Computed on every call.
[[nodiscard]] QString userHomeDir();

/// The per-user application data folder: the SIP engine's data, the plain password file.
/// Linux: ${XDG_DATA_HOME:-$HOME/.local/share}/<name>; macOS:
/// $HOME/Library/Application Support/<name>, where <name> is the identity's data folder name
/// (`appIdentity()`). Computed on every call, never created here.
[[nodiscard]] QString appDataDir();

/// The per-user session log folder: the SIP engine's log files, emptied at every start.
/// Linux: ${XDG_STATE_HOME:-$HOME/.local/state}/<name>/logs; macOS: $HOME/Library/Logs/<name>.
/// Computed on every call, never created here.
[[nodiscard]] QString sessionLogDir();

/// Deletes the session log folder with everything in it. Symbolic links are removed as links,
/// never followed. Never fails: every error is swallowed.
void clearSessionLogs();

} // namespace vintor
