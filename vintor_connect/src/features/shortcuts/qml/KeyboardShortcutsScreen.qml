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

    component SectionTitle: Text {
        color: Theme.colors.primary
        font.pixelSize: Theme.text.labelMedium.size
        font.weight: 700
        font.letterSpacing: 1.2
        topPadding: 8
    }
    component SwitchRow: Item {
        id: row
        property string title
        property string detail
        property bool checked
        signal toggled(bool on)
        width: parent ? parent.width : 0
        // Taller than its least when a narrow window wraps its texts.
        height: Math.max(64, texts.implicitHeight + 16)
        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: toggle.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: row.title
                wrapMode: Text.Wrap
                color: Theme.colors.onSurface
                font.pixelSize: Theme.text.bodyLarge.size
                font.weight: 500
            }
            Text {
                objectName: "detail"
                width: parent.width
                text: row.detail
                wrapMode: Text.Wrap
                color: Theme.softText
                font.pixelSize: Theme.text.bodySmall.size
            }
        }
        Switch {
            id: toggle
            objectName: "switch"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            checked: row.checked
            onToggled: row.toggled(checked)
            indicator: Rectangle {
                implicitWidth: 48
                implicitHeight: 28
                x: toggle.leftPadding
                y: (toggle.height - height) / 2
                radius: 14
                color: toggle.checked ? Theme.colors.primary : Theme.colors.surfaceContainerHighest
                border.width: toggle.checked ? 0 : 2
                border.color: Theme.colors.outline
                Rectangle {
                    width: toggle.checked ? 20 : 14
                    height: width
                    radius: width / 2
                    anchors.verticalCenter: parent.verticalCenter
                    x: toggle.checked ? parent.width - width - 4 : 7
                    color: toggle.checked ? Theme.colors.onPrimary : Theme.colors.outline
                    Behavior on x { NumberAnimation { duration: 120 } }
                }
            }
        }
    }
    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 120)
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
                width: parent.width
                wrapMode: Text.Wrap
                text: "Configurá los atajos globales y la interacción con teclado físico para agilizar el uso diario del softphone."
                color: Theme.softText
                font.pixelSize: Theme.text.bodyMedium.size
            }
            SectionTitle { text: "DISCADOR Y MARCADO" }
            MorvaneCard {
                width: parent.width
                height: directRow.height + 16
                padding: 8
                SwitchRow {
                    id: directRow
                    objectName: "switchDialerDirectTyping"
                    x: 8
                    width: parent.width - 16
                    title: "Marcado directo en pantalla"
                    detail: checked ? "Sí: números 0-9, *, # y + escriben directamente; Enter llama"
                                    : "No: requiere hacer clic en el campo de texto"
                    checked: KeyboardShortcuts.dialerDirectTyping
                    onToggled: on => KeyboardShortcuts.dialerDirectTyping = on
                }
            }
            SectionTitle { text: "CONTROL DE LLAMADAS" }
            MorvaneCard {
                width: parent.width
                height: callColumn.implicitHeight + 16
                padding: 8
                Column {
                    id: callColumn
                    x: 8
                    width: parent.width - 16
                    SwitchRow {
                        objectName: "switchAnswerWithEnter"
                        title: "Atender con Enter o Espacio"
                        detail: checked ? "Sí" : "No"
                        checked: KeyboardShortcuts.answerWithEnter
                        onToggled: on => KeyboardShortcuts.answerWithEnter = on
                    }
                    Divider {}
                    SwitchRow {
                        objectName: "switchHangupWithEscape"
                        title: "Colgar con Escape o " + screen.mod + "+Shift+H"
                        detail: checked ? "Sí" : "No"
                        checked: KeyboardShortcuts.hangupWithEscape
                        onToggled: on => KeyboardShortcuts.hangupWithEscape = on
                    }
                    Divider {}
                    SwitchRow {
                        objectName: "switchToggleMute"
                        title: "Silenciar micrófono con " + screen.mod + "+Shift+M"
                        detail: checked ? "Sí" : "No"
                        checked: KeyboardShortcuts.toggleMuteWithShortcut
                        onToggled: on => KeyboardShortcuts.toggleMuteWithShortcut = on
                    }
                }
            }
            SectionTitle { text: "NAVEGACIÓN" }
            MorvaneCard {
                width: parent.width
                height: navRow.height + 16
                padding: 8
                SwitchRow {
                    id: navRow
                    objectName: "switchNavigation"
                    x: 8
                    width: parent.width - 16
                    title: "Cambiar pestañas con " + screen.mod + "+1 al " + screen.mod + "+5"
                    detail: checked ? "Sí: 1: Líneas, 2: Teclado, 3: Agenda, 4: Llamadas, 5: Ajustes" : "No"
                    checked: KeyboardShortcuts.navigationShortcuts
                    onToggled: on => KeyboardShortcuts.navigationShortcuts = on
                }
            }
            Item { width: 1; height: 4 }
            Button {
                objectName: "resetShortcuts"
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                focusPolicy: Qt.NoFocus
                text: "Restablecer valores predeterminados"
                contentItem: Text {
                    text: parent.text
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
