import QtQuick
import Morvane.Ui

// A setting applied as it is switched: an optional leading icon, the title and the line under
// it that says what the value does, and the switch at the end. `toggled` carries the value the
// user chose; the switch then shows `checked` again, so that it always shows the holder's value.
Item {
    id: row
    property string icon
    property string title
    property string subtitle
    property bool checked
    // The parts' names, by which the keyboard's focus and the tests find them.
    property string switchName: objectName + "Switch"
    property string subtitleName: objectName + "Subtitle"
    property int switchFocusPolicy: Qt.StrongFocus
    // The room above and below the texts: a row alone in its card has the card's; rows that
    // share a card with dividers between them take more.
    property real verticalPadding: 4
    signal toggled(bool value)
    width: parent ? parent.width : implicitWidth
    // Taller than its least when a narrow window wraps its texts.
    implicitHeight: Math.max(48, rowTexts.implicitHeight + 2 * verticalPadding)

    MorvaneIcon {
        id: rowGlyph
        visible: row.icon.length > 0
        icon: row.icon
        size: 24
        anchors.verticalCenter: parent.verticalCenter
    }
    Column {
        id: rowTexts
        anchors.left: rowGlyph.visible ? rowGlyph.right : parent.left
        anchors.leftMargin: rowGlyph.visible ? 14 : 0
        anchors.right: rowSwitch.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: row.title
            wrapMode: Text.Wrap
            color: Theme.colors.onSurface
            font.pixelSize: Math.round(Theme.text.titleMedium.size)
            font.weight: Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            objectName: row.subtitleName
            visible: row.subtitle.length > 0
            width: parent.width
            text: row.subtitle
            wrapMode: Text.Wrap
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: Math.round(Theme.text.bodyMedium.size)
        }
    }
    ThemedSwitch {
        id: rowSwitch
        objectName: row.switchName
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        focusPolicy: row.switchFocusPolicy
        checked: row.checked
        onToggled: {
            const value = checked
            checked = Qt.binding(() => row.checked)
            row.toggled(value)
        }
    }
}
