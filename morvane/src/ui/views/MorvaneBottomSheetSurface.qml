import QtQuick
import Morvane.Ui

// A sheet from the bottom edge: its content's height, at most a fraction of the window; a
// click on the barrier or a downward drag closes it with nothing.
MorvaneModalSurface {
    id: surface
    objectName: "sheetSurface"
    anchors.fill: parent
    property Item child: null
    property real maxHeightFraction: 0.85
    readonly property real maxHeight: height * maxHeightFraction
    focus: true

    Component.onCompleted: {
        if (child) { child.parent = holder; child.visible = true }
        forceActiveFocus()
    }
    Keys.onEscapePressed: surface.finish(undefined)

    Rectangle {
        objectName: "sheetBarrier"
        anchors.fill: parent
        color: MorvaneUi.withAlpha(Theme.colors.scrim, 80)
        MouseArea { anchors.fill: parent; onClicked: surface.finish(undefined) }
    }
    Rectangle {
        id: sheet
        objectName: "sheet"
        width: Math.min(surface.width, MorvaneModal.sheetMaxWidth)
        anchors.horizontalCenter: parent.horizontalCenter
        height: Math.min(surface.child ? surface.child.implicitHeight : 0, surface.maxHeight)
        y: surface.height - height + Math.max(drag.translation.y, 0)
        color: Theme.colors.surface
        radius: MorvaneModal.sheetRadius
        // Square bottom corners.
        Rectangle {
            width: parent.width
            height: parent.radius
            anchors.bottom: parent.bottom
            color: parent.color
        }
        MouseArea { anchors.fill: parent }
        Item {
            id: holder
            anchors.fill: parent
            onChildrenChanged: if (surface.child) surface.child.anchors.fill = holder
        }
        DragHandler {
            id: drag
            target: null
            xAxis.enabled: false
            onActiveChanged: if (!active && translation.y > 60) surface.finish(undefined)
        }
    }
}
