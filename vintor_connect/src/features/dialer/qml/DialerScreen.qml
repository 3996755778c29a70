pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Dialer
import Vintor.FeatureCodes
import Vintor.Contacts
import Vintor.Shortcuts

// The dialer section: the line the next call goes out on, the number, the dial pad, the call,
// redial and add-to-contacts buttons, the voicemail and pickup chips and the PBX codes. With direct typing on,
// keys typed anywhere in it go into the number.
FocusScope {
    id: screen
    objectName: "dialerScreen"
    readonly property string stackTitle: "Teclado"
    readonly property int overflowBehavior: MorvaneOverflowBehavior.ScaleToFit
    // The contact editor, opened for a new contact with the number; the button stays disabled
    // while no editor is given.
    // (given by the composition with the views of the modules built after the contacts)
    property Component contactEditor: Component { ContactEditScreen {} }
    function openContactEditor(number) {
        MorvaneNav.openSubscreen(screen, contactEditor, { number: number })
    }
    readonly property alias controller: dialer

    DialerController {
        id: dialer
        sources: DialerViews
        onFailed: message => MorvaneToast.show(screen, message, ToastType.Error)
    }

    // The controller decides what a key does in the dialer, the number field's Enter among
    // them. What it leaves goes to the shell's bindings from here: the number field is no text
    // field that keeps Enter and Escape (Enter answers a ringing call, Escape hangs up).
    Keys.onPressed: event => {
        const outcome = dialer.handleKey(event.key, event.modifiers, event.text,
                                         field.activeFocus, event.isAutoRepeat)
        if (outcome === DialerController.HandledFocusField)
            field.forceActiveFocus()
        event.accepted = outcome !== DialerController.NotHandled
                || KeyboardShortcuts.handleShellKey(event.key, event.modifiers)
    }

    Component.onCompleted: dialer.keepFieldFocus(screen, field)

    function openLinePicker() {
        linePicker.pick(dialer.lineId).then(value => {
            if (value !== undefined && value !== null && String(value).length > 0)
                dialer.chooseLine(String(value))
        })
    }
    LinePickerDialog { id: linePicker }

    // A feature code of the line's central, placed as a call from that line.
    function callFeatureCode() {
        codePicker.pick(dialer.centralId, false).then(code => {
            if (code)
                dialer.callCode(code)
        })
    }
    FeatureCodePickerDialog { id: codePicker }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }

    MorvaneOverflowContainer {
        anchors.fill: parent
        behavior: MorvaneOverflowBehavior.ScaleToFit
        designWidth: 360
        designHeight: 680
        Item {
            implicitWidth: 360
            implicitHeight: 680
            Column {
                id: column
                width: Math.min(360, parent.width - 24)
                anchors.horizontalCenter: parent.horizontalCenter
                y: 20
                spacing: 16

                // The line chip. It may be wider than the pad under it, up to the pane's
                // width, and takes a second line before it cuts the line's name.
                Item {
                    id: chipSlot
                    width: parent.width
                    height: Math.max(36, chip.height)
                    readonly property real room: column.parent.width - 24
                    Text {
                        textFormat: Text.PlainText
                        objectName: "dialerNoLine"
                        visible: !dialer.hasLine
                        anchors.centerIn: parent
                        text: dialer.chipText
                        color: Theme.softText
                        font.pixelSize: Theme.text.bodyMedium.size
                    }
                    Rectangle {
                        id: chip
                        objectName: "dialerLineChip"
                        visible: dialer.hasLine
                        readonly property string text: dialer.chipText
                        anchors.horizontalCenter: parent.horizontalCenter
                        height: Math.max(36, chipLabel.height + 12)
                        width: Math.min(chipSlot.room, chipRow.implicitWidth + 28)
                        radius: 18
                        color: chipTap.pressed ? Theme.colors.secondaryContainer
                             : chipHover.hovered && dialer.canChooseLine ? Theme.colors.surfaceContainerHighest
                             : Theme.colors.surfaceContainerHigh
                        border.width: 1
                        border.color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 120)
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 6
                            MorvaneIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                icon: dialer.isDefaultLine ? "star" : "sim_card"
                                size: 16
                                color: dialer.isDefaultLine ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                            }
                            Text {
                                id: chipLabel
                                textFormat: Text.PlainText
                                objectName: "dialerLineChipLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, chipSlot.room - 80)
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                // On two lines "(por defecto)" goes whole onto the second.
                                text: dialer.chipText.replace("(por defecto)", "(por\u00a0defecto)")
                                color: Theme.colors.onSurface
                                font.pixelSize: Theme.text.labelLarge.size
                                font.weight: 500
                            }
                            MorvaneIcon {
                                objectName: "dialerLineChipArrow"
                                visible: dialer.canChooseLine
                                anchors.verticalCenter: parent.verticalCenter
                                icon: "arrow_drop_down"
                                size: 16
                            }
                        }
                        HoverHandler { id: chipHover; cursorShape: dialer.canChooseLine ? Qt.PointingHandCursor : Qt.ArrowCursor }
                        TapHandler {
                            id: chipTap
                            enabled: dialer.canChooseLine
                            onTapped: screen.openLinePicker()
                        }
                    }
                }

                // The number.
                MorvaneCard {
                    width: parent.width
                    height: 72
                    padding: 8
                    TextField {
                        id: field
                        objectName: "dialerNumberField"
                        anchors.left: parent.left
                        anchors.right: eraseButton.left
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 44
                        horizontalAlignment: TextInput.AlignHCenter
                        text: dialer.number
                        onTextChanged: if (text !== dialer.number) dialer.number = text
                        validator: NumberInputValidator { filter: NumberFilter.Dial }
                        inputMethodHints: Qt.ImhDialableCharactersOnly
                        font.pixelSize: 28
                        font.weight: 600
                        font.letterSpacing: 1.5
                        color: Theme.colors.onSurface
                        placeholderText: ""
                        background: Item {}
                        // The number takes no blank: Space is the shell's (it answers a
                        // ringing call), which the field would otherwise swallow. Its Enter
                        // goes on to the screen's keys.
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Space)
                                event.accepted = KeyboardShortcuts.handleShellKey(event.key, event.modifiers)
                        }
                    }
                    ToolButton {
                        id: eraseButton
                        objectName: "dialerErase"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        focusPolicy: Qt.NoFocus
                        enabled: dialer.number.length > 0
                        opacity: enabled ? 1 : 0.35
                        ToolTip.visible: hovered
                        ToolTip.text: "Borrar"
                        Accessible.name: "Borrar"
                        contentItem: MorvaneIcon { icon: "backspace"; size: 20 }
                        background: Rectangle {
                            radius: 20
                            color: MorvaneUi.withAlpha(Theme.colors.onSurface, eraseButton.down ? 30 : eraseButton.hovered ? 14 : 0)
                        }
                        onClicked: dialer.backspace()
                    }
                }

                Dialpad {
                    objectName: "dialerPad"
                    width: parent.width
                    keySize: 68
                    fillWidth: true
                    highlightedKey: dialer.flashedKey
                    onKey: character => dialer.append(character)
                }

                // Redial, call, add to contacts.
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 28
                    RoundButton {
                        id: redialButton
                        objectName: "dialerRedial"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 52
                        height: 52
                        focusPolicy: Qt.NoFocus
                        enabled: dialer.canRedial
                        ToolTip.visible: hovered
                        ToolTip.text: dialer.redialTooltip
                        Accessible.name: dialer.redialTooltip
                        contentItem: MorvaneIcon { icon: "redo"; size: 22; opacity: redialButton.enabled ? 1 : 0.4 }
                        background: Rectangle {
                            radius: 26
                            color: redialButton.down ? Theme.colors.secondaryContainer : Theme.colors.surfaceContainerHigh
                            border.width: 1
                            border.color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 120)
                        }
                        onClicked: dialer.redial()
                    }
                    RoundButton {
                        id: callButton
                        objectName: "dialerCall"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 68
                        height: 68
                        focusPolicy: Qt.NoFocus
                        enabled: dialer.canCall
                        ToolTip.visible: hovered
                        ToolTip.text: "Llamar"
                        Accessible.name: "Llamar"
                        contentItem: MorvaneIcon {
                            icon: "call"
                            size: 28
                            color: callButton.enabled ? Theme.colors.onPrimary : Theme.colors.onSurfaceVariant
                        }
                        background: Rectangle {
                            radius: 34
                            color: !callButton.enabled ? Theme.colors.surfaceContainerHighest
                                 : callButton.down ? Qt.darker(Theme.colors.primary, 1.15) : Theme.colors.primary
                        }
                        onClicked: dialer.call()
                    }
                    RoundButton {
                        id: contactButton
                        objectName: "dialerAddContact"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 52
                        height: 52
                        focusPolicy: Qt.NoFocus
                        enabled: dialer.number.trim().length > 0 && screen.contactEditor !== null
                        ToolTip.visible: hovered
                        ToolTip.text: dialer.addContactTooltip
                        Accessible.name: dialer.addContactTooltip
                        contentItem: MorvaneIcon { icon: "person_add"; size: 22; opacity: contactButton.enabled ? 1 : 0.4 }
                        background: Rectangle {
                            radius: 26
                            color: contactButton.down ? Theme.colors.secondaryContainer : Theme.colors.surfaceContainerHigh
                            border.width: 1
                            border.color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 120)
                        }
                        onClicked: screen.openContactEditor(dialer.number.trim())
                    }
                }

                // Feature-code chips: the first two only fill the number. Where the row would
                // be wider than the pad (large text, narrow window) the chips' padding gives.
                Row {
                    id: codeChips
                    objectName: "dialerCodeChips"
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    readonly property real textsWidth: {
                        let total = 0
                        for (let i = 0; i < children.length; ++i)
                            if (children[i].textWidth !== undefined)
                                total += children[i].textWidth
                        return total
                    }
                    readonly property real padding: Math.max(4, Math.min(14,
                        (column.width - 2 * spacing - textsWidth) / 6))
                    Repeater {
                        model: [["*66", "*66 Buzón"], ["*8", "*8 Captura"], ["codes", "Códigos PBX"]]
                        Button {
                            id: codeChip
                            required property var modelData
                            objectName: "dialerChip_" + modelData[0]
                            focusPolicy: Qt.NoFocus
                            enabled: dialer.canCall
                            text: modelData[1]
                            font.pixelSize: Theme.text.labelLarge.size
                            readonly property real textWidth: contentItem.implicitWidth
                            leftPadding: codeChips.padding
                            rightPadding: codeChips.padding
                            contentItem: Text {
                                textFormat: Text.PlainText
                                text: codeChip.text
                                font: codeChip.font
                                color: codeChip.enabled ? Theme.colors.onSurface : Theme.softText
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            background: Rectangle {
                                implicitHeight: 34
                                radius: 10
                                color: codeChip.down ? Theme.colors.secondaryContainer : "transparent"
                                border.width: 1
                                border.color: MorvaneUi.withAlpha(Theme.colors.outline, codeChip.enabled ? 160 : 70)
                            }
                            onClicked: {
                                if (modelData[0] === "codes")
                                    screen.callFeatureCode()
                                else
                                    dialer.number = modelData[0]
                            }
                        }
                    }
                }
            }
        }
    }
}
