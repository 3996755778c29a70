import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// The divider between two panes: drag, double-click reset, keyboard steps.
Item {
    id: handle
    property int axis: MorvaneWorkspace.Horizontal
    property real lineThickness: 2
    property real thickness: 4
    readonly property bool horizontal: axis === MorvaneWorkspace.Horizontal
    readonly property bool hovered: mouse.containsMouse
    readonly property bool focused: activeFocus
    property bool dragging: false
    readonly property bool highlighted: hovered || focused || dragging

    signal dragUpdate(real delta)
    signal dragEnd()
    signal reset()
    signal step(real step)

    implicitWidth: horizontal ? thickness : 0
    implicitHeight: horizontal ? 0 : thickness
    activeFocusOnTab: true
    objectName: "resizeHandle"

    Keys.onPressed: (event) => {
        let delta = 0
        if (event.key === Qt.Key_Left || event.key === Qt.Key_Up) delta = -0.05
        else if (event.key === Qt.Key_Right || event.key === Qt.Key_Down) delta = 0.05
        if (delta !== 0) {
            MorvaneUi.haptic()
            handle.step(delta)
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                   || event.key === Qt.Key_Space) {
            MorvaneUi.haptic()
            handle.reset()
            event.accepted = true
        }
    }

    Rectangle {
        id: line
        objectName: "resizeLine"
        anchors.centerIn: parent
        width: handle.horizontal ? handle.lineThickness + (handle.highlighted ? 2 : 0)
                                 : Math.max(handle.width - 8, 0)
        height: handle.horizontal ? Math.max(handle.height - 8, 0)
                                  : handle.lineThickness + (handle.highlighted ? 2 : 0)
        radius: Math.min(width, height) / 2
        color: handle.highlighted ? Theme.colors.primary
                                  : MorvaneUi.withAlpha(Theme.colors.outlineVariant, 120)
        Behavior on width { NumberAnimation { duration: 150 } }
        Behavior on height { NumberAnimation { duration: 150 } }
        Behavior on color { ColorAnimation { duration: 150 } }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        cursorShape: handle.horizontal ? Qt.SplitHCursor : Qt.SplitVCursor
        property point last

        onPressed: (event) => {
            handle.forceActiveFocus()
            last = mapToItem(null, event.x, event.y)
        }
        onPositionChanged: (event) => {
            if (!pressed)
                return
            const p = mapToItem(null, event.x, event.y)
            const delta = handle.horizontal ? p.x - last.x : p.y - last.y
            last = p
            if (!handle.dragging) {
                handle.dragging = true
                MorvaneUi.haptic()
            }
            if (delta !== 0)
                handle.dragUpdate(delta)
        }
        onReleased: {
            if (handle.dragging) {
                handle.dragging = false
                handle.dragEnd()
            }
        }
        onDoubleClicked: {
            MorvaneUi.haptic()
            handle.reset()
        }
    }

    ToolTip.visible: mouse.containsMouse && !dragging
    ToolTip.delay: 700
    ToolTip.text: "Arrastrar para redimensionar (Doble clic para 50/50)"
}
