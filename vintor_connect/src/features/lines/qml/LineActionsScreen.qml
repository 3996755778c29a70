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
    ListView {
        id: list
        objectName: "lineActionsList"
        anchors.fill: parent
        anchors.margins: 24
        clip: true
        spacing: 4
        header: Text {
            objectName: "lineActionsNote"
            width: ListView.view.width
            // The list keeps its first row where it is and grows the header upwards, out of
            // sight, as the note takes more lines in a narrower screen: a list left at its top
            // shows the note whole.
            property real laidOut: 0
            onHeightChanged: {
                const grown = height - laidOut
                laidOut = height
                if (grown > 0 && list.contentY < list.originY + grown + 1)
                    list.contentY = list.originY
            }
            bottomPadding: 16
            text: "Las que van \"en la fila\" se ven como íconos en cada línea; el resto, en su menú ⋮. En una ventana angosta, en la fila queda solo \"Llamar\". No molestar, Autoatender, Autocortar y Contestador son el modo de la línea: uno solo a la vez, y el activo se ve junto al nombre aunque esté en el menú."
            wrapMode: Text.Wrap
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: Theme.text.bodyMedium.size
        }
        model: lines.actionSettings
        delegate: Item {
            required property var modelData
            width: ListView.view.width
            height: 60
            Column {
                anchors.left: parent.left
                anchors.right: toggle.left
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: modelData.label
                    color: Theme.colors.onSurface
                    font.pixelSize: Theme.text.titleSmall.size
                    font.weight: Font.DemiBold
                }
                Text {
                    text: "En la fila: " + (modelData.visible ? "Sí" : "No")
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: Theme.text.bodySmall.size
                }
            }
            ThemedSwitch {
                id: toggle
                objectName: "actionSwitch_" + modelData.action
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: modelData.visible
                onToggled: lines.setActionVisible(modelData.action, checked)
            }
        }
    }
}
