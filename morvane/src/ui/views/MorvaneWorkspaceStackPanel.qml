import QtQuick
import Morvane.Ui

// A workspace pane that hosts a navigation stack.
Rectangle {
    id: panel
    objectName: "workspaceStackPanel"
    readonly property bool stackView: true
    readonly property bool morvaneStackPanel: true
    property MorvaneStackController controller
    property Item rootScreen: null
    property var togglePinCallback: null
    property var closeCallback: null
    property string leadingIcon
    property var showClose: undefined

    readonly property MorvaneWorkspacePaneFrame paneScope:
        MorvaneUi.nearestScope(parent, "pane") as MorvaneWorkspacePaneFrame
    // A workspace container or the app shell around it.
    readonly property Item workspaceScope: MorvaneUi.nearestScope(parent, "workspace")
    readonly property MorvaneWorkspaceController workspace:
        (workspaceScope as MorvaneWorkspaceContainer)?.controller
        ?? (workspaceScope as MorvaneAppShell)?.controller ?? null
    readonly property bool split: workspace ? workspace.isSplit : false
    readonly property bool active: paneScope ? paneScope.active : true
    readonly property bool pinned: paneScope ? paneScope.fixed
                                             : (workspace ? workspace.isScreenPinned(panel) : true)
    // Asked again as the window changes size (the binding reads it): its device class
    // changes with it.
    readonly property bool bordered: (Window.width > 0 && Window.height > 0
                                      && MorvaneUi.largeDesktopLandscape(Window.window))
                                     || (active && split)

    color: Theme.colors.surface
    radius: MorvaneUi.paneRadius
    clip: true
    border.width: bordered ? 1 : 0
    border.color: active && split ? MorvaneUi.withAlpha(Theme.colors.primary, 115)
                                  : MorvaneUi.withAlpha(Theme.colors.outlineVariant, 60)

    MorvaneStackScreen {
        anchors.fill: parent
        anchors.margins: panel.border.width
        controller: panel.controller
        child: panel.rootScreen
        pinned: panel.pinned
        leadingIcon: panel.leadingIcon
        showClose: panel.showClose
        background: Theme.colors.surface
        togglePinCallback: panel.togglePinCallback ? panel.togglePinCallback : function (next) {
            if (!panel.workspace)
                return
            const wasPinned = panel.pinned
            const ws = panel.workspace
            ws.togglePin(panel)
            if (wasPinned && !next)
                MorvaneNav.reopenInSheet(panel, panel.controller, ws)
        }
        closeCallback: panel.closeCallback ? panel.closeCallback : function () {
            if (panel.workspace)
                panel.workspace.closeScreen(panel)
            else
                MorvaneNav.maybePopOf(panel)
        }
    }
}
