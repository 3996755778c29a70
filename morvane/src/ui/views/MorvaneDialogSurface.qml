import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// A dialog centred over the window; a click beside it leaves it open. Its buttons are the
// caller's `actions` (views that close it themselves) or, for a `MorvaneDialog`, one button per
// `MorvaneDialogAction` in `choices`, which closes it with the action's value.
MorvaneModalSurface {
    id: surface
    objectName: "dialogSurface"
    anchors.fill: parent
    property string title
    // Text stand-in for the icon until the icon font is available.
    property string icon
    property string text
    property Item content: null
    property var actions: []
    property var choices: []
    focus: true

    Component.onCompleted: {
        if (content) { content.parent = contentHolder; content.visible = true }
        for (let i = 0; i < actions.length; ++i) { actions[i].parent = actionRow; actions[i].visible = true }
        forceActiveFocus()
    }
    Keys.onEscapePressed: surface.finish(undefined)

    Rectangle {
        objectName: "dialogBarrier"
        anchors.fill: parent
        color: MorvaneUi.withAlpha(Theme.colors.scrim, 110)
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: {} }
    }
    Rectangle {
        id: dialog
        objectName: "dialog"
        anchors.centerIn: parent
        width: Math.min(560, surface.width - 48)
        height: column.implicitHeight + 48
        radius: MorvaneModal.dialogRadius
        color: Theme.dialogBackground
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16
            MorvaneIcon {
                objectName: "dialogIcon"
                visible: surface.icon.length > 0
                anchors.horizontalCenter: parent.horizontalCenter
                icon: surface.icon
                size: 24
                color: Theme.colors.secondary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "dialogTitle"
                width: parent.width
                horizontalAlignment: surface.icon.length > 0 ? Text.AlignHCenter : Text.AlignLeft
                text: surface.title
                wrapMode: Text.Wrap
                font.pixelSize: Theme.text.headlineSmall.size
                font.weight: 700
                color: Theme.colors.onSurface
            }
            Text {
                textFormat: Text.PlainText
                objectName: "dialogText"
                visible: surface.text.length > 0
                width: parent.width
                text: surface.text
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: Theme.text.bodyLarge.size
            }
            Item {
                id: contentHolder
                visible: surface.content !== null
                width: parent.width
                implicitHeight: surface.content ? surface.content.implicitHeight || surface.content.height : 0
                height: implicitHeight
            }
            Row {
                id: actionRow
                objectName: "dialogActions"
                anchors.right: parent.right
                spacing: 8
                Repeater {
                    model: surface.choices
                    delegate: ActionButton {
                        id: choice
                        required property MorvaneDialogAction modelData
                        objectName: modelData.objectName
                        text: modelData.text
                        kind: modelData.kind
                        enabled: modelData.enabled
                        // Closes this surface, the innermost around the button.
                        onClicked: MorvaneModal.close(choice, modelData.value)
                    }
                }
            }
        }
    }
}
