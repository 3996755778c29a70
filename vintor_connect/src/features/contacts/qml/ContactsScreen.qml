pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.Contacts

// The address book ("Agenda"): the contacts by name with a search; a tap edits one, the
// dial-pad button hands its number to the dialer.
FocusScope {
    id: screen
    objectName: "contactsScreen"
    readonly property string stackTitle: "Agenda"
    readonly property alias model: contactsModel
    // The contact's editor a tap opens, given by the composition with the views of the modules
    // built after this one.
    property Component contactEditor: Component { ContactEditScreen {} }

    ContactsScreenModel {
        id: contactsModel
        sources: ContactViews
        query: search.text
    }
    function openEditor(contactId) {
        MorvaneNav.openSubscreen(screen, screen.contactEditor, { contactId: contactId })
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        CollapsibleFilters {
            Layout.fillWidth: true
            activeFilterCount: contactsModel.activeFilterCount
            searchField: TextField {
                id: search
                objectName: "contactsSearch"
                placeholderText: "Buscar por nombre o número"
                placeholderTextColor: Theme.placeholderText
                leftPadding: 38
                implicitHeight: 44
                font.pixelSize: Theme.text.bodyLarge.size
                background: Rectangle {
                    radius: 12
                    color: Theme.colors.surfaceContainerLowest
                    border.width: search.activeFocus ? 2 : 1
                    border.color: search.activeFocus ? Theme.inputFocusedBorder : Theme.inputBorder
                }
                MorvaneIcon {
                    icon: "search"
                    size: 20
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            actions: [
                ActionButton {
                    objectName: "addContact"
                    text: "Agregar"
                    leadingIcon: "person_add"
                    onClicked: screen.openEditor("")
                }
            ]
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                textFormat: Text.PlainText
                objectName: "contactsEmpty"
                visible: contactsModel.emptyText.length > 0
                anchors.centerIn: parent
                text: contactsModel.emptyText
                color: Theme.softText
                font.pixelSize: Theme.text.bodyLarge.size
            }
            MorvaneCard {
                visible: list.count > 0
                anchors.left: parent.left
                anchors.right: parent.right
                height: Math.min(parent.height, list.contentHeight + 2 * padding)
                padding: 0
                ListView {
                    id: list
                    objectName: "contactsList"
                    anchors.fill: parent
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    model: contactsModel.rows
                    delegate: ItemDelegate {
                        id: row
                        required property int index
                        required property string id
                        required property string name
                        required property string initial
                        required property string detail
                        objectName: "contactRow"
                        width: list.width
                        height: 64
                        onClicked: screen.openEditor(row.id)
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
                            Rectangle {
                                Layout.leftMargin: 4
                                width: 40
                                height: 40
                                radius: 20
                                color: Theme.colors.primaryContainer
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.centerIn: parent
                                    text: row.initial
                                    color: Theme.colors.onPrimaryContainer
                                    font.pixelSize: Theme.text.titleMedium.size
                                    font.weight: Font.DemiBold
                                }
                            }
                            Column {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "contactName"
                                    width: parent.width
                                    text: row.name
                                    elide: Text.ElideRight
                                    color: Theme.colors.onSurface
                                    font.pixelSize: Theme.text.titleMedium.size
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "contactDetail"
                                    width: parent.width
                                    text: row.detail
                                    elide: Text.ElideRight
                                    color: Theme.colors.onSurfaceVariant
                                    font.pixelSize: Theme.text.bodyMedium.size
                                }
                            }
                            RoundIconButton {
                                objectName: "contactToDialer"
                                buttonIcon: "dialpad"
                                tooltip: "Llevar al teclado"
                                onClicked: contactsModel.takeToDialer(row.id)
                            }
                        }
                    }
                }
            }
        }
    }
}
