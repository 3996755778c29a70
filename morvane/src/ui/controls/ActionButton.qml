import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// A text button with an optional leading icon: filled (the screen's main action), tonal,
// outlined, or in the error colours; a small progress ring in place of the icon while busy.
// A button of fixed colours of its own (a call's green answer) sets `fill` and `ink`.
Button {
    id: button
    property string leadingIcon
    property string kind: "filled" // "filled", "tonal", "outlined", "danger", "text"
    property bool busy: false
    property color fill: kind === "filled" ? Theme.colors.primary
                                  : kind === "tonal" ? Theme.colors.secondaryContainer
                                  : kind === "danger" ? Theme.colors.errorContainer
                                  : MorvaneUi.withAlpha(Theme.colors.surface, 0)
    property color ink: kind === "filled" ? Theme.colors.onPrimary
                                 : kind === "tonal" ? Theme.colors.onSecondaryContainer
                                 : kind === "danger" ? Theme.colors.onErrorContainer
                                 : Theme.colors.primary
    implicitHeight: 44
    leftPadding: leadingIcon.length > 0 || busy ? 16 : 22
    rightPadding: 22
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.45

    contentItem: Row {
        spacing: 8
        Item {
            visible: button.leadingIcon.length > 0 || button.busy
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
            MorvaneIcon {
                visible: !button.busy
                anchors.centerIn: parent
                icon: button.leadingIcon
                size: 20
                color: button.ink
            }
            BusyIndicator {
                objectName: "busyIndicator"
                visible: button.busy
                running: button.busy
                anchors.fill: parent
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.ink
            font.pixelSize: Theme.text.labelLarge.size
            font.weight: Font.DemiBold
        }
    }
    // Where the keyboard's focus is: dialogs and editors are worked with Tab and Space too.
    FocusRing { controlRadius: button.height / 2 }

    background: Rectangle {
        radius: height / 2
        color: button.down ? Qt.darker(button.fill, 1.08)
               : button.hovered ? Qt.lighter(button.fill, 1.04) : button.fill
        border.width: button.kind === "outlined" ? Theme.outlinedButtonBorderWidth : 0
        border.color: Theme.outlinedButtonBorder
    }
}
