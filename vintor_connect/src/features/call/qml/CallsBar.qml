import QtQuick
import Morvane.Ui
import Vintor.Call

// The narrow window's one-line summary of the calls; a tap opens the calls overlay.
Rectangle {
    id: bar
    objectName: "callsBar"
    property CallsPanelModel panel: CallsPanelModel { sources: CallsPanelViews }
    readonly property string text: panel.barText
    visible: text.length > 0
    implicitHeight: visible ? 44 : 0
    height: implicitHeight
    color: panel.ringing ? Theme.colors.primaryContainer : Theme.colors.surfaceContainerHigh

    Row {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        MorvaneIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: bar.panel.ringing ? "ring_volume" : "call"
            size: 20
            color: bar.panel.ringing ? Theme.colors.onPrimaryContainer : Theme.colors.onSurfaceVariant
        }
        Text {
            textFormat: Text.PlainText
            objectName: "callsBarText"
            anchors.verticalCenter: parent.verticalCenter
            text: bar.text
            color: bar.panel.ringing ? Theme.colors.onPrimaryContainer : Theme.colors.onSurface
            font.pixelSize: Theme.text.bodyMedium.size
            font.weight: 600
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: "Ver"
            color: Theme.colors.primary
            font.pixelSize: Theme.text.labelLarge.size
            font.weight: 600
        }
        MorvaneIcon { anchors.verticalCenter: parent.verticalCenter; icon: "chevron_right"; size: 20; color: Theme.colors.primary }
    }
    TapHandler { onTapped: bar.panel.overlayOpen = true }
}
