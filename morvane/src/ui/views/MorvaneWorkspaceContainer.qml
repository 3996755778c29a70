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
            dynamicFrame.hide(child)
        } else {
            dynamicFrame.show(dynamic, layout.singleRect)
            fixedFrame.hide(child)
        }
    }

    MorvaneWorkspacePaneFrame {
        id: fixedFrame
        objectName: "fixedPane"
        paneType: MorvaneWorkspace.FixedPane
        controller: container.controller
        split: layout.split
    }
    MorvaneWorkspacePaneFrame {
        id: dynamicFrame
        objectName: "dynamicPane"
        paneType: MorvaneWorkspace.DynamicPane
        controller: container.controller
        split: layout.split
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
