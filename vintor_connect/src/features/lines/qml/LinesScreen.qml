pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.Accounts
import Vintor.Centrals
import Vintor.Lines

// The lines section's root: search and filters, the selection bar with its bulk actions, and
// one row per visible line from which it is answered, registered, called, edited or given a
// mode.
FocusScope {
    id: screen
    objectName: "linesScreen"
    readonly property string stackTitle: "Líneas"
    readonly property int overflowBehavior: MorvaneOverflowBehavior.None
    readonly property alias model: lines
    // A narrow window, or a narrow pane of a wide one (beside the drawer and the calls): the
    // rows keep room for the lines' names. The breakpoint is the view's alone: each row offers
    // the controls of both layouts.
    readonly property bool narrow: Math.min(Window.window ? Window.window.width : width, width) < 640
    property bool alive: true
    Component.onDestruction: alive = false

    // The line's editor and the centrals' list; the composition gives the ones with their
    // audio and answering-machine parts.
    property Component accountEditor: Component { AccountEditScreen {} }
    property Component centralsScreen: Component { CentralsScreen {} }
    // A line's answering-machine screen and its audio profile dialog, views of modules built
    // after this one, given by the composition; without one the row's action does nothing.
    property Component autoAnswerScreen: null
    property Component audioProfileDialog: null

    LinesScreenModel { id: lines; sources: LinesViews }
    Component { id: tagScreen; TagLinesScreen {} }

    function toast(result) {
        if (screen.alive && result && result.toast.length > 0)
            MorvaneToast.show(screen, result.toast, result.ok ? ToastType.Success : ToastType.Error)
    }
    function failureToast(result) {
        if (screen.alive && result && result.toast.length > 0)
            MorvaneToast.show(screen, result.toast, ToastType.Error)
    }
    function editLine(lineId) {
        const properties = lines.editorProperties(lineId)
        if (properties)
            MorvaneNav.openSubscreen(screen, screen.accountEditor, properties)
    }
    // The model says what to tell and what to open (the answering machine without a greeting:
    // the toast, then its screen, which offers to make one).
    function perform(lineId, action) {
        lines.performFromView(lineId, action).then(result => {
            if (!screen.alive)
                return
            if (result.toast.length > 0)
                MorvaneToast.show(screen, result.toast, ToastType.Info)
            if (result.value === LinesScreenModel.OpenAutoAnswer)
                screen.openAutoAnswer(lineId)
            else if (result.value === LinesScreenModel.OpenEditor)
                screen.editLine(lineId)
            else if (result.value === LinesScreenModel.OpenAudioProfile)
                screen.chooseAudioProfile(lineId)
        })
    }
    function openAutoAnswer(lineId) {
        if (screen.autoAnswerScreen)
            MorvaneNav.openSubscreen(screen, screen.autoAnswerScreen, lines.autoAnswerProperties(lineId))
    }
    function chooseAudioProfile(lineId) {
        if (!screen.audioProfileDialog)
            return
        const dialog = screen.audioProfileDialog.createObject(screen, { destroyWhenDone: true })
        const choice = lines.audioProfileChoice(lineId)
        dialog.choose(choice.lineId, choice.lineTitle, choice.centralId)
    }
    function tagSelected() {
        MorvaneNav.openSubscreen(screen, tagScreen, {
            count: lines.selectionCount, tags: lines.allTags,
            onTag: tag => lines.tagSelectedFromView(tag).then(screen.toast)
        })
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }

    ColumnLayout {
        anchors.fill: parent
        // Narrow, the rows keep the margin's room for the lines' names.
        anchors.margins: screen.narrow ? 10 : 16
        spacing: 12

        // Search and filters; from 560 wide the controls sit beside the search field, in the
        // order details, sort, "Centrales", "Línea" (the bar lays its actions out from the end).
        CollapsibleFilters {
            Layout.fillWidth: true
            searchField: search
            filterRow: chipRow
            activeFilterCount: lines.activeFilterCount
            actions: [
                ActionButton {
                    objectName: "newLine"
                    text: "Línea"
                    leadingIcon: "add"
                    onClicked: MorvaneNav.openSubscreen(screen, screen.accountEditor, {
                        isNew: true, account: null, preselectCentralId: lines.centralFilter
                    })
                },
                ActionButton {
                    objectName: "openCentrals"
                    text: "Centrales"
                    leadingIcon: "dns"
                    kind: "tonal"
                    onClicked: MorvaneNav.openSubscreen(screen, screen.centralsScreen, {})
                },
                RoundIconButton {
                    id: sortButton
                    objectName: "sortButton"
                    buttonIcon: "sort"
                    tooltip: "Ordenar"
                    onClicked: sortMenu.popup(sortButton, 0, sortButton.height)
                    Menu {
                        id: sortMenu
                        objectName: "sortMenu"
                        Repeater {
                            model: ["Por nombre", "Por última actividad", "Por estado"]
                            PlainMenuItem {
                                required property int index
                                required property string modelData
                                objectName: "sortChoice_" + index
                                text: modelData
                                checkable: true
                                checked: lines.sortIndex === index
                                onTriggered: lines.sortIndex = index
                            }
                        }
                    }
                },
                RoundIconButton {
                    objectName: "detailsToggle"
                    buttonIcon: lines.showDetails ? "unfold_less" : "unfold_more"
                    on: lines.showDetails
                    tooltip: lines.showDetails ? "Ocultar detalles" : "Mostrar detalles"
                    onClicked: lines.toggleDetails()
                }
            ]
        }
        Item {
            visible: false
                TextField {
                    id: search
                    objectName: "lineSearch"
                    implicitHeight: 44
                    leftPadding: 44
                    rightPadding: text.length > 0 ? 44 : 14
                    placeholderText: "Buscar por nombre, interno, central o etiqueta"
                    placeholderTextColor: Theme.placeholderText
                    color: Theme.colors.onSurface
                    font.pixelSize: Theme.text.bodyLarge.size
                    text: lines.query
                    onTextEdited: lines.query = text
                    background: Rectangle {
                        radius: 22
                        color: Theme.colors.surfaceContainerHigh
                        border.width: search.activeFocus ? 2 : 0
                        border.color: Theme.inputFocusedBorder
                    }
                    MorvaneIcon {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "search"
                        size: 22
                    }
                    RoundIconButton {
                        objectName: "clearSearch"
                        visible: search.text.length > 0
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        buttonIcon: "close"
                        tooltip: "Borrar búsqueda"
                        onClicked: { search.text = ""; lines.query = "" }
                    }
                }
            Flow {
                id: chipRow
                spacing: 8
                CentralFilterChip {}
                // Made once: a new list of chips on every change of the counts would make
                // the chips again each time (hundreds of registrations change them).
                Repeater {
                    model: lines.statusChipCount
                    delegate: FilterChip {
                        required property int index
                        readonly property var chip: lines.statusChips[index]
                        objectName: "statusChip"
                        text: chip.label
                        selected: chip.selected
                        onClicked: lines.setStatusFilter(chip.index)
                    }
                }
                Repeater {
                    model: lines.tagChips
                    delegate: FilterChip {
                        required property var modelData
                        objectName: "tagChip"
                        icon: "sell"
                        text: modelData.tag
                        selected: modelData.selected
                        onClicked: lines.toggleTag(modelData.tag)
                    }
                }
            }
        }

        // The selection bar.
        Rectangle {
            objectName: "selectionBar"
            visible: lines.selectionCount > 0
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            radius: 14
            color: Theme.colors.secondaryContainer
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 8
                spacing: 4
                RoundIconButton {
                    objectName: "cancelSelection"
                    buttonIcon: "close"
                    tooltip: "Cancelar selección"
                    onClicked: lines.clearSelection()
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "selectionCount"
                    text: lines.selectionCount + " seleccionadas"
                    color: Theme.colors.onSecondaryContainer
                    font.pixelSize: Theme.text.titleSmall.size
                    font.weight: Font.DemiBold
                }
                ActionButton {
                    objectName: "selectAll"
                    text: "Todas"
                    kind: "text"
                    onClicked: lines.selectAllVisible()
                }
                Item { Layout.fillWidth: true }
                RoundIconButton {
                    objectName: "bulkRegister"
                    buttonIcon: "how_to_reg"
                    tooltip: "Registrar"
                    onClicked: lines.registerSelectedFromView().then(screen.toast)
                }
                RoundIconButton {
                    objectName: "bulkUnregister"
                    buttonIcon: "person_off"
                    tooltip: "Desregistrar"
                    onClicked: lines.unregisterSelectedFromView().then(screen.toast)
                }
                RoundIconButton {
                    objectName: "bulkTag"
                    buttonIcon: "sell"
                    tooltip: "Agregar etiqueta"
                    onClicked: screen.tagSelected()
                }
            }
        }

        // The rows, or why there are none.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                textFormat: Text.PlainText
                objectName: "linesEmpty"
                visible: lines.emptyText.length > 0
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 480)
                horizontalAlignment: Text.AlignHCenter
                text: lines.emptyText
                wrapMode: Text.Wrap
                color: Theme.softText
                font.pixelSize: Theme.text.bodyLarge.size
            }
            ListView {
                id: list
                objectName: "linesList"
                anchors.fill: parent
                clip: true
                spacing: 6
                model: lines.rows
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: LineRowView {
                    width: ListView.view.width
                    screenModel: lines
                    narrow: screen.narrow
                    selectionMode: lines.selectionCount > 0
                    onEditRequested: lineId => screen.editLine(lineId)
                    onActionRequested: (lineId, action) => screen.perform(lineId, action)
                    onAnswerRequested: lineId => lines.answer(lineId).then(screen.failureToast)
                    onActiveRequested: (lineId, on) => lines.setActive(lineId, on).then(screen.failureToast)
                }
            }
        }
    }
}
