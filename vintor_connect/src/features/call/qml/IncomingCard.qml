import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Call

// A ringing incoming call: who calls on which line; microphone and speaker chosen before
// answering, reject and answer.
Rectangle {
    id: card
    required property string callId
    required property string title
    required property string detail
    required property bool muted
    required property bool speakerMuted
    required property CallsPanelModel panel
    signal failed(string message)
    objectName: "incomingCard_" + callId
    radius: 16
    color: Theme.colors.primaryContainer
    // The texts on top, the four buttons under them on the right: a 360 px column leaves the
    // caller's line room enough.
    implicitHeight: 112

    function report(result) { if (!result.ok) card.failed(result.message) }

    MorvaneIcon {
        id: ringIcon
        x: 14
        y: 16
        icon: "ring_volume"
        color: Theme.colors.onPrimaryContainer
    }
    Column {
        anchors.left: ringIcon.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 14
        y: 12
        Text {
            textFormat: Text.PlainText
            objectName: "callerTitle"
            width: parent.width
            text: card.title
            elide: Text.ElideRight
            color: Theme.colors.onPrimaryContainer
            font.pixelSize: Theme.text.titleMedium.size
            font.weight: 600
        }
        Text {
            textFormat: Text.PlainText
            objectName: "callerDetail"
            width: parent.width
            text: card.detail
            elide: Text.ElideRight
            color: MorvaneUi.withAlpha(Theme.colors.onPrimaryContainer, 200)
            font.pixelSize: Theme.text.bodySmall.size
        }
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        spacing: 6
        component CardIconButton: RoundButton {
            id: b
            property string symbolIcon
            property string tip
            property bool selected: false
            property color fill: selected ? Theme.colors.primary : "transparent"
            property color glyph: selected ? Theme.colors.onPrimary : Theme.colors.onPrimaryContainer
            width: 38
            height: 38
            focusPolicy: Qt.NoFocus
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: tip
            Accessible.name: tip
            contentItem: MorvaneIcon { icon: b.symbolIcon; size: 20; color: b.glyph }
            background: Rectangle { radius: 19; color: b.down ? Qt.darker(b.fill, 1.1) : b.fill }
        }
        CardIconButton {
            objectName: "incomingMic"
            symbolIcon: card.muted ? "mic_off" : "mic"
            selected: card.muted
            tip: card.muted ? "Activar micrófono" : "Atender con el micrófono silenciado"
            onClicked: SipController.toggleMute(card.callId).then(card.report)
        }
        CardIconButton {
            objectName: "incomingSpeaker"
            symbolIcon: card.speakerMuted ? "volume_off" : "volume_up"
            selected: card.speakerMuted
            tip: card.speakerMuted ? "Activar parlante" : "Silenciar el timbre y atender con el parlante silenciado"
            onClicked: SipController.toggleSpeaker(card.callId).then(card.report)
        }
        CardIconButton {
            objectName: "incomingReject"
            symbolIcon: "call_end"
            tip: "Rechazar"
            fill: card.panel.hangupBackground
            glyph: card.panel.hangupForeground
            onClicked: SipController.hangup(card.callId).then(card.report)
        }
        CardIconButton {
            objectName: "incomingAnswer"
            symbolIcon: "call"
            tip: "Atender"
            fill: card.panel.answerBackground
            glyph: card.panel.answerForeground
            onClicked: SipController.answer(card.callId).then(card.report)
        }
    }
}
