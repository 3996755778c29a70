pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Call

// The calls panel sliding in over the section area of a narrow window.
Item {
    id: overlay
    objectName: "callsOverlay"
    property CallsPanelModel panel: CallsPanelModel { sources: CallsPanelViews }
    readonly property bool open: panel.overlayOpen
    clip: true
    enabled: open

    Rectangle {
        id: sheet
        width: parent.width
        height: parent.height
        x: overlay.open ? 0 : overlay.width
        color: Theme.colors.surface
        Behavior on x { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        // The raised edge.
        Rectangle {
            anchors.right: parent.left
            width: 8
            height: parent.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: MorvaneUi.withAlpha(Theme.colors.shadow, 0) }
                GradientStop { position: 1; color: MorvaneUi.withAlpha(Theme.colors.shadow, 40) }
            }
        }
        Item {
            id: head
            width: parent.width
            height: 52
            Row {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                MorvaneIcon { anchors.verticalCenter: parent.verticalCenter; icon: "call"; size: 20; color: Theme.colors.primary }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Llamadas"
                    color: Theme.colors.onSurface
                    font.pixelSize: Theme.text.titleMedium.size
                    font.weight: 600
                }
            }
            Button {
                objectName: "callsMinimize"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                focusPolicy: Qt.NoFocus
                text: "Minimizar"
                onClicked: overlay.panel.overlayOpen = false
            }
        }
        // The calls, made while the overlay is open (a Repeater of one: a Loader could not
        // make a component of this file).
        Repeater {
            model: overlay.open ? 1 : 0
            CallsPanel {
                y: head.height
                width: sheet.width
                height: sheet.height - head.height
                panel: overlay.panel
            }
        }
    }
}
