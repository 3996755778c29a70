import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// A call control: a round tonal icon button with its label under it (the label is also its
// tooltip). It never keeps the keyboard focus.
Item {
    id: control
    property string icon
    property string label
    property bool selected: false
    property bool danger: false
    property color dangerBackground
    property color dangerForeground
    signal clicked()
    width: 68
    height: button.height + caption.implicitHeight + 4
    opacity: enabled ? 1 : 0.4

    RoundButton {
        id: button
        objectName: "control_" + control.label
        anchors.horizontalCenter: parent.horizontalCenter
        width: 48
        height: 48
        focusPolicy: Qt.NoFocus
        enabled: control.enabled
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: control.label
        Accessible.name: control.label
        contentItem: MorvaneIcon {
            icon: control.icon
            size: 22
            color: control.danger ? control.dangerForeground
                 : control.selected ? Theme.colors.onPrimary : Theme.colors.onSecondaryContainer
        }
        background: Rectangle {
            radius: 24
            color: control.danger ? (button.down ? Qt.darker(control.dangerBackground, 1.1) : control.dangerBackground)
                 : control.selected ? Theme.colors.primary
                 : button.down ? Qt.darker(Theme.colors.secondaryContainer, 1.08)
                 : Theme.colors.secondaryContainer
        }
        onClicked: control.clicked()
    }
    Text {
        id: caption
        textFormat: Text.PlainText
        objectName: "caption_" + control.label
        anchors.top: button.bottom
        anchors.topMargin: 4
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: control.label
        // A label wider than the control ("Activar parlante") goes on a second line whole.
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: Theme.text.labelSmall.size
    }
}
