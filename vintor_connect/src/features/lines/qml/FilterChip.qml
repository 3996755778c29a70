import QtQuick
import Morvane.Ui

// A filter chip: outlined, or filled with a check mark while selected.
Rectangle {
    id: chip
    property string text
    property string icon
    property bool selected: false
    signal clicked()
    height: 36
    width: row.implicitWidth + 24
    radius: 10
    color: selected ? Theme.colors.secondaryContainer
           : area.containsMouse ? Theme.colors.surfaceContainer : Theme.colors.surfaceContainerLow
    border.width: selected ? 0 : 1
    border.color: Theme.colors.outlineVariant
    Row {
        id: row
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        MorvaneIcon {
            visible: chip.selected || chip.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            icon: chip.selected ? "check" : chip.icon
            size: 18
            color: chip.selected ? Theme.colors.onSecondaryContainer : Theme.colors.onSurfaceVariant
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            color: chip.selected ? Theme.colors.onSecondaryContainer : Theme.colors.onSurface
            font.pixelSize: Theme.text.labelLarge.size
            font.weight: Font.Medium
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: chip.clicked()
    }
}
