import QtQuick
import Morvane.Ui

// Reads the theme and the workspace only through the module's faces.
Rectangle {
    id: root
    required property MorvaneWorkspaceController workspace

    width: 320
    height: 240
    color: Theme.pageBackground

    readonly property color primary: Theme.colors.primary
    readonly property color secondary: Theme.colors.secondary
    readonly property color surfaceContainerHighest: Theme.colors.surfaceContainerHighest
    readonly property color barBackground: Theme.barBackground
    readonly property color badgeBackground: Theme.notification.badgeBackground
    readonly property real radius: Theme.radius
    readonly property int titleWeight: Theme.text.titleMedium.weight

    readonly property bool split: workspace.isSplit
    readonly property bool fixedActive: workspace.activePane === MorvaneWorkspace.FixedPane
    readonly property bool fixedLeft: workspace.fixedPosition === MorvaneWorkspace.Left
    readonly property real ratio: workspace.splitRatio
    property int changes: 0

    Connections {
        target: root.workspace
        function onChanged() { root.changes++ }
    }

    // The fixed pane's half: a press makes it the active pane.
    Rectangle {
        width: root.width / 2
        height: root.height
        color: Theme.colors.surfaceContainerLow
        MouseArea {
            anchors.fill: parent
            onPressed: root.workspace.activePane = MorvaneWorkspace.FixedPane
        }
    }
    // The dynamic pane's half.
    Rectangle {
        x: root.width / 2
        width: root.width / 2
        height: root.height
        color: Theme.workspaceBackground
        MouseArea {
            anchors.fill: parent
            onPressed: root.workspace.activePane = MorvaneWorkspace.DynamicPane
        }
    }

    function pinShown() { workspace.togglePin(workspace.dynamicScreen) }
    function step(delta) { workspace.adjustSplitRatio(delta, true) }
}
