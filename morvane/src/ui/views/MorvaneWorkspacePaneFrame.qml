import QtQuick
import Morvane.Ui

// One pane of a workspace container: the frame its screen is moved into (never recreated), the
// empty pane while it has none, and the press or focus that makes it the active pane of a split
// workspace. The views inside find it as their "pane" scope.
FocusScope {
    id: frame
    readonly property string morvaneScope: "pane"
    required property MorvaneWorkspaceController controller
    property int paneType
    // Whether the workspace shows both panes.
    property bool split: false
    readonly property bool fixed: paneType === MorvaneWorkspace.FixedPane
    readonly property bool active: !split || (controller && controller.activePane === paneType)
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
    // Hides the frame; its screen stays where it is when it is still the workspace's or is
    // `kept` (the container's own content).
    function hide(kept) {
        visible = false
        if (view && view.parent === holder && view !== controller.pinnedScreen
                && view !== controller.dynamicScreen && view !== kept) {
            view.visible = false
            view.parent = null
        }
    }

    onActiveFocusChanged: if (activeFocus && split)
                              controller.activePane = paneType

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
        enabled: frame.split
        onPressed: (mouse) => {
            frame.controller.activePane = frame.paneType
            mouse.accepted = false
        }
    }
}
