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
    color: selected ? Theme.chipSelectedBackground
           : area.containsMouse ? Theme.colors.surfaceContainer : Theme.colors.surfaceContainerLow
    border.width: Theme.chipBorderWidth
    border.color: selected ? Theme.chipSelectedBorder : Theme.chipUnselectedBorder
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
            color: chip.selected ? Theme.chipSelectedLabel : Theme.colors.onSurfaceVariant
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            color: chip.selected ? Theme.chipSelectedLabel : Theme.chipUnselectedLabel
            font.pixelSize: Theme.chipLabelSize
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
