import QtQuick
import Morvane.Ui

// The shell's window-wide shortcuts, for the focus inside it: Cmd or Ctrl with Backslash ends
// the workspace's split view, with Comma opens the settings. Anything else travels on.
FocusScope {
    id: scope
    objectName: "keyboardScope"
    property Item child: null
    signal openSettings()

    focus: true
    Component.onCompleted: {
        if (child) { child.parent = scope; child.anchors.fill = scope }
        forceActiveFocus()
    }
    onChildChanged: if (child) { child.parent = scope; child.anchors.fill = scope }

    function _alone(modifiers) {
        const held = modifiers & ~Qt.KeypadModifier
        return held === Qt.ControlModifier || held === Qt.MetaModifier
    }
    Keys.onPressed: (event) => {
        if (!_alone(event.modifiers)) {
            event.accepted = false
            return
        }
        if (event.key === Qt.Key_Backslash) {
            MorvaneUi.haptic()
            const workspace = MorvaneUi.nearestScope(scope, "workspace")
            const controller = workspace ? workspace.controller : null
            if (controller && controller.isSplit)
                controller.unpin()
            event.accepted = true
        } else if (event.key === Qt.Key_Comma) {
            MorvaneUi.haptic()
            scope.openSettings()
            event.accepted = true
        } else {
            event.accepted = false
        }
    }
}
