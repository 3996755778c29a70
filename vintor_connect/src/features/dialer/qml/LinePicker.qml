pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Dialer

// The content of the "Llamar con" dialog: the registered lines in sections, with a search
// field. A tap on a line closes the dialog with its id.
Item {
    id: picker
    objectName: "linePicker"
    property string suggestedLineId
    implicitWidth: 440
    width: Math.min(440, parent ? parent.width : 440)
    implicitHeight: column.implicitHeight

    // The dialog takes the focus when it opens; the search takes it over from there.
    onVisibleChanged: if (visible) model.claimSearchFocusLater(picker, search)
    onParentChanged: model.claimSearchFocusLater(picker, search)

    LinePickerModel {
        id: model
        sources: DialerViews
        suggestedLineId: picker.suggestedLineId
        query: search.text
    }

    Column {
        id: column
        width: parent.width
        spacing: 12
        Text {
            textFormat: Text.PlainText
            objectName: "linePickerCount"
            text: model.countText
            color: Theme.softText
            font.pixelSize: Theme.text.bodyMedium.size
        }
        TextField {
            id: search
            objectName: "linePickerSearch"
            width: parent.width
            placeholderText: "Buscar línea"
            placeholderTextColor: Theme.placeholderText
            leftPadding: 36
            font.pixelSize: Theme.text.bodyLarge.size
            background: Rectangle {
                radius: 12
                color: Theme.colors.surfaceContainerHighest
                border.width: search.activeFocus ? 2 : 1
                border.color: search.activeFocus ? Theme.inputFocusedBorder : Theme.inputBorder
            }
            MorvaneIcon {
                icon: "search"
                size: 18
                x: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        ListView {
            id: list
            objectName: "linePickerList"
            width: parent.width
            height: Math.min(contentHeight, (picker.Window.window ? picker.Window.window.height : 600) / 2)
            clip: true
            interactive: contentHeight > height
            model: model.rows
            delegate: Item {
                id: row
                required property string kind
                required property string text
                required property string lineId
                required property string subtitle
                required property string badge
                required property bool isDefault
                required property bool enabled
                objectName: kind === "line" ? "pickerLine_" + lineId : kind === "header" ? "pickerHeader_" + text : "pickerEmpty"
                width: ListView.view.width
                height: kind === "header" ? 32 : kind === "line" ? 60 : 44
                opacity: kind === "line" && !enabled ? 0.45 : 1
                Text {
                    textFormat: Text.PlainText
                    visible: row.kind !== "line"
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: row.kind === "header" ? 4 : 0
                    text: row.text
                    color: row.kind === "header" ? Theme.colors.primary : Theme.softText
                    font.pixelSize: row.kind === "header" ? Theme.text.labelMedium.size : Theme.text.bodyMedium.size
                    font.weight: row.kind === "header" ? 700 : 400
                    font.letterSpacing: row.kind === "header" ? 1.2 : 0
                }
                Rectangle {
                    visible: row.kind === "line"
                    anchors.fill: parent
                    anchors.topMargin: 2
                    anchors.bottomMargin: 2
                    radius: 12
                    color: tap.pressed ? Theme.colors.surfaceContainerHighest
                         : hover.hovered && row.enabled ? Theme.colors.surfaceContainerHigh : "transparent"
                    MorvaneIcon {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        icon: row.isDefault ? "star" : "sim_card"
                        color: row.isDefault ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                    }
                    Column {
                        x: 44
                        width: parent.width - 56 - (badgeChip.visible ? badgeChip.width + 8 : 0)
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: row.text
                            elide: Text.ElideRight
                            color: Theme.colors.onSurface
                            font.pixelSize: Theme.text.bodyLarge.size
                            font.weight: 600
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "pickerSubtitle_" + row.lineId
                            width: parent.width
                            text: row.subtitle
                            elide: Text.ElideRight
                            color: Theme.softText
                            font.pixelSize: Theme.text.bodySmall.size
                        }
                    }
                    Rectangle {
                        id: badgeChip
                        objectName: "pickerBadge_" + row.lineId
                        visible: row.badge.length > 0
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: badgeText.implicitWidth + 16
                        height: 22
                        radius: 11
                        color: Theme.colors.secondaryContainer
                        Text {
                            id: badgeText
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: row.badge
                            color: Theme.colors.onSecondaryContainer
                            font.pixelSize: Theme.text.labelSmall.size
                        }
                    }
                    HoverHandler { id: hover }
                    TapHandler {
                        id: tap
                        enabled: row.kind === "line" && row.enabled
                        onTapped: MorvaneModal.close(picker, row.lineId)
                    }
                }
            }
        }
    }
}
