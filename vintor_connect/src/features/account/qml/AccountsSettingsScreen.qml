pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.Accounts
import Vintor.Centrals

// "Cuentas SIP": every line, grouped by central, with its registration; a tap edits it.
MorvaneSideScreen {
    id: screen
    objectName: "accountsSettingsScreen"
    title: "Cuentas SIP"

    AccountListModel { id: list; sources: AccountListViews }
    // The line's editor and the centrals' list this screen opens; the composition gives the
    // ones with their audio and answering-machine parts.
    property Component accountEditor: Component { AccountEditScreen {} }
    property Component centralsScreen: Component { CentralsScreen {} }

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
            width: Math.min(parent.width - 48, 720)
            x: (parent.width - width) / 2
            y: 24
            spacing: 12
            Flow {
                Layout.fillWidth: true
                spacing: 10
                ActionButton {
                    objectName: "addAccount"
                    text: "Agregar cuenta"
                    leadingIcon: "person_add"
                    onClicked: MorvaneNav.openSubscreen(screen, screen.accountEditor, {
                        isNew: true, account: null, preselectCentralId: list.centralFilter
                    })
                }
                ActionButton {
                    objectName: "openCentrals"
                    text: "Centrales"
                    leadingIcon: "dns"
                    kind: "tonal"
                    onClicked: MorvaneNav.openSubscreen(screen, screen.centralsScreen, {})
                }
                Item {
                    width: chip.implicitWidth
                    height: 44
                    CentralFilterChip {
                        id: chip
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "accountsEmpty"
                visible: list.emptyText.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 40
                horizontalAlignment: Text.AlignHCenter
                text: list.emptyText
                wrapMode: Text.Wrap
                color: Theme.softText
                font.pixelSize: Theme.text.bodyLarge.size
            }
            // Each entry is a central's heading or one of its lines; a tap on a line edits it.
            Repeater {
                model: list.entries
                delegate: Item {
                    id: entryView
                    required property var modelData
                    readonly property bool heading: modelData.kind === "heading"
                    Layout.fillWidth: true
                    implicitHeight: heading ? headingText.implicitHeight : 64
                    Text {
                        id: headingText
                        textFormat: Text.PlainText
                        objectName: "accountsHeading"
                        visible: entryView.heading
                        width: parent.width
                        topPadding: 14
                        text: entryView.heading ? entryView.modelData.text : ""
                        color: Theme.colors.primary
                        font.pixelSize: Theme.text.labelLarge.size
                        font.weight: Font.Bold
                        font.letterSpacing: 0.8
                    }
                    ItemDelegate {
                        id: row
                        readonly property var entry: entryView.heading ? null : entryView.modelData
                        objectName: "accountRow"
                        visible: !entryView.heading
                        width: parent.width
                        height: 64
                        onClicked: MorvaneNav.openSubscreen(screen, screen.accountEditor,
                                                           { isNew: false, account: row.entry.account })
                        background: Rectangle {
                            radius: 12
                            color: row.hovered ? Theme.colors.surfaceContainer : Theme.colors.surfaceContainerLow
                        }
                        contentItem: RowLayout {
                            spacing: 14
                            MorvaneIcon {
                                Layout.leftMargin: 4
                                icon: "sim_card"
                                size: 24
                                color: row.entry && row.entry.hasColor ? row.entry.color
                                                                       : Theme.colors.onSurfaceVariant
                                MouseArea {
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    acceptedButtons: Qt.NoButton
                                    ToolTip.visible: containsMouse
                                    ToolTip.text: row.entry ? row.entry.status : ""
                                }
                            }
                            Column {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "accountRowTitle"
                                    width: parent.width
                                    text: row.entry ? row.entry.title : ""
                                    elide: Text.ElideRight
                                    color: Theme.colors.onSurface
                                    font.pixelSize: Theme.text.titleMedium.size
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "accountRowSubtitle"
                                    width: parent.width
                                    text: row.entry ? row.entry.subtitle : ""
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
    }
}
