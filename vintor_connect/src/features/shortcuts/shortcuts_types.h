#pragma once

// The keyboard shortcuts' values: the five keyboard switches and the shell's key bindings.
// Plain types and pure rules, no holder: what other features' domain code may include.

#include "features/shortcuts/domain/keyboard_shortcuts_config.h"
#include "features/shortcuts/domain/shell_key_bindings.h"
