// The keyboard shortcuts' face.
#include "features/call/call.h"
#include "features/shortcuts/presentation/keyboard_shortcuts_qml.h"
#include "features/shortcuts/shortcuts.h"
#include "qml_face_provider.h"

#include "vintor_namespace.h"

namespace vintor {

VINTOR_LINKED_REGISTRATIONS;

namespace {

// Both dependencies are read from the scope being served and passed as raw pointers.
// KeyboardShortcutsQml does not own them, so only the new object itself is handed over in the
// unique_ptr.
const QmlFaceProvider<KeyboardShortcutsQml> keyboardShortcutsQmlProvider([](StateScope &scope) {
    KeyboardShortcutsNotifier *shortcuts = keyboardShortcutsProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    return std::make_unique<KeyboardShortcutsQml>(shortcuts, controller);
});

} // namespace

} // namespace vintor
