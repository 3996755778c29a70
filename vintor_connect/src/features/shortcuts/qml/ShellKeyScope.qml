import QtQuick
import Vintor.Shortcuts

// The shell's key bindings around everything the shell shows: a key that no inner handler
// took reaches them last. Its own focus node (debug label "Shell") takes the focus first.
FocusScope {
    id: scope
    objectName: "Shell"
    focus: true
    signal sectionRequested(int index)

    Keys.onPressed: event => {
        event.accepted = KeyboardShortcuts.handleShellKey(event.key, event.modifiers)
    }
    Connections {
        target: KeyboardShortcuts
        function onSectionRequested(index) { scope.sectionRequested(index) }
    }
}
