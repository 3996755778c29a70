import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Call

// A call answered silently by a line mode, or a held call: who, on which line and for how
// long (as of the panel's last rebuild), hang up, and take it over or resume it.
Rectangle {
    id: tile
    required property string callId
    required property string title
    required property string detail
    required property string time
    required property CallsPanelModel panel
    required property bool held
    signal failed(string message)
    objectName: (held ? "heldTile_" : "silentTile_") + callId
    radius: 14
    color: Theme.colors.surfaceContainerHigh
    border.width: 1
    border.color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 100)
    implicitHeight: 64

    function report(result) { if (!result.ok) tile.failed(result.message) }

    MorvaneIcon {
        id: leading
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        icon: tile.held ? "phone_paused" : "volume_off"
    }
    Column {
        anchors.left: leading.right
        anchors.leftMargin: 12
        anchors.right: actions.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: tile.title
            elide: Text.ElideRight
            color: Theme.colors.onSurface
            font.pixelSize: Theme.text.bodyLarge.size
            font.weight: 600
        }
        // The line gives way to the talk time, which is always shown whole.
        Item {
            width: parent.width
            height: tileTime.implicitHeight
            Text {
                textFormat: Text.PlainText
                id: tileLine
                objectName: "tileDetail"
                width: Math.min(implicitWidth, parent.width - tileTime.implicitWidth)
                text: tile.detail
                elide: Text.ElideRight
                color: Theme.softText
                font.pixelSize: Theme.text.bodySmall.size
            }
            Text {
                textFormat: Text.PlainText
                id: tileTime
                objectName: "tileTime"
                anchors.left: tileLine.right
                text: " · " + tile.time
                color: Theme.softText
                font.pixelSize: Theme.text.bodySmall.size
            }
        }
    }
    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        RoundButton {
            id: hangup
            objectName: "tileHangup"
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            focusPolicy: Qt.NoFocus
            ToolTip.visible: hovered
            ToolTip.text: "Colgar"
            Accessible.name: "Colgar"
            contentItem: MorvaneIcon { icon: "call_end"; size: 18; color: tile.panel.hangupForeground }
            background: Rectangle { radius: 18; color: tile.panel.hangupBackground }
            onClicked: SipController.hangup(tile.callId).then(tile.report)
        }
        Button {
            id: main
            objectName: tile.held ? "tileResume" : "tileTakeOver"
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            text: tile.held ? "Retomar" : "Atender"
            leftPadding: 12
            rightPadding: 14
            contentItem: Row {
                spacing: 6
                MorvaneIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: tile.held ? "play_arrow" : "call"
                    size: 18
                    color: Theme.colors.onSecondaryContainer
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: main.text
                    color: Theme.colors.onSecondaryContainer
                    font.pixelSize: Theme.text.labelLarge.size
                    font.weight: 600
                }
            }
            background: Rectangle {
                implicitHeight: 36
                radius: 18
                color: main.down ? Qt.darker(Theme.colors.secondaryContainer, 1.08) : Theme.colors.secondaryContainer
            }
            onClicked: {
                if (tile.held)
                    SipController.resume(tile.callId).then(tile.report)
                else
                    tile.panel.takeSilent(tile.callId).then(tile.report)
            }
        }
    }
}
