import QtQuick
import Morvane.Ui

// A section's navigation stack in one pane of the workspace. It can be pinned, and closed while
// both panes are in use, and keeps its screens while other sections are shown. The section's
// icon leads the header at the root only.
MorvaneWorkspaceStackPanel {
    id: section
    objectName: "sectionStackPanel"
    // The section's root screen (it handles its own scrolling).
    required property Component root
    required property string title
    required property string icon
    property var screenKey
    readonly property MorvaneStackController stack: MorvaneStackController {}
    readonly property bool bothPanes: workspace !== null && workspace.isSplit

    controller: stack
    leadingIcon: stack.depth < 2 ? icon : ""
    showClose: bothPanes
    togglePinCallback: function (next) {
        if (section.workspace)
            section.workspace.togglePin(section)
    }
    // Answers whether it closed the pane: with one pane there is nothing to close.
    closeCallback: function () {
        if (!section.bothPanes)
            return false
        section.workspace.closeScreen(section)
        return true
    }

    Component.onCompleted: {
        const screen = root.createObject(section)
        stack.pushScreen(screen, {"title": title, "overflowBehavior": MorvaneOverflowBehavior.None})
    }
}
