import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// A compact square header control without padding. The glyph is a text stand-in until the
// icon font is available.
ToolButton {
    id: button
    property real size: 28.8
    property real iconSize: 16
    property string glyph
    property color glyphColor: Theme.colors.onSurfaceVariant
    property string tip

    width: size
    height: size
    padding: 0
    focusPolicy: Qt.NoFocus
    background: Rectangle {
        radius: width / 2
        color: MorvaneUi.withAlpha(Theme.colors.onSurface, button.down ? 30 : button.hovered ? 18 : 0)
    }
    contentItem: Text {
        text: button.glyph
        color: button.glyphColor
        font.pixelSize: button.iconSize
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.delay: 500
    ToolTip.text: tip
    Accessible.name: tip
}
