import QtQuick
import Morvane.Ui

// One pane, or two with the divider between them, over a workspace controller. Screens are
// moved into the frame of their pane (never recreated), so each keeps its state.
Rectangle {
    id: container
    readonly property string morvaneScope: "workspace"
    required property MorvaneWorkspaceController controller
    // The dynamic pane's content when the controller has no dynamic screen.
    property Item child: null
    // Accepted for the shell's sake; the layout follows the controller's own position.
    property int fixedPosition: MorvaneWorkspace.Right
    property Item _previousChild: null

    color: layout.background

    MorvaneWorkspaceLayout {
        id: layout
        workspace: container.controller
        window: container.Window.window
        width: container.width
        height: container.height
        onGeometryChanged: container._place()
    }

    Component.onCompleted: {
        layout.attachChild(child)
        _previousChild = child
        _place()
    }
    onChildChanged: {
        if (!controller)
            return
        if (child !== _previousChild
                && (!controller.dynamicScreen || controller.dynamicScreen === _previousChild))
            layout.updateChild(child)
        _previousChild = child
        _place()
    }

    readonly property bool split: layout.split
    readonly property Item fixedFrame: fixedFrame
    readonly property Item dynamicFrame: dynamicFrame
    readonly property Item divider: divider

    function _place() {
        const pinned = controller ? controller.pinnedScreen : null
        const dynamic = controller && controller.dynamicScreen ? controller.dynamicScreen : child
        if (layout.split) {
            fixedFrame.show(pinned, layout.fixedRect)
            dynamicFrame.show(dynamic, layout.dynamicRect)
        } else if (pinned) {
            fixedFrame.show(pinned, layout.singleRect)
            dynamicFrame.hide()
        } else {
            dynamicFrame.show(dynamic, layout.singleRect)
            fixedFrame.hide()
        }
    }

    component PaneFrame: FocusScope {
        id: frame
        readonly property string morvaneScope: "pane"
        property int paneType
        readonly property bool fixed: paneType === MorvaneWorkspace.FixedPane
        readonly property bool active: !layout.split
                                       || (container.controller
                                           && container.controller.activePane === paneType)
        readonly property bool split: layout.split
        property Item view: null
        visible: false

        function show(item, rect) {
            x = rect.x; y = rect.y; width = rect.width; height = rect.height
            if (view && view !== item && view.parent === holder) {
                view.visible = false
                view.parent = null
            }
            view = item
            if (item) {
                item.parent = holder
                item.anchors.fill = holder
                item.visible = true
            }
            visible = true
        }
        function hide() {
            visible = false
            if (view && view.parent === holder && view !== container.controller.pinnedScreen
                    && view !== container.controller.dynamicScreen && view !== container.child) {
                view.visible = false
                view.parent = null
            }
        }

        onActiveFocusChanged: if (activeFocus && layout.split)
                                  container.controller.activePane = paneType

        Item {
            id: holder
            anchors.fill: parent
        }
        MorvaneWorkspaceEmptyPane {
            anchors.fill: parent
            visible: !frame.view
        }
        // Reports a press and lets it through to the content.
        MouseArea {
            anchors.fill: parent
            enabled: layout.split
            onPressed: (mouse) => {
                container.controller.activePane = frame.paneType
                mouse.accepted = false
            }
        }
    }

    PaneFrame {
        id: fixedFrame
        objectName: "fixedPane"
        paneType: MorvaneWorkspace.FixedPane
    }
    PaneFrame {
        id: dynamicFrame
        objectName: "dynamicPane"
        paneType: MorvaneWorkspace.DynamicPane
    }

    MorvaneResizeHandle {
        id: divider
        visible: layout.split
        x: layout.dividerRect.x
        y: layout.dividerRect.y
        width: layout.dividerRect.width
        height: layout.dividerRect.height
        axis: layout.verticalAxis ? MorvaneWorkspace.Vertical : MorvaneWorkspace.Horizontal
        thickness: layout.dividerThickness
        lineThickness: layout.lineThickness
        onDragUpdate: (delta) => layout.dragBy(delta)
        onDragEnd: layout.dragEnd()
        onReset: layout.reset()
        onStep: (step) => layout.step(step)
    }
}
