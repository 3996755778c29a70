import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// A compact square header control without padding, showing one icon of the icon font.
ToolButton {
    id: button
    property real size: 28.8
    property real iconSize: 16
    // Named so because the button's own `icon` group is final.
    property string buttonIcon
    property color iconColor: Theme.colors.onSurfaceVariant
    property string tip

    width: size
    height: size
    padding: 0
    focusPolicy: Qt.NoFocus
    background: Rectangle {
        radius: width / 2
        color: MorvaneUi.withAlpha(Theme.colors.onSurface, button.down ? 30 : button.hovered ? 18 : 0)
    }
    contentItem: Item {
        MorvaneIcon {
            anchors.centerIn: parent
            icon: button.buttonIcon
            size: button.iconSize
            color: button.iconColor
        }
    }
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.delay: 500
    ToolTip.text: tip
    Accessible.name: tip
}
