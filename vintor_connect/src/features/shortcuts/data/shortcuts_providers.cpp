/*
 * Creates the notifier behind keyboardShortcutsProvider, without a parent because the unique_ptr
 * owns it.
 */
#include "features/shortcuts/shortcuts.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<KeyboardShortcutsNotifier> keyboardShortcutsProvider([](StateScope &) {
    return std::make_unique<KeyboardShortcutsNotifier>();
});

} // namespace vintor
