import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Call
import Vintor.Dialer

// The in-call keypad of one call: the tones sent from it, above the keys, and the button to the
// line's in-call codes. It sends through its own sender, one tone after another.
Column {
    id: keypadColumn
    property string callId
    readonly property string sentDigits: tones.sentDigits
    signal failed(string message)
    signal codesAsked()
    function send(key) { tones.send(key) }
    function flashKey(key) { flash.flashKey(key) }
    spacing: 6
    DialpadKeyFlash { id: flash }
    DtmfSender {
        id: tones
        sources: CallsPanelViews
        callId: keypadColumn.callId
        onFailed: message => keypadColumn.failed(message)
    }
    Text {
        textFormat: Text.PlainText
        objectName: "sentDigits"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: keypadColumn.sentDigits
        color: Theme.colors.onSurface
        font.pixelSize: Theme.text.titleMedium.size
        font.letterSpacing: 2
        height: Math.max(implicitHeight, 22)
    }
    Dialpad {
        objectName: "callKeypad"
        anchors.horizontalCenter: parent.horizontalCenter
        width: implicitWidth
        keySize: 48
        fillWidth: false
        highlightedKey: flash.flashedKey
        onKey: character => keypadColumn.send(character)
    }
    ToolButton {
        id: inCallCodes
        objectName: "inCallCodes"
        anchors.horizontalCenter: parent.horizontalCenter
        focusPolicy: Qt.NoFocus
        text: "Códigos en llamada"
        font.pixelSize: Theme.text.labelLarge.size
        onClicked: keypadColumn.codesAsked()
        contentItem: Text {
            textFormat: Text.PlainText
            text: inCallCodes.text
            font: inCallCodes.font
            color: Theme.colors.primary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 36
            radius: 18
            color: MorvaneUi.withAlpha(Theme.colors.primary, inCallCodes.down ? 40 : inCallCodes.hovered ? 20 : 0)
        }
    }
}
