import QtQuick
import Morvane.Ui

// The title over a group of a screen's cards, in capitals as the text gives it; the first one
// of a screen has no space above it.
Text {
    textFormat: Text.PlainText
    property bool first: false
    width: parent ? parent.width : implicitWidth
    topPadding: first ? 0 : 16
    bottomPadding: 2
    color: Theme.colors.onSurfaceVariant
    font.pixelSize: Math.round(Theme.text.labelSmall.size)
    font.weight: Font.Bold
    font.letterSpacing: 1.1
}
