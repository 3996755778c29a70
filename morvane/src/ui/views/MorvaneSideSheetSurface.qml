pragma ComponentBehavior: Bound
import QtQuick
import Morvane.Ui

// A panel sliding in from the window's right edge over the current content, with its own
// resize handle, dismiss area and pin operation.
MorvaneModalSurface {
    id: surface
    objectName: "sideSheetSurface"
    readonly property bool sideSheet: true
    property MorvaneWorkspaceController workspace: null
    property Item content: null
    anchors.fill: parent

    MorvaneSideSheetState { id: sheetState; window: surface.Window.window }
    readonly property bool fullWidth: sheetState.fullWidth
    readonly property real sheetWidth: sheetState.sheetWidth
    property real slide: 1

    // The content was made before it had a window: it takes the keys now, as a sheet in front
    // of everything does (Escape closes it).
    function setContent(item) {
        content = item
        item.parent = contentScope
        item.anchors.fill = contentScope
        item.visible = true
        item.forceActiveFocus()
    }
    Component.onCompleted: intro.start()
    NumberAnimation {
        id: intro
        target: surface
        property: "slide"
        from: 1
        to: 0
        duration: 280
        easing.type: Easing.OutCubic
    }

    // The barrier, and behind a narrower sheet the area whose tap closes it.
    Rectangle {
        objectName: "sideSheetBarrier"
        anchors.fill: parent
        color: MorvaneUi.withAlpha(Theme.colors.scrim, 80)
        Accessible.name: "Cerrar panel lateral"
        MouseArea {
            objectName: "sideSheetDismiss"
            anchors.fill: parent
            enabled: !surface.fullWidth
            onClicked: surface.finish(undefined)
        }
    }

    // The shadow, drawn as a few widening translucent layers left of the sheet.
    Repeater {
        model: surface.fullWidth ? 0 : 8
        Rectangle {
            required property int index
            x: sheet.x - (index + 1) * 2
            y: 0
            width: sheet.width + (index + 1) * 2
            height: surface.height
            radius: 16 + index * 2
            color: MorvaneUi.withAlpha(Theme.colors.shadow, 12)
        }
    }

    Rectangle {
        id: sheet
        objectName: "sideSheet"
        width: surface.sheetWidth
        height: surface.height
        x: surface.width - width + surface.slide * width
        color: Theme.colors.surface
        radius: surface.fullWidth ? 0 : 16
        clip: true
        Behavior on radius { NumberAnimation { duration: 200 } }
        MouseArea { anchors.fill: parent }
        // Square right corners.
        Rectangle {
            visible: !surface.fullWidth
            anchors.right: parent.right
            width: parent.radius
            height: parent.height
            color: parent.color
        }

        MorvaneResizeHandle {
            id: handle
            objectName: "sideSheetHandle"
            visible: !surface.fullWidth
            width: surface.fullWidth ? 0 : 32
            height: parent.height
            thickness: 32
            lineThickness: 4
            axis: MorvaneWorkspace.Horizontal
            onDragUpdate: (delta) => sheetState.dragBy(delta)
        }
        MorvaneSideScreenScope {
            id: contentScope
            objectName: "sideSheetContent"
            pinCallback: surface.fullWidth ? null : function (next) { MorvaneNav.pinSheet(surface) }
            closeCallback: function () { surface.finish(undefined) }
            anchors.left: handle.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }
    }
}
