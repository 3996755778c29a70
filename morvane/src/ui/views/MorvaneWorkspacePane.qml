import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// A titled pane of the workspace: header with pin and close controls above its content.
Rectangle {
    id: pane
    property string title
    // Text placeholder until the icon font is available.
    property string leadingIcon
    property real padding: 0
    property int overflowBehavior: MorvaneOverflowBehavior.None
    property real designWidth: -1
    property real designHeight: -1
    default property alias content: body.contentData

    readonly property MorvaneWorkspacePaneFrame paneScope:
        MorvaneUi.nearestScope(parent, "pane") as MorvaneWorkspacePaneFrame
    // A workspace container or the app shell around it.
    readonly property Item workspaceScope: MorvaneUi.nearestScope(parent, "workspace")
    readonly property MorvaneWorkspaceController workspace:
        (workspaceScope as MorvaneWorkspaceContainer)?.controller
        ?? (workspaceScope as MorvaneAppShell)?.controller ?? null
    readonly property bool split: workspace ? workspace.isSplit : false
    readonly property bool pinned: paneScope ? paneScope.fixed
                                             : (workspace ? workspace.isScreenPinned(pane) : false)
    readonly property bool active: paneScope ? paneScope.active : true
    // What the window's device class decides is asked again as the window changes size
    // (each binding reads the size itself): a pane shown narrow and then wide again gets the
    // wide header back, its pin too.
    readonly property morvaneHeaderMetrics metrics: Window.width > 0 && Window.height > 0
                                   ? MorvaneUi.paneHeader(Window.window) : MorvaneUi.paneHeader(null)
    readonly property bool showPin: workspace !== null && Window.width > 0 && Window.height > 0
                                    && MorvaneUi.pinningAllowed(Window.window)
    readonly property bool bordered: (Window.width > 0 && Window.height > 0
                                      && MorvaneUi.largeDesktopLandscape(Window.window))
                                     || (active && split)

    color: Theme.colors.surface
    radius: MorvaneUi.paneRadius
    clip: true
    border.width: bordered ? 1 : 0
    border.color: active && split ? MorvaneUi.withAlpha(Theme.colors.primary, 115)
                                  : MorvaneUi.withAlpha(Theme.colors.outlineVariant, 60)
    Behavior on radius { NumberAnimation { duration: 200 } }

    Rectangle {
        id: header
        objectName: "paneHeader"
        width: parent.width
        height: pane.metrics.height
        color: Theme.hasPaneHeaderBackground ? Theme.paneHeaderBackground : Theme.colors.surface
        radius: pane.radius
        Rectangle {
            width: parent.width
            height: parent.radius
            anchors.bottom: parent.bottom
            color: parent.color
        }
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 60)
        }
        Row {
            x: 8
            width: parent.width - 16
            height: parent.height
            spacing: 4
            MorvaneIcon {
                id: paneIcon
                anchors.verticalCenter: parent.verticalCenter
                size: Math.min(Math.max(0.65 * pane.metrics.height, 14), 24)
                visible: pane.leadingIcon.length > 0
                icon: pane.leadingIcon
            }
            Text {
                textFormat: Text.PlainText
                objectName: "paneTitle"
                width: parent.width - (paneIcon.visible ? paneIcon.width + 4 : 0)
                       - (pin.visible ? pin.width + 4 : 0) - (close.visible ? close.width + 4 : 0)
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                text: pane.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: pane.metrics.titleSize
                font.weight: 700
                color: Theme.colors.onSurface
            }
            MorvaneHeaderButton {
                id: pin
                objectName: "panePin"
                anchors.verticalCenter: parent.verticalCenter
                visible: pane.showPin
                size: pane.metrics.controlSize
                iconSize: pane.metrics.iconSize
                buttonIcon: pane.pinned ? "keep" : "keep_off"
                iconColor: pane.pinned ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                tip: pane.pinned ? "Desanclar panel (Cmd+\\)"
                                 : "Fijar panel en el espacio de trabajo (Cmd+\\)"
                onClicked: {
                    MorvaneUi.haptic()
                    pane.workspace.togglePin(pane)
                }
            }
            MorvaneHeaderButton {
                id: close
                objectName: "paneClose"
                anchors.verticalCenter: parent.verticalCenter
                visible: pane.split
                size: pane.metrics.controlSize
                iconSize: pane.metrics.iconSize
                buttonIcon: "close"
                tip: "Cerrar panel (Esc)"
                onClicked: {
                    MorvaneUi.haptic()
                    if (pane.paneScope)
                        pane.workspace.closePane(pane.paneScope.paneType)
                    else
                        pane.workspace.closeScreen(pane)
                }
            }
        }
    }

    MorvaneOverflowContainer {
        id: body
        objectName: "paneBody"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        behavior: pane.overflowBehavior
        designWidth: pane.designWidth
        designHeight: pane.designHeight
        padding: pane.padding
    }
}
