import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Call
import Vintor.Dialer
import Vintor.FeatureCodes

// A call that is calling, ringing at the far end or connected: who, where and how long, the
// in-call keypad, and the controls. The panel's rows move the talk time on in the detail line.
Rectangle {
    id: card
    required property string callId
    required property string lineId
    required property bool muted
    required property string title
    required property string detail
    required property string autoAnswer
    required property bool speakerMuted
    required property bool answered
    required property CallsPanelModel panel
    signal failed(string message)
    objectName: "activeCard_" + callId
    radius: 16
    color: Theme.colors.surfaceContainerLow
    border.width: 1
    border.color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 100)
    implicitHeight: column.implicitHeight + 28

    property bool showKeypad: false
    // A held call's card is one of many and most are never typed on: the keypad, with its tones,
    // and the dialogs are made the first time they are asked for and kept from then on.
    property bool keypadMade: false
    onShowKeypadChanged: if (showKeypad) keypadMade = true
    readonly property InCallKeypad keypad: keypadLoader.item as InCallKeypad
    readonly property string sentDigits: keypad ? keypad.sentDigits : ""

    function report(result) { if (!result.ok) card.failed(result.message) }
    function sendDtmf(key) { if (keypad) keypad.send(key) }
    // An in-call code of the line's central, sent as one run of tones after those typed before.
    function sendFeatureCode() {
        codePickerLoader.active = true
        const picker = codePickerLoader.item as FeatureCodePickerDialog
        picker.pick(card.panel.centralOf(card.lineId), true).then(code => {
            if (!code || !picker.parent)
                return
            card.sendDtmf(code)
        })
    }
    Loader {
        id: codePickerLoader
        active: false
        sourceComponent: FeatureCodePickerDialog {}
    }

    Column {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 10
        Text {
            textFormat: Text.PlainText
            objectName: "callerTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.title
            elide: Text.ElideRight
            color: Theme.colors.onSurface
            font.pixelSize: Theme.text.titleLarge.size
            font.weight: 600
        }
        Text {
            textFormat: Text.PlainText
            objectName: "callDetail"
            width: parent.width
            text: card.detail
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            color: Theme.softText
            font.pixelSize: Theme.text.bodySmall.size
        }
        Rectangle {
            id: autoAnswerChip
            objectName: "autoAnswerChip"
            readonly property string status: card.autoAnswer
            visible: status.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            width: chipRow.implicitWidth + 20
            height: 28
            radius: 14
            color: Theme.colors.tertiaryContainer
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 6
                MorvaneIcon { icon: "voicemail"; size: 16; color: Theme.colors.onTertiaryContainer; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: autoAnswerChip.status
                    color: Theme.colors.onTertiaryContainer
                    font.pixelSize: Theme.text.labelMedium.size
                }
            }
        }
        // The in-call keypad: taps and hardware keys send tones.
        FocusScope {
            id: keypadFocus
            objectName: "DTMF"
            visible: card.showKeypad
            width: parent.width
            height: visible && card.keypad ? card.keypad.implicitHeight : 0
            Keys.onPressed: event => {
                const keypad = card.keypad
                if (event.isAutoRepeat || !keypad) {
                    event.accepted = false
                    return
                }
                const character = DialKeys.dialKeyFor(event.key, event.modifiers, event.text)
                if (character.length === 0 || character === "+") {
                    event.accepted = false
                    return
                }
                keypad.flashKey(character)
                keypad.send(character)
                event.accepted = true
            }
            Loader {
                id: keypadLoader
                active: card.keypadMade
                width: parent.width
                sourceComponent: InCallKeypad {}
                onLoaded: {
                    const keypad = item as InCallKeypad
                    keypad.callId = Qt.binding(() => card.callId)
                    keypad.failed.connect(card.failed)
                    keypad.codesAsked.connect(card.sendFeatureCode)
                }
            }
        }
        Flow {
            id: controls
            // Six in a row when they fit, else two rows of three.
            readonly property int perRow: parent.width >= 6 * 68 + 5 * 4 ? 6 : 3
            anchors.horizontalCenter: parent.horizontalCenter
            width: perRow * 68 + (perRow - 1) * 4
            spacing: 4
            CallControl {
                icon: card.muted ? "mic_off" : "mic"
                label: card.muted ? "Activar mic." : "Silenciar"
                selected: card.muted
                onClicked: SipController.toggleMute(card.callId).then(card.report)
            }
            CallControl {
                icon: card.speakerMuted ? "volume_off" : "volume_up"
                label: card.speakerMuted ? "Activar parlante" : "Parlante"
                selected: card.speakerMuted
                onClicked: SipController.toggleSpeaker(card.callId).then(card.report)
            }
            CallControl {
                icon: "pause"
                label: "Espera"
                enabled: card.answered
                onClicked: SipController.toggleHold(card.callId).then(card.report)
            }
            CallControl {
                icon: "dialpad"
                label: "Teclado"
                selected: card.showKeypad
                enabled: card.answered
                onClicked: {
                    card.showKeypad = !card.showKeypad
                    if (card.showKeypad)
                        keypadFocus.forceActiveFocus()
                }
            }
            CallControl {
                icon: "phone_forwarded"
                label: "Transferir"
                enabled: card.answered
                onClicked: card.openTransfer()
            }
            CallControl {
                icon: "call_end"
                label: "Colgar"
                danger: true
                dangerBackground: card.panel.hangupBackground
                dangerForeground: card.panel.hangupForeground
                onClicked: SipController.hangup(card.callId).then(card.report)
            }
        }
    }

    function openTransfer() {
        transferLoader.active = true
        const dialog = transferLoader.item as MorvaneDialog
        dialog.open(card)
    }
    Loader {
        id: transferLoader
        active: false
        sourceComponent: MorvaneDialog {
            title: "Transferir"
            icon: "phone_forwarded"
            content: TextField {
                objectName: "transferTarget"
                width: 320
                placeholderText: "Interno o número"
                placeholderTextColor: Theme.placeholderText
                inputMethodHints: Qt.ImhDialableCharactersOnly
                validator: NumberInputValidator { filter: NumberFilter.Dial }
                font.pixelSize: Theme.text.bodyLarge.size
                // Enter does not confirm.
                Keys.onReturnPressed: event => { event.accepted = true }
                Keys.onEnterPressed: event => { event.accepted = true }
            }
            // The dialog takes the focus as it opens; the field takes it over from there.
            onContentItemChanged: if (contentItem) contentItem.forceActiveFocus()
            MorvaneDialogAction { objectName: "transferCancel"; text: "Cancelar"; value: false }
            MorvaneDialogAction { objectName: "transferConfirm"; text: "Transferir"; value: true }
            onClosed: value => {
                const target = contentItem ? contentItem.text.trim() : ""
                if (value === true && target.length > 0)
                    SipController.blindTransfer(card.callId, target).then(card.report)
            }
        }
    }
}
