import QtQuick
import Morvane.Ui

// One icon of the icon font, drawn from its name by ligature ("call", "menu_open"); the names
// are those of the rounded Material Symbols.
Text {
    id: glyph
    textFormat: Text.PlainText
    property string icon
    property real size: 24

    width: size
    height: size
    text: icon
    color: Theme.colors.onSurfaceVariant
    font.family: Theme.iconFamily
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    lineHeightMode: Text.FixedHeight
    lineHeight: size
    // An unknown name stays one icon wide instead of spilling its letters.
    clip: true
    Accessible.ignored: true
}
