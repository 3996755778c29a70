pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Lines

// Which row actions show as buttons in each line's row; the rest go to the row's menu.
MorvaneSideScreen {
    id: screen
    objectName: "lineActionsScreen"
    title: "Acciones de las líneas"
    LinesScreenModel { id: lines; sources: LinesViews }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }
    // The note and one row per action scroll together; the note is at the top of the list.
    Flickable {
        id: list
        objectName: "lineActionsList"
        anchors.fill: parent
        anchors.margins: 24
        clip: true
        contentHeight: rows.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: rows
            width: list.width
            spacing: 4
            Text {
                textFormat: Text.PlainText
                objectName: "lineActionsNote"
                width: rows.width
                bottomPadding: 12
                text: "Las que van \"en la fila\" se ven como íconos en cada línea; el resto, en su menú ⋮. En una ventana angosta, en la fila queda solo \"Llamar\". No molestar, Autoatender, Autocortar y Contestador son el modo de la línea: uno solo a la vez, y el activo se ve junto al nombre aunque esté en el menú."
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: Theme.text.bodyMedium.size
            }
            Repeater {
                model: lines.actionSettings
                delegate: Item {
                    id: setting
                    required property var modelData
                    width: rows.width
                    height: 60
                    Column {
                        anchors.left: parent.left
                        anchors.right: toggle.left
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            textFormat: Text.PlainText
                            text: setting.modelData.label
                            color: Theme.colors.onSurface
                            font.pixelSize: Theme.text.titleSmall.size
                            font.weight: Font.DemiBold
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: "En la fila: " + (setting.modelData.visible ? "Sí" : "No")
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: Theme.text.bodySmall.size
                        }
                    }
                    ThemedSwitch {
                        id: toggle
                        objectName: "actionSwitch_" + setting.modelData.action
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        checked: setting.modelData.visible
                        onToggled: lines.setActionVisible(setting.modelData.action, checked)
                    }
                }
            }
        }
    }
}
