import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui

// The search-and-filter bar over the lines, contacts and history lists. On phones and tablets
// it folds away behind a toggle that shows how many filters are in force; elsewhere it is
// always open and lays the search field and the actions out by the width it has.
Item {
    id: filters
    objectName: "collapsibleFilters"
    required property Item searchField
    property Item filterRow: null
    property list<Item> actions
    property int activeFilterCount: 0
    property bool open: false

    // Asked again as the window changes size: its device class changes with it.
    readonly property bool foldable: {
        const window = Window.window
        return window !== null && window.width > 0 && window.height > 0
               && MorvaneUi.phoneOrTablet(window)
    }
    readonly property bool narrow: width < 560
    // The height of the tallest action, which the toggle is centred on.
    readonly property real firstActionHeight: {
        let most = 0
        for (let i = 0; i < actions.length; ++i)
            most = Math.max(most, actions[i].height)
        return most
    }
    readonly property bool unfolded: !foldable || open

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: filters.width
        spacing: 8

        // Phones and tablets: the toggle with its badge, the actions at the end.
        RowLayout {
            visible: filters.foldable
            Layout.fillWidth: true
            // Round and as tall as the round actions, level with the first row of them.
            MorvaneBadge {
                objectName: "filtersBadge"
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: Math.max(0, (filters.firstActionHeight - toggle.height) / 2)
                count: filters.open ? 0 : filters.activeFilterCount
                child: ToolButton {
                    id: toggle
                    objectName: "filtersToggle"
                    width: 44
                    height: 44
                    checkable: true
                    checked: filters.open
                    onClicked: filters.open = !filters.open
                    ToolTip.visible: hovered
                    ToolTip.text: filters.open ? "Ocultar búsqueda y filtros" : "Buscar y filtrar"
                    contentItem: MorvaneIcon {
                        icon: filters.open ? "filter_list_off" : "filter_list"
                        color: filters.open ? Theme.colors.onSecondaryContainer : Theme.colors.primary
                    }
                    background: Rectangle {
                        objectName: "filtersToggleFace"
                        radius: width / 2
                        color: toggle.checked ? Theme.colors.secondaryContainer
                               : toggle.hovered ? Theme.colors.surfaceContainerHigh
                               : MorvaneUi.withAlpha(Theme.colors.surface, 0)
                    }
                }
            }
            // The rest of the row, so that actions that do not fit wrap onto a next line.
            Flow {
                id: foldedActions
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignRight
                spacing: 8
                layoutDirection: Qt.RightToLeft
            }
        }

        // The block that grows and shrinks on phones and tablets; always there elsewhere.
        Item {
            id: block
            Layout.fillWidth: true
            // Given to the layout outright: a height that changes while the window is being
            // laid out (a flow of chips rewrapping as it narrows) would otherwise keep the
            // block at its former height.
            Layout.preferredHeight: implicitHeight
            clip: true
            implicitHeight: filters.unfolded ? content.implicitHeight : 0
            Behavior on implicitHeight {
                enabled: filters.foldable
                NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
            }

            ColumnLayout {
                id: content
                width: block.width
                spacing: 8
                GridLayout {
                    id: searchRow
                    Layout.fillWidth: true
                    columns: filters.foldable || filters.narrow ? 1 : 2
                    columnSpacing: 8
                    rowSpacing: filters.foldable ? 0 : 8
                    Item {
                        id: searchSlot
                        Layout.fillWidth: true
                        implicitHeight: filters.searchField ? filters.searchField.implicitHeight : 0
                    }
                    // Beside the search field: one row as wide as the actions. Under it: the
                    // whole width, wrapped. (A flow left to size itself keeps the width of its
                    // last layout, and with it rows of a width the bar no longer has.) It stays
                    // in the grid, empty and flat, while the actions are folded away: a grid
                    // whose columns change as an item comes back keeps that item where the
                    // former columns had it, over the filters.
                    Flow {
                        id: wideActions
                        visible: filters.actions.length > 0
                        Layout.preferredHeight: filters.foldable ? 0 : -1
                        Layout.alignment: Qt.AlignRight
                        Layout.fillWidth: filters.narrow
                        Layout.preferredWidth: filters.narrow ? -1 : rowWidth
                        layoutDirection: Qt.RightToLeft
                        spacing: 8
                        readonly property real rowWidth: {
                            let total = 0
                            for (let i = 0; i < filters.actions.length; ++i)
                                total += filters.actions[i].width
                            return total + spacing * Math.max(filters.actions.length - 1, 0)
                        }
                    }
                }
                Item {
                    id: rowSlot
                    Layout.fillWidth: true
                    visible: filters.filterRow !== null
                    implicitHeight: filters.filterRow ? filters.filterRow.implicitHeight : 0
                }
            }
        }
    }

    function _place() {
        if (searchField) {
            searchField.parent = searchSlot
            searchField.width = Qt.binding(() => searchSlot.width)
        }
        if (filterRow) {
            filterRow.parent = rowSlot
            filterRow.width = Qt.binding(() => rowSlot.width)
        }
        const target = foldable ? foldedActions : wideActions
        for (let i = 0; i < actions.length; ++i)
            actions[i].parent = target
    }
    onFoldableChanged: _place()
    onSearchFieldChanged: _place()
    onFilterRowChanged: _place()
    onActionsChanged: _place()
    Component.onCompleted: _place()
}
