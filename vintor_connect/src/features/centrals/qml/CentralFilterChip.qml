import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Centrals

// Which central's lines are shown: "Central: todas" or "Central: " and its title, with a
// delete mark while one is chosen; its menu lists every central with its number of lines.
// Absent while there are fewer centrals than `minCentrals`.
Item {
    id: chip
    objectName: "centralFilterChip"
    property var countsByCentral: Centrals.lineCounts
    property int minCentrals: 1
    readonly property bool shown: Centrals.centrals.count >= minCentrals
    readonly property string text: Centrals.filterChipText
    visible: shown
    implicitWidth: shown ? face.width : 0
    implicitHeight: shown ? 36 : 0

    Rectangle {
        id: face
        objectName: "centralFilterChipFace"
        height: 36
        width: row.implicitWidth + 28
        radius: 10
        color: Centrals.filterActive ? Theme.chipSelectedBackground
                                             : Theme.colors.surfaceContainerLow
        border.width: Theme.chipBorderWidth
        border.color: Centrals.filterActive ? Theme.chipSelectedBorder
                                                    : Theme.chipUnselectedBorder
        ToolTip.visible: area.containsMouse
        ToolTip.text: "Filtrar por central"
        Row {
            id: row
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            MorvaneIcon {
                icon: "dns"
                size: 18
                anchors.verticalCenter: parent.verticalCenter
                color: Centrals.filterActive ? Theme.chipSelectedLabel
                                                     : Theme.colors.onSurfaceVariant
            }
            Text {
                textFormat: Text.PlainText
                objectName: "centralFilterChipText"
                anchors.verticalCenter: parent.verticalCenter
                text: chip.text
                color: Centrals.filterActive ? Theme.chipSelectedLabel
                                                     : Theme.chipUnselectedLabel
                font.pixelSize: Theme.chipLabelSize
                font.weight: Font.Medium
            }
            Item {
                visible: Centrals.filterActive
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                MorvaneIcon {
                    anchors.fill: parent
                    icon: "close"
                    size: 18
                    color: Theme.colors.onSecondaryContainer
                }
                MouseArea {
                    objectName: "centralFilterClear"
                    anchors.fill: parent
                    anchors.margins: -6
                    onClicked: Centrals.filter = ""
                }
            }
        }
        MouseArea {
            id: area
            objectName: "centralFilterChipArea"
            anchors.fill: parent
            anchors.rightMargin: Centrals.filterActive ? 30 : 0
            hoverEnabled: true
            onClicked: menu.popup(face, 0, face.height + 4)
        }
    }

    Menu {
        id: menu
        objectName: "centralFilterMenu"
        width: 280
    }
    Instantiator {
        model: {
            Centrals.filter
            return Centrals.filterChoices(chip.countsByCentral)
        }
        delegate: MenuItem {
            required property var modelData
            objectName: "centralFilterChoice"
            text: modelData.text
            checkable: true
            checked: modelData.current
            onTriggered: {
                const id = modelData.id
                menu.close()
                Centrals.filter = id
            }
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
