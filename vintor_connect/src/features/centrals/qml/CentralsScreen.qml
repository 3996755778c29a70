pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.Centrals

// Every central with its number of lines; a tap edits one, "Agregar central" makes one.
MorvaneSideScreen {
    id: screen
    objectName: "centralsScreen"
    title: "Centrales"

    function countText(n) {
        return n + (n === 1 ? " cuenta" : " cuentas")
    }
    // The editor a tap opens; the composition gives the one with its audio fields.
    property Component centralEditor: Component { CentralEditScreen {} }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }
    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            width: Math.min(parent.width - 48, 620)
            x: (parent.width - width) / 2
            y: 24
            spacing: 16
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: "Cada cuenta se registra en una central. Si cambiás los datos de una central, todas sus cuentas los toman."
                wrapMode: Text.Wrap
                color: Theme.softText
                font.pixelSize: Theme.text.bodySmall.size
            }
            Text {
                textFormat: Text.PlainText
                objectName: "noCentrals"
                visible: Centrals.centrals.count === 0
                Layout.fillWidth: true
                Layout.topMargin: 24
                Layout.bottomMargin: 24
                horizontalAlignment: Text.AlignHCenter
                text: "Todavía no hay centrales."
                color: Theme.softText
                font.pixelSize: Theme.text.bodyLarge.size
            }
            MorvaneCard {
                visible: Centrals.centrals.count > 0
                Layout.fillWidth: true
                padding: 0
                implicitHeight: list.implicitHeight
                Column {
                    id: list
                    width: parent.width
                    Repeater {
                        model: Centrals.centrals
                        delegate: ItemDelegate {
                            id: row
                            required property int index
                            required property string id
                            required property string title
                            required property string address
                            objectName: "centralRow"
                            width: list.width
                            height: 64
                            readonly property string subtitle: address + " · "
                                + screen.countText(Centrals.lineCounts[id] || 0)
                            onClicked: MorvaneNav.openSubscreen(screen, screen.centralEditor, { centralId: row.id })
                            background: Rectangle {
                                color: row.hovered ? Theme.colors.surfaceContainer
                                                   : MorvaneUi.withAlpha(Theme.colors.surface, 0)
                                Rectangle {
                                    visible: row.index > 0
                                    width: parent.width - 32
                                    x: 16
                                    height: 1
                                    color: Theme.colors.outlineVariant
                                }
                            }
                            contentItem: RowLayout {
                                spacing: 14
                                MorvaneIcon { icon: "dns"; size: 24; Layout.leftMargin: 4 }
                                Column {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Text {
                                        textFormat: Text.PlainText
                                        objectName: "centralRowTitle"
                                        width: parent.width
                                        text: row.title
                                        elide: Text.ElideRight
                                        color: Theme.colors.onSurface
                                        font.pixelSize: Theme.text.titleMedium.size
                                        font.weight: Font.DemiBold
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        objectName: "centralRowSubtitle"
                                        width: parent.width
                                        text: row.subtitle
                                        elide: Text.ElideRight
                                        color: Theme.colors.onSurfaceVariant
                                        font.pixelSize: Theme.text.bodyMedium.size
                                    }
                                }
                                MorvaneIcon { icon: "chevron_right"; size: 22 }
                            }
                        }
                    }
                }
            }
            ActionButton {
                objectName: "addCentral"
                // Under the list it closes the card's right edge; alone, it goes under the
                // centred notice.
                Layout.alignment: Centrals.centrals.count === 0 ? Qt.AlignHCenter
                                                                        : Qt.AlignRight
                text: "Agregar central"
                leadingIcon: "add"
                onClicked: MorvaneNav.openSubscreen(screen, screen.centralEditor, {})
            }
        }
    }
}
