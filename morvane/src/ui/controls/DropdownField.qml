pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// A labelled dropdown over {value, text} items, styled like the form fields.
Column {
    id: field
    property string label
    property var items: []
    property int currentIndex: 0
    // The chosen item's index, for the owner to act on.
    signal activated(int index)
    readonly property alias combo: combo
    spacing: 6

    Text {
        textFormat: Text.PlainText
        text: field.label
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: Theme.text.labelLarge.size
        font.weight: Font.Medium
    }
    PlainComboBox {
        id: combo
        objectName: "dropdown"
        width: parent.width
        height: 44
        model: field.items
        textRole: "text"
        valueRole: "value"
        currentIndex: field.currentIndex
        // The shown item follows the owner's state, which the choice changes (or not).
        onActivated: index => {
            field.activated(index)
            combo.currentIndex = Qt.binding(() => field.currentIndex)
        }
        font.pixelSize: Theme.text.bodyLarge.size
        delegate: DropdownItem { combo: field.combo }
        // Cut with an ellipsis short of the arrows (the box keeps their room), not under them.
        contentItem: Text {
            textFormat: Text.PlainText
            objectName: "dropdownText"
            leftPadding: Math.max(0, 12 - combo.leftPadding)
            rightPadding: 0
            text: combo.displayText
            font: combo.font
            color: Theme.colors.onSurface
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 10
            color: Theme.colors.surfaceContainerLowest
            border.width: combo.activeFocus ? 2 : 1
            border.color: combo.activeFocus ? Theme.inputFocusedBorder : Theme.inputBorder
        }
    }
}
