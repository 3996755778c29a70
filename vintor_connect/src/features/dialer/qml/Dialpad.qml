pragma ComponentBehavior: Bound
import QtQuick
import Morvane.Ui
import Vintor.Dialer

// The twelve-key dial pad: keys sharing the width (the dialer) or fixed squares (a call's
// keypad). A tap gives the key's own character; the "+" under "0" is only a printed hint.
Item {
    id: pad
    property real keySize: 68
    property string highlightedKey: ""
    property bool fillWidth: true
    signal key(string character)

    readonly property var rows: [
        [["1", ""], ["2", "ABC"], ["3", "DEF"]],
        [["4", "GHI"], ["5", "JKL"], ["6", "MNO"]],
        [["7", "PQRS"], ["8", "TUV"], ["9", "WXYZ"]],
        [["*", ""], ["0", "+"], ["#", ""]]
    ]
    readonly property real gap: fillWidth ? 8 : 4
    implicitWidth: fillWidth ? 3 * 96 + 16 : 3 * (keySize + 8)
    implicitHeight: fillWidth ? 4 * keySize + 24 : 4 * (keySize + 8)

    Column {
        id: keyRows
        anchors.horizontalCenter: parent.horizontalCenter
        width: pad.fillWidth ? pad.width : implicitWidth
        spacing: pad.fillWidth ? 8 : 0
        Repeater {
            model: pad.rows
            Row {
                id: keyRow
                required property var modelData
                // Centred by hand: a row is made before it is placed in the column.
                x: (keyRows.width - width) / 2
                spacing: pad.fillWidth ? 8 : 0
                Repeater {
                    model: keyRow.modelData
                    Item {
                        id: cell
                        required property var modelData
                        readonly property string character: modelData[0]
                        readonly property string letters: modelData[1]
                        readonly property bool lit: pad.highlightedKey === cell.character
                        width: pad.fillWidth ? (pad.width - 16) / 3 : pad.keySize + 8
                        height: pad.fillWidth ? pad.keySize : pad.keySize + 8
                        Rectangle {
                            id: face
                            objectName: "dialKey_" + cell.character
                            property bool lit: cell.lit
                            anchors.centerIn: parent
                            width: pad.fillWidth ? parent.width : pad.keySize
                            height: pad.keySize
                            radius: Math.min(24, height / 2)
                            scale: cell.lit ? 0.92 : (tap.pressed ? 0.96 : 1.0)
                            color: cell.lit ? Theme.colors.primaryContainer
                                 : tap.pressed ? Theme.colors.surfaceContainerHighest
                                 : Theme.colors.surfaceContainerHigh
                            border.width: 1
                            border.color: cell.lit ? Theme.colors.primary
                                        : MorvaneUi.withAlpha(Theme.colors.outlineVariant, 60)
                            Behavior on scale { NumberAnimation { duration: 80 } }
                            Behavior on color { ColorAnimation { duration: 200 } }
                            Column {
                                anchors.centerIn: parent
                                spacing: 0
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: cell.character
                                    font.pixelSize: pad.keySize >= 60 ? 26 : 18
                                    font.weight: 600
                                    color: cell.lit ? Theme.colors.onPrimaryContainer
                                                    : Theme.colors.onSurface
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    visible: cell.letters.length > 0
                                    text: cell.letters
                                    font.pixelSize: pad.keySize >= 60 ? 10 : 8
                                    font.letterSpacing: 1.5
                                    color: Theme.softText
                                }
                            }
                            TapHandler {
                                id: tap
                                onTapped: {
                                    CallPlacement.selectionHaptic()
                                    pad.key(cell.character)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
