import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// One entry of a drop-down's list, in its box's font and the theme's colours (the style's own
// entry takes the window's small default font). The chosen entry in semi-bold, the entry under
// the pointer or the keys highlighted.
ItemDelegate {
    id: entry
    required property ComboBox combo
    required property int index
    required property var modelData
    objectName: "dropdownItem_" + index
    width: ListView.view ? ListView.view.width : implicitWidth
    height: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    highlighted: combo.highlightedIndex === index
    hoverEnabled: combo.hoverEnabled
    text: combo.textRole.length > 0 && modelData !== null && typeof modelData === "object"
          ? modelData[combo.textRole] : modelData
    contentItem: Text {
        objectName: "dropdownItemText"
        textFormat: Text.PlainText
        text: entry.text
        font.family: entry.combo.font.family
        font.pixelSize: entry.combo.font.pixelSize
        font.weight: entry.combo.currentIndex === entry.index ? Font.DemiBold : Font.Normal
        color: Theme.colors.onSurface
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        color: entry.highlighted ? Theme.colors.surfaceContainerHighest
             : entry.hovered ? Theme.colors.surfaceContainerHigh : Theme.colors.surfaceContainerLowest
    }
}
