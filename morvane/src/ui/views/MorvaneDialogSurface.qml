import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// A dialog centred over the window; a click beside it leaves it open.
MorvaneModalSurface {
    id: surface
    objectName: "dialogSurface"
    anchors.fill: parent
    property string title
    // Text stand-in for the icon until the icon font is available.
    property string icon
    property Item content: null
    property var actions: []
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
                objectName: "dialogTitle"
                width: parent.width
                horizontalAlignment: surface.icon.length > 0 ? Text.AlignHCenter : Text.AlignLeft
                text: surface.title
                wrapMode: Text.Wrap
                font.pixelSize: Theme.text.headlineSmall.size
                font.weight: 700
                color: Theme.colors.onSurface
            }
            Item {
                id: contentHolder
                width: parent.width
                implicitHeight: surface.content ? surface.content.implicitHeight || surface.content.height : 0
                height: implicitHeight
            }
            Row {
                id: actionRow
                objectName: "dialogActions"
                anchors.right: parent.right
                spacing: 8
            }
        }
    }
}
