pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// A drop-down whose list shows each item's text as it is (a central's or a line's name can
// look like markup); the items look as the style's own.
ComboBox {
    id: control
    delegate: ItemDelegate {
        id: item
        required property int index
        required property var model
        width: ListView.view.width
        text: control.textRole
              ? (Array.isArray(control.model) ? model.modelData[control.textRole]
                                               : model[control.textRole])
              : model.modelData
        palette.text: control.palette.text
        palette.highlightedText: control.palette.highlightedText
        font.weight: control.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
        contentItem: Text {
            objectName: "plainComboBoxItemText"
            textFormat: Text.PlainText
            text: item.text
            font: item.font
            color: item.highlighted ? item.palette.highlightedText : item.palette.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
}
