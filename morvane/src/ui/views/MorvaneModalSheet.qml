import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// The standard body of a bottom sheet: drag pill, header with close button, a scrolling body
// and an optional row of actions. Takes only the height its content needs.
Item {
    id: sheet
    property string title
    property string subtitle
    // Text stand-in for the icon until the icon font is available.
    property string icon
    default property alias child: bodyContent.data
    property list<Item> actions

    implicitHeight: 16 + 4 + 16 + headerRow.height + 24 + bodyContent.childrenRect.height
                    + (actionRow.visible ? 16 + actionRow.height : 0) + 16

    Rectangle {
        id: pill
        objectName: "sheetPill"
        y: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: 36
        height: 4
        radius: 2
        color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 150)
    }
    Item {
        id: headerRow
        objectName: "sheetHeader"
        x: 16
        y: pill.y + pill.height + 16
        width: parent.width - 32
        height: Math.max(chip.height, titles.height, closeButton.height)
        Rectangle {
            id: chip
            objectName: "sheetIconChip"
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            radius: 4
            color: Theme.colors.primaryContainer
            MorvaneIcon {
                id: chipText
                anchors.centerIn: parent
                size: 20
                icon: sheet.icon
                color: Theme.colors.onPrimaryContainer
            }
        }
        Column {
            id: titles
            anchors.left: chip.right
            anchors.leftMargin: 8
            anchors.right: closeButton.left
            anchors.verticalCenter: parent.verticalCenter
            Text {
                textFormat: Text.PlainText
                objectName: "sheetTitle"
                width: parent.width
                text: sheet.title
                elide: Text.ElideRight
                font.pixelSize: Theme.text.titleMedium.size
                font.weight: 700
                color: Theme.colors.onSurface
            }
            Text {
                textFormat: Text.PlainText
                objectName: "sheetSubtitle"
                width: parent.width
                visible: sheet.subtitle.length > 0
                text: sheet.subtitle
                elide: Text.ElideRight
                font.pixelSize: 12 * Theme.textScale
                color: Theme.colors.onSurfaceVariant
            }
        }
        MorvaneHeaderButton {
            id: closeButton
            objectName: "sheetClose"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            size: 40
            iconSize: 20
            buttonIcon: "close"
            tip: "Cerrar"
            onClicked: {
                MorvaneUi.haptic()
                MorvaneModal.close(sheet, undefined)
            }
        }
    }
    Rectangle {
        id: divider
        x: 16
        y: headerRow.y + headerRow.height + 12
        width: parent.width - 32
        height: 1
        color: Theme.colors.outlineVariant
    }
    Flickable {
        id: body
        objectName: "sheetBody"
        x: 16
        y: headerRow.y + headerRow.height + 24
        width: parent.width - 32
        height: Math.max(0, sheet.height - y - (actionRow.visible ? 16 + actionRow.height : 0) - 16)
        contentHeight: bodyContent.childrenRect.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Item {
            id: bodyContent
            width: body.width
            height: childrenRect.height
        }
    }
    Row {
        id: actionRow
        objectName: "sheetActions"
        visible: sheet.actions.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: body.y + body.height + 16
        spacing: 8
    }
    // The row's children are the actions, set through a Binding (the lint misreads a binding
    // of one item list to another).
    Binding { target: actionRow; property: "children"; value: sheet.actions }
}
