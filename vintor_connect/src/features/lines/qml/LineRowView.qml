pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.Lines

// One line's row: status badge (a check box while selecting), title with the default star and
// the active mode, details, and the answer button, action buttons, menu and switch.
Rectangle {
    id: row
    objectName: "lineRow"
    required property string lineId
    required property string title
    required property string statusText
    required property string statusIcon
    required property color statusColor
    required property bool hasStatusColor
    required property bool ringing
    required property bool isDefault
    required property bool active
    required property string details
    required property string lastCall
    required property string modeIcon
    required property string modeLabel
    required property string narrowModeIcon
    required property list<lineActionControl> buttons
    required property list<lineActionControl> menu
    required property list<lineActionControl> narrowButtons
    required property list<lineActionControl> narrowMenu
    required property bool selected
    // The screen's model, and whether the row is laid out for a narrow screen.
    property LinesScreenModel screenModel
    property bool narrow: false
    property bool selectionMode: false
    // What the row asks of its screen: the line's editor, a row action, the answer to its
    // ringing call, the line turned on or off; the screen tells what fails.
    signal editRequested(string lineId)
    signal actionRequested(string lineId, string action)
    signal answerRequested(string lineId)
    signal activeRequested(string lineId, bool on)
    readonly property list<lineActionControl> shownButtons: narrow ? narrowButtons : buttons
    readonly property list<lineActionControl> shownMenu: narrow ? narrowMenu : menu
    readonly property string shownModeIcon: narrow ? narrowModeIcon : modeIcon
    readonly property color badgeColor: hasStatusColor ? statusColor : Theme.colors.outline

    height: row.screenModel && row.screenModel.showDetails ? 92 : 60
    radius: 14
    color: selected ? Theme.colors.secondaryContainer
           : ringing ? MorvaneUi.withAlpha(badgeColor, 40)
           : area.containsMouse ? Theme.colors.surfaceContainer : Theme.colors.surfaceContainerLow

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        pressAndHoldInterval: 500
        onClicked: {
            if (row.selectionMode)
                row.screenModel.toggleSelection(row.lineId)
            else
                row.editRequested(row.lineId)
        }
        onPressAndHold: row.screenModel.toggleSelection(row.lineId)
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: row.narrow ? 8 : 12
        anchors.rightMargin: row.narrow ? 4 : 8
        spacing: row.narrow ? 8 : 12

        Item {
            Layout.preferredWidth: row.narrow ? 36 : 40
            Layout.preferredHeight: row.narrow ? 36 : 40
            PlainCheckBox {
                objectName: "lineCheck"
                visible: row.selectionMode
                anchors.centerIn: parent
                checked: row.selected
                onClicked: row.screenModel.toggleSelection(row.lineId)
            }
            Rectangle {
                objectName: "lineBadge"
                visible: !row.selectionMode
                anchors.fill: parent
                radius: width / 2
                color: MorvaneUi.withAlpha(row.badgeColor, row.ringing ? 70 : 36)
                readonly property string tooltip: row.statusText
                ToolTip.visible: badgeArea.containsMouse
                ToolTip.text: row.statusText
                MorvaneIcon {
                    anchors.centerIn: parent
                    icon: row.statusIcon
                    size: 22
                    color: row.badgeColor
                }
                MouseArea {
                    id: badgeArea
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                }
            }
        }

        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Row {
                id: titleRow
                width: parent.width
                spacing: 6
                // Room kept after the name only for the marks the line shows.
                readonly property real marks: (row.isDefault ? 18 + spacing : 0)
                                              + (row.shownModeIcon.length > 0 ? 18 + spacing : 0)
                Text {
                    id: titleText
                    textFormat: Text.PlainText
                    objectName: "lineTitle"
                    width: Math.min(implicitWidth, titleRow.width - titleRow.marks)
                    text: row.title
                    elide: Text.ElideRight
                    color: Theme.colors.onSurface
                    font.pixelSize: Theme.text.titleMedium.size
                    font.weight: Font.DemiBold
                }
                MorvaneIcon {
                    objectName: "defaultStar"
                    visible: row.isDefault
                    anchors.verticalCenter: titleText.verticalCenter
                    icon: "star"
                    size: 18
                    color: Theme.colors.tertiary
                    ToolTip.visible: starArea.containsMouse
                    ToolTip.text: "Línea por defecto"
                    MouseArea { id: starArea; anchors.fill: parent; hoverEnabled: true
                                acceptedButtons: Qt.NoButton }
                }
                MorvaneIcon {
                    objectName: "modeIcon"
                    visible: row.shownModeIcon.length > 0
                    anchors.verticalCenter: titleText.verticalCenter
                    icon: row.shownModeIcon
                    size: 18
                    color: Theme.colors.primary
                    ToolTip.visible: modeArea.containsMouse
                    ToolTip.text: row.modeLabel
                    MouseArea { id: modeArea; anchors.fill: parent; hoverEnabled: true
                                acceptedButtons: Qt.NoButton }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "lineStatus"
                width: parent.width
                text: row.statusText
                elide: Text.ElideRight
                color: row.hasStatusColor ? row.statusColor : Theme.colors.onSurfaceVariant
                font.pixelSize: Theme.text.bodySmall.size
            }
            Text {
                textFormat: Text.PlainText
                objectName: "lineDetails"
                visible: row.screenModel && row.screenModel.showDetails
                width: parent.width
                text: row.details
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: Theme.text.bodySmall.size
            }
            Text {
                textFormat: Text.PlainText
                objectName: "lineLastCall"
                visible: row.screenModel && row.screenModel.showDetails
                width: parent.width
                text: row.lastCall
                elide: Text.ElideRight
                color: Theme.softText
                font.pixelSize: Theme.text.bodySmall.size
            }
        }

        Row {
            visible: !row.selectionMode
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            ActionButton {
                objectName: "answerButton"
                visible: row.ringing
                anchors.verticalCenter: parent.verticalCenter
                text: "Atender"
                leadingIcon: "call"
                fill: row.screenModel ? row.screenModel.answerBackground : "transparent"
                ink: row.screenModel ? row.screenModel.answerForeground : "transparent"
                onClicked: row.answerRequested(row.lineId)
            }
            Repeater {
                model: row.shownButtons
                delegate: RoundIconButton {
                    required property lineActionControl modelData
                    objectName: "action_" + modelData.action
                    // Without its row while the row's buttons change.
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    buttonIcon: modelData.icon
                    tooltip: modelData.tooltip
                    on: modelData.on
                    enabled: modelData.enabled
                    onClicked: row.actionRequested(row.lineId, modelData.action)
                }
            }
            RoundIconButton {
                id: more
                objectName: "moreActions"
                anchors.verticalCenter: parent.verticalCenter
                buttonIcon: "more_vert"
                tooltip: "Más acciones"
                onClicked: actionsMenu.popup(more, 0, more.height)
            }
            // The actions not in the row: icon and label each, the line's mode checked. It
            // keeps clear of the window's edges.
            Menu {
                id: actionsMenu
                objectName: "lineMenu"
                width: 280
                margins: 8
                topPadding: 6
                bottomPadding: 6
                background: Rectangle {
                    implicitWidth: 280
                    radius: 12
                    color: Theme.colors.surfaceContainer
                    border.width: 1
                    border.color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 120)
                }
            }
            Instantiator {
                model: row.shownMenu
                delegate: MenuItem {
                    id: entry
                    required property lineActionControl modelData
                    objectName: "menu_" + modelData.action
                    text: modelData.label
                    checkable: modelData.checkable
                    checked: modelData.checkable && modelData.on
                    enabled: modelData.enabled
                    implicitHeight: 44
                    leftPadding: 14
                    rightPadding: 14
                    contentItem: Row {
                        spacing: 14
                        opacity: entry.enabled ? 1 : 0.4
                        MorvaneIcon {
                            objectName: "menuIcon"
                            anchors.verticalCenter: parent.verticalCenter
                            icon: entry.modelData.icon
                            size: 20
                            color: entry.checked ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            width: entry.availableWidth - 34 - (entry.checkable ? 34 : 0)
                            text: entry.text
                            elide: Text.ElideRight
                            color: Theme.colors.onSurface
                            font.pixelSize: Theme.text.bodyLarge.size
                            font.weight: entry.checked ? Font.DemiBold : Font.Normal
                        }
                    }
                    indicator: MorvaneIcon {
                        objectName: "menuCheck"
                        x: entry.width - width - entry.rightPadding
                        anchors.verticalCenter: parent.verticalCenter
                        visible: entry.checked
                        icon: "check"
                        size: 20
                        color: Theme.colors.primary
                    }
                    background: Rectangle {
                        x: 4
                        width: entry.width - 8
                        height: entry.height
                        radius: 8
                        color: entry.down ? Theme.colors.secondaryContainer
                               : entry.highlighted ? Theme.colors.surfaceContainerHighest
                               : "transparent"
                    }
                    // Closed before the action runs: the action can change the row's menu, and
                    // with it this item, before the menu would close on its own.
                    onTriggered: {
                        const lineId = row.lineId
                        const action = modelData.action
                        actionsMenu.close()
                        row.actionRequested(lineId, action)
                    }
                }
                onObjectAdded: (index, object) => actionsMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => actionsMenu.removeItem(object)
            }
            ThemedSwitch {
                objectName: "lineSwitch"
                anchors.verticalCenter: parent.verticalCenter
                checked: row.active
                ToolTip.visible: hovered
                ToolTip.text: row.active ? "Activa: desactivar" : "Inactiva: activar"
                onToggled: {
                    const on = checked
                    checked = Qt.binding(() => row.active)
                    row.activeRequested(row.lineId, on)
                }
            }
        }
    }
}
