import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// A round icon button with a tooltip; tonal while `on`.
ToolButton {
    id: button
    property string buttonIcon
    property string tooltip
    property bool on: false
    property real iconSize: 22
    width: 44
    height: 44
    focusPolicy: Qt.NoFocus
    opacity: enabled ? 1 : 0.4
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.delay: 400
    ToolTip.text: tooltip
    contentItem: MorvaneIcon {
        icon: button.buttonIcon
        size: button.iconSize
        color: button.on ? Theme.colors.onSecondaryContainer : Theme.colors.onSurfaceVariant
    }
    background: Rectangle {
        radius: width / 2
        color: button.on ? Theme.colors.secondaryContainer
               : button.hovered ? Theme.colors.surfaceContainerHigh
               : MorvaneUi.withAlpha(Theme.colors.surface, 0)
    }
}
