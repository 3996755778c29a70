import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// A labelled text field with its help text, which a warning (with its icon) or an error
// replaces; an optional icon button at its end.
Column {
    id: field
    property alias label: caption.text
    property alias text: input.text
    property alias placeholder: input.placeholderText
    property alias echoMode: input.echoMode
    property alias validator: input.validator
    property alias input: input
    property int inputMethodHints: Qt.ImhNoPredictiveText
    property string help
    property string warning
    property string error
    property string endIcon
    property string endTooltip
    signal endClicked()
    signal accepted()
    spacing: 6

    Text {
        id: caption
        textFormat: Text.PlainText
        width: parent.width
        color: field.error.length > 0 ? Theme.colors.error : Theme.colors.onSurfaceVariant
        font.pixelSize: Theme.text.labelLarge.size
        font.weight: Font.Medium
        // A label too long for a narrow form goes on, whole, on a second line.
        wrapMode: Text.Wrap
    }
    TextField {
        id: input
        objectName: field.objectName.length > 0 ? field.objectName + "Input" : ""
        width: parent.width
        height: 44
        leftPadding: 14
        rightPadding: field.endIcon.length > 0 ? 48 : 14
        font.pixelSize: Theme.text.bodyLarge.size
        color: Theme.colors.onSurface
        placeholderTextColor: Theme.placeholderText
        selectByMouse: true
        inputMethodHints: field.inputMethodHints
        onAccepted: field.accepted()
        background: Rectangle {
            radius: 10
            color: Theme.colors.surfaceContainerLowest
            border.width: input.activeFocus ? 2 : 1
            border.color: field.error.length > 0 ? Theme.colors.error
                          : input.activeFocus ? Theme.inputFocusedBorder : Theme.inputBorder
        }
        ToolButton {
            id: endButton
            objectName: field.objectName.length > 0 ? field.objectName + "End" : ""
            visible: field.endIcon.length > 0
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            focusPolicy: Qt.NoFocus
            ToolTip.visible: hovered && field.endTooltip.length > 0
            ToolTip.text: field.endTooltip
            onClicked: field.endClicked()
            contentItem: MorvaneIcon { icon: field.endIcon; size: 22 }
            background: Rectangle {
                radius: 20
                color: endButton.hovered ? Theme.colors.surfaceContainerHigh
                                      : MorvaneUi.withAlpha(Theme.colors.surface, 0)
            }
        }
    }
    Row {
        width: parent.width
        spacing: 6
        visible: note.text.length > 0
        MorvaneIcon {
            visible: field.error.length === 0 && field.warning.length > 0
            icon: "warning"
            size: 18
            color: Theme.colors.tertiary
        }
        Text {
            id: note
            textFormat: Text.PlainText
            objectName: field.objectName.length > 0 ? field.objectName + "Note" : ""
            width: parent.width - (field.error.length === 0 && field.warning.length > 0 ? 24 : 0)
            text: field.error.length > 0 ? field.error
                  : field.warning.length > 0 ? field.warning : field.help
            color: field.error.length > 0 ? Theme.colors.error
                   : field.warning.length > 0 ? Theme.colors.tertiary : Theme.softText
            font.pixelSize: Theme.text.bodySmall.size
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
    }
}
