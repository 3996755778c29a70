import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Shortcuts

// "Atajos de teclado": the five keyboard switches, each applied at once.
MorvaneSideScreen {
    id: screen
    objectName: "keyboardShortcutsScreen"
    title: "Atajos de teclado"
    overflowBehavior: MorvaneOverflowBehavior.None
    readonly property string mod: Shortcuts.primaryModifierName

    // A click on a switch leaves the focus where it was, with the shell's keys.
    component ShortcutRow: SwitchRow {
        switchName: "switch"
        subtitleName: "detail"
        switchFocusPolicy: Qt.NoFocus
        verticalPadding: 12
    }

    Flickable {
        anchors.fill: parent
        contentHeight: body.implicitHeight + 32
        clip: true
        Column {
            id: body
            x: 16
            y: 16
            width: Math.min(parent.width - 32, 720)
            spacing: 10
            Text {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.Wrap
                text: "Configurá los atajos globales y la interacción con teclado físico para agilizar el uso diario del softphone."
                color: Theme.softText
                font.pixelSize: Theme.text.bodyMedium.size
            }
            Heading { text: "DISCADOR Y MARCADO" }
            MorvaneCard {
                width: parent.width
                height: directRow.height + 16
                padding: 8
                ShortcutRow {
                    id: directRow
                    objectName: "switchDialerDirectTyping"
                    x: 8
                    width: parent.width - 16
                    title: "Marcado directo en pantalla"
                    subtitle: checked ? "Sí: números 0-9, *, # y + escriben directamente; Enter llama"
                                      : "No: requiere hacer clic en el campo de texto"
                    checked: KeyboardShortcuts.dialerDirectTyping
                    onToggled: on => KeyboardShortcuts.dialerDirectTyping = on
                }
            }
            Heading { text: "CONTROL DE LLAMADAS" }
            MorvaneCard {
                width: parent.width
                height: callColumn.implicitHeight + 16
                padding: 8
                Column {
                    id: callColumn
                    x: 8
                    width: parent.width - 16
                    ShortcutRow {
                        objectName: "switchAnswerWithEnter"
                        title: "Atender con Enter o Espacio"
                        subtitle: checked ? "Sí" : "No"
                        checked: KeyboardShortcuts.answerWithEnter
                        onToggled: on => KeyboardShortcuts.answerWithEnter = on
                    }
                    Divider {}
                    ShortcutRow {
                        objectName: "switchHangupWithEscape"
                        title: "Colgar con Escape o " + screen.mod + "+Shift+H"
                        subtitle: checked ? "Sí" : "No"
                        checked: KeyboardShortcuts.hangupWithEscape
                        onToggled: on => KeyboardShortcuts.hangupWithEscape = on
                    }
                    Divider {}
                    ShortcutRow {
                        objectName: "switchToggleMute"
                        title: "Silenciar micrófono con " + screen.mod + "+Shift+M"
                        subtitle: checked ? "Sí" : "No"
                        checked: KeyboardShortcuts.toggleMuteWithShortcut
                        onToggled: on => KeyboardShortcuts.toggleMuteWithShortcut = on
                    }
                }
            }
            Heading { text: "NAVEGACIÓN" }
            MorvaneCard {
                width: parent.width
                height: navRow.height + 16
                padding: 8
                ShortcutRow {
                    id: navRow
                    objectName: "switchNavigation"
                    x: 8
                    width: parent.width - 16
                    title: "Cambiar pestañas con " + screen.mod + "+1 al " + screen.mod + "+5"
                    subtitle: checked ? "Sí: 1: Líneas, 2: Teclado, 3: Agenda, 4: Llamadas, 5: Ajustes" : "No"
                    checked: KeyboardShortcuts.navigationShortcuts
                    onToggled: on => KeyboardShortcuts.navigationShortcuts = on
                }
            }
            Item { width: 1; height: 4 }
            Button {
                id: resetButton
                objectName: "resetShortcuts"
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                focusPolicy: Qt.NoFocus
                text: "Restablecer valores predeterminados"
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: resetButton.text
                    color: Theme.colors.primary
                    font.pixelSize: Theme.text.labelLarge.size
                    font.weight: 600
                    horizontalAlignment: Text.AlignHCenter
                }
                onClicked: {
                    KeyboardShortcuts.resetDefaults()
                    MorvaneToast.show(screen, "Atajos restablecidos a los valores por defecto", ToastType.Info)
                }
            }
        }
    }
}
