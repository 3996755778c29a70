#pragma once

// The keyboard shortcuts' public face: the five keyboard switches.

#include "features/shortcuts/data/keyboard_shortcuts_notifier.h"
#include "features/shortcuts/shortcuts_types.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// The keyboard switches ("vintor_keyboard_shortcuts"), loading from the first read.
extern const Provider<KeyboardShortcutsNotifier> keyboardShortcutsProvider;

} // namespace vintor
