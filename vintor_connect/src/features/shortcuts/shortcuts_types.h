#pragma once

// The keyboard shortcuts' values: the five keyboard switches. Plain types and pure rules, no
// holder: what other features' domain code may include.

#include "features/shortcuts/domain/keyboard_shortcuts_config.h"
