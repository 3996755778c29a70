pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.History

// The call history ("Llamadas"), newest first: one card per call, narrowed by view, line and
// text; marks, messages, call back, add to the contacts, delete one or all.
FocusScope {
    id: screen
    objectName: "historyScreen"
    readonly property string stackTitle: "Llamadas"
    readonly property alias model: historyModel

    HistoryScreenModel {
        id: historyModel
        sources: HistoryViews
        query: search.text
    }
    // The views of modules built after this one that the cards show, given by the composition:
    // the player of a voice message (`AudioPlayButton`), the call button (`CallButton`) and the
    // contact editor that "Agregar a la agenda" opens (`ContactEditScreen`). Without one the
    // cards leave that action out.
    property Component playButton: null
    property Component callButton: null
    property Component contactEditor: null

    function removeEntry(id) {
        const question = historyModel.deleteQuestion(id)
        if (question.length === 0) {
            historyModel.remove(id)
            return
        }
        const dialog = screen.made("deleteDialog", deleteDialogComponent)
        dialog.text = question
        dialog.open().then(ok => { if (ok === true) historyModel.remove(id) })
    }
    function askClearAll() {
        screen.made("clearDialog", clearDialogComponent).ask(screen)
    }
    // The dialogs and the line menu are made the first time they are needed: the screen opens
    // sooner without them, and most visits use none.
    property MorvaneDialog deleteDialog: null
    property ClearHistoryDialog clearDialog: null
    property Menu lineMenu: null
    function made(name, component) {
        if (!screen[name])
            screen[name] = component.createObject(screen)
        return screen[name]
    }
    Component {
        id: deleteDialogComponent
        MorvaneDialog {
            title: "Borrar la llamada"
            icon: "delete"
            MorvaneDialogAction { objectName: "keepEntry"; text: "No"; value: false }
            MorvaneDialogAction { objectName: "confirmDeleteEntry"; text: "Sí, borrar"; value: true; kind: "danger" }
        }
    }
    Component {
        id: clearDialogComponent
        ClearHistoryDialog {}
    }
    Component {
        id: lineMenuComponent
        Menu {
            PlainMenuItem {
                objectName: "historyAllLines"
                text: "Todas las líneas"
                onTriggered: historyModel.lineFilter = ""
            }
            Repeater {
                model: historyModel.lineChoices
                PlainMenuItem {
                    required property var modelData
                    objectName: "historyLine_" + modelData.id
                    text: modelData.title
                    onTriggered: historyModel.lineFilter = modelData.id
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }
    Text {
        textFormat: Text.PlainText
        objectName: "historyEmpty"
        visible: historyModel.historyEmpty
        anchors.centerIn: parent
        text: "Todavía no hay llamadas"
        color: Theme.softText
        font.pixelSize: Theme.text.bodyLarge.size
    }
    ColumnLayout {
        visible: !historyModel.historyEmpty
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        CollapsibleFilters {
            Layout.fillWidth: true
            activeFilterCount: historyModel.activeFilterCount
            searchField: TextField {
                id: search
                objectName: "historySearch"
                placeholderText: "Buscar número, nombre o línea"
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
            filterRow: Flow {
                spacing: 8
                Chip {
                    objectName: "historyLineChip"
                    visible: historyModel.lineFilter.length > 0
                    text: historyModel.lineFilterText
                    selected: true
                    removable: true
                    onClicked: historyModel.lineFilter = ""
                }
                Repeater {
                    model: historyModel.chips
                    Chip {
                        // Read through the row: a `selected` of the delegate's own would hide
                        // the chip's, which draws it.
                        required property var model
                        objectName: "historyChip_" + model.name
                        text: model.label
                        selected: model.selected
                        onClicked: historyModel.toggleView(model.name)
                    }
                }
            }
            // Listed from the end: the bar lays its actions out from the right, so that they
            // read details, line filter, mark read, clear.
            actions: [
                RoundIconButton {
                    objectName: "historyClearAll"
                    buttonIcon: "delete_sweep"
                    tooltip: "Borrar todo el historial"
                    onClicked: screen.askClearAll()
                },
                RoundIconButton {
                    objectName: "historyMarkAllRead"
                    buttonIcon: "done_all"
                    enabled: historyModel.anyUnseen
                    tooltip: "Marcar todas como leídas"
                    onClicked: historyModel.markAllRead()
                },
                RoundIconButton {
                    id: lineButton
                    objectName: "historyLineMenu"
                    visible: historyModel.manyLines
                    buttonIcon: historyModel.lineFilter.length > 0 ? "filter_alt" : "filter_alt_off"
                    tooltip: "Filtrar por línea"
                    onClicked: screen.made("lineMenu", lineMenuComponent)
                                     .popup(lineButton, 0, lineButton.height)
                },
                RoundIconButton {
                    objectName: "historyDetails"
                    buttonIcon: "notes"
                    on: historyModel.detailsOn
                    tooltip: historyModel.detailsOn ? "Ocultar detalles" : "Mostrar detalles"
                    onClicked: historyModel.toggleDetails()
                }
            ]
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                textFormat: Text.PlainText
                objectName: "historyNoMatch"
                visible: historyModel.emptyText.length > 0 && !historyModel.historyEmpty
                anchors.centerIn: parent
                text: historyModel.emptyText
                color: Theme.softText
                font.pixelSize: Theme.text.bodyLarge.size
            }
            ListView {
                id: list
                objectName: "historyList"
                anchors.fill: parent
                clip: true
                spacing: 8
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                model: historyModel.rows
                // Only the cards on screen are made for the first frame; the buffer ahead of
                // the scroll comes in a later turn of the event loop, once that frame is drawn
                // (set at once, its cards would be made in the same turn as the frame).
                cacheBuffer: 0
                Connections {
                    target: list.Window.window
                    enabled: list.cacheBuffer === 0 && list.count > 0
                    function onFrameSwapped() { fillBuffer.start() }
                }
                Timer {
                    id: fillBuffer
                    interval: 0
                    onTriggered: list.cacheBuffer = 400
                }
                // Cards scrolled away are kept and filled with the next rows instead of made
                // anew.
                reuseItems: true
                // The next page comes as the end nears.
                onContentYChanged: if (contentHeight - contentY - height < 600) historyModel.showMore()
                delegate: HistoryEntryCard {
                    width: list.width
                    historyModel: screen.model
                    playButton: screen.playButton
                    callButton: screen.callButton
                    canAddToContacts: screen.contactEditor !== null
                    onAddToContacts: number => MorvaneNav.openSubscreen(screen, screen.contactEditor, { number: number })
                    onRemoveRequested: id => screen.removeEntry(id)
                }
            }
        }
    }

    // A filter chip: selected or not, optionally removable.
    component Chip: AbstractButton {
        id: chip
        property bool selected: false
        property bool removable: false
        focusPolicy: Qt.NoFocus
        implicitHeight: 32
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        leftPadding: 12
        rightPadding: 12
        contentItem: Row {
            spacing: 4
            MorvaneIcon {
                visible: chip.selected
                icon: "check"
                size: 16
                color: Theme.chipSelectedLabel
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: chip.text
                color: chip.selected ? Theme.chipSelectedLabel : Theme.chipUnselectedLabel
                font.pixelSize: Theme.chipLabelSize
                font.weight: Font.Medium
                anchors.verticalCenter: parent.verticalCenter
            }
            MorvaneIcon {
                visible: chip.removable
                icon: "close"
                size: 16
                color: chip.selected ? Theme.chipSelectedLabel : Theme.chipUnselectedLabel
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        background: Rectangle {
            radius: 8
            color: chip.selected ? Theme.chipSelectedBackground
                   : chip.hovered ? Theme.colors.surfaceContainerHigh : "transparent"
            border.width: Theme.chipBorderWidth
            border.color: chip.selected ? Theme.chipSelectedBorder : Theme.chipUnselectedBorder
        }
    }
}
