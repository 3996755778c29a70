#pragma once

#include "vengine/export.h"

#include <QString>

namespace vengine {

/// The user's home folder: HOME when it is set and not empty; otherwise a private per-user
/// folder under the temporary folder, named after the application identity's data folder and
/// the user id (mode 0700, owned by us, never a link; when another user holds that name, a
/// fresh private folder serves for the rest of the run). The host's plug-ins and the App
/// library use this one rule, so every per-user file lands in one place.
VENGINE_EXPORT QString userHomeDir();

/// The base folder for per-user data: XDG_DATA_HOME when it is an absolute path, else
/// `userHomeDir()` + "/.local/share" (Linux and other XDG systems).
VENGINE_EXPORT QString xdgDataHome();

/// The base folder for per-user state (logs): XDG_STATE_HOME when absolute, else
/// `userHomeDir()` + "/.local/state".
VENGINE_EXPORT QString xdgStateHome();

} // namespace vengine
