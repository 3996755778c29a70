pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.Accounts
import Vintor.Audio
import Vintor.Backup
import Vintor.Centrals
import Vintor.Lines
import Vintor.Settings
import Vintor.Shortcuts

// "Ajustes": one scrolling list that reaches every setting of the program. It owns none:
// each entry opens another screen, shows another holder's switch or embeds another element.
FocusScope {
    id: screen
    objectName: "settingsScreen"
    property string stackTitle: "Ajustes"

    // The screens of other features that the application hands over; an entry whose screen
    // has not been given stays in its place, disabled.
    property Component greetingsScreen: null
    property Component audioProfilesScreen: null
    property Component featureCodesScreen: null
    property Component healthScreen: null
    /// Asks for confirmation and clears the history: `clearHistory(context)`.
    property var clearHistory: null
    /// The tray's switches ({closeToTray, minimizeToTray}, both writable); without a tray
    /// service the VENTANA section is absent.
    property var tray: null
    /// The health checks' one-line state; empty while nobody gives it.
    property string healthSubtitle: ""

    SettingsScreenModel { id: summaries; sources: SettingsViews }
    // The lines' and centrals' lists; the composition gives the ones whose editors carry their
    // audio and answering-machine parts.
    property Component accountsScreen: Component { AccountsSettingsScreen {} }
    property Component centralsScreen: Component { CentralsScreen {} }
    Component { id: lineActionsScreen; LineActionsScreen {} }
    Component { id: shortcutsScreen; KeyboardShortcutsScreen {} }
    Component { id: notificationsScreen; MorvaneNotificationSettingsScreen {} }

    function open(component) {
        if (!component)
            return
        // Opened from the keyboard: the entry gets the focus back when its screen closes.
        const focused = screen.Window.activeFocusItem
        _opener = focused && column.holds(focused) ? focused : null
        MorvaneNav.openSubscreen(screen, component, {})
    }
    property Item _opener: null
    onVisibleChanged: {
        // Qt.callLater is a function held in a property, called through call().
        if (visible && _opener)
            Qt.callLater.call(Qt, () => {
                if (_opener && _opener.visible) {
                    _opener.forceActiveFocus(Qt.TabFocusReason)
                    // The shell may have handed it the focus back already, for another reason:
                    // it came from the keyboard, and shows so.
                    _opener.focusReason = Qt.TabFocusReason
                }
                _opener = null
            })
    }
    // Return does what Space does to the focused entry or switch, unless a shell binding takes
    // it now (Return answering a ringing call): then it travels on to the shell.
    Keys.onReturnPressed: event => screen.pressFocused(event)
    Keys.onEnterPressed: event => screen.pressFocused(event)
    function pressFocused(event) {
        const item = screen.Window.activeFocusItem
        if (KeyboardShortcuts.bindsKey(event.key, event.modifiers) || !item
                || typeof item.clicked !== "function" || item.checkable === undefined
                || !column.holds(item)) {
            event.accepted = false
            return
        }
        if (item.checkable) {
            item.toggle()
            item.toggled()
        } else {
            item.clicked()
        }
    }
    // The list follows the keyboard: the focused control is scrolled into view, with a
    // little of what is around it.
    Connections {
        target: screen.Window.window
        function onActiveFocusItemChanged() {
            // At the exit the window still tells of its focus while the screen is gone.
            if (!screen)
                return
            const item = screen.Window.activeFocusItem
            if (item && screen.visible && column.holds(item))
                screen.reveal(item)
        }
    }
    function reveal(item) {
        const margin = 24
        const top = item.mapToItem(column, 0, 0).y + column.y
        const bottom = top + item.height
        const most = Math.max(0, flick.contentHeight - flick.height)
        if (top - margin < flick.contentY)
            flick.contentY = Math.max(0, top - margin)
        else if (bottom + margin > flick.contentY + flick.height)
            flick.contentY = Math.min(most, bottom + margin - flick.height)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }
    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: column
            width: Math.min(parent.width - 48, 720)
            x: (parent.width - width) / 2
            y: 24
            spacing: 8
            function holds(item) {
                for (let i = item; i; i = i.parent)
                    if (i === column)
                        return true
                return false
            }

            Heading { text: "CUENTAS"; first: true }
            Entry {
                objectName: "accountsEntry"
                leadingIcon: "account_circle"
                title: "Cuentas SIP"
                subtitle: summaries.accountsSummary
                onClicked: screen.open(screen.accountsScreen)
            }
            MorvaneCard { width: column.width; PasswordStorageTile { width: parent.width } }
            Entry {
                objectName: "centralsEntry"
                leadingIcon: "dns"
                title: "Centrales"
                subtitle: "Dónde se registran las cuentas: host, puerto y transporte"
                onClicked: screen.open(screen.centralsScreen)
            }
            Entry {
                objectName: "greetingsEntry"
                leadingIcon: "voicemail"
                title: "Grabaciones del contestador"
                subtitle: summaries.greetingsSummary
                target: screen.greetingsScreen
                onClicked: screen.open(screen.greetingsScreen)
            }

            Heading { text: "LÍNEAS" }
            Entry {
                objectName: "lineActionsEntry"
                leadingIcon: "tune"
                title: "Acciones de las líneas"
                subtitle: summaries.lineActionsSummary
                onClicked: screen.open(lineActionsScreen)
            }
            SwitchEntry {
                objectName: "oneAtATimeEntry"
                icon: "filter_1"
                title: "Automáticos: una llamada a la vez"
                checked: LineModes.oneAtATime
                subtitle: checked ? "Sí: los automáticos (contestador, autoatender, autocortar, atención silenciosa) atienden solo sin otra llamada"
                                  : "No: atienden en todas las líneas a la vez"
                onToggled: value => LineModes.oneAtATime = value
            }

            Heading { text: "AUDIO" }
            Entry {
                objectName: "audioEntry"
                leadingIcon: "headphones"
                title: "Perfiles de audio y timbres"
                subtitle: summaries.audioSummary
                target: screen.audioProfilesScreen
                onClicked: screen.open(screen.audioProfilesScreen)
            }
            SwitchEntry {
                objectName: "keyToneEntry"
                icon: "dialpad"
                title: "Sonido al marcar"
                checked: KeyTone.enabled
                subtitle: checked ? "Sí: cada tecla del Teclado suena, como en un teléfono"
                                  : "No: el Teclado marca en silencio"
                onToggled: value => KeyTone.enabled = value
            }
            MorvaneCard {
                objectName: "callAudioCard"
                width: column.width
                Column {
                    width: parent.width
                    spacing: 8
                    Text {
                        textFormat: Text.PlainText
                        text: "Colchón de audio"
                        color: Theme.colors.onSurface
                        font.pixelSize: Theme.text.titleMedium.size
                        font.weight: Font.DemiBold
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: "Más grande: menos cortes al empezar la llamada o cuando la central manda el audio a los saltos, pero más demora en la conversación. Vale desde la próxima llamada."
                        wrapMode: Text.Wrap
                        color: Theme.colors.onSurfaceVariant
                        font.pixelSize: Theme.text.bodyMedium.size
                    }
                    PlainComboBox {
                        id: jitter
                        objectName: "jitterChoice"
                        width: Math.min(parent.width, Math.max(240, implicitWidth))
                        font.pixelSize: Theme.text.bodyLarge.size
                        delegate: DropdownItem { combo: jitter }
                        // The buffer's lengths in milliseconds, as a list of numbers.
                        readonly property var choices: CallAudio.jitterChoices
                        model: choices.map(ms => ms + (ms === 120 ? " ms (por defecto)" : " ms"))
                        currentIndex: choices.indexOf(CallAudio.jitterBufferMs)
                        onActivated: index => {
                            if (index >= 0)
                                CallAudio.setJitterBuffer(choices[index])
                        }
                    }
                    Divider {}
                    SwitchRow {
                        objectName: "echoEntry"
                        width: parent.width
                        icon: "spatial_audio_off"
                        title: "Cancelación de eco"
                        checked: CallAudio.echoCancellation
                        subtitle: checked ? "Sí: para parlantes y micrófono de la computadora. Con auriculares no hace falta, y al empezar la llamada puede cortar el audio mientras se ajusta"
                                          : "No: mejor con auriculares; con parlantes, el otro puede escucharse a sí mismo"
                        onToggled: value => CallAudio.echoCancellation = value
                    }
                }
            }

            Heading { text: "CENTRAL" }
            Entry {
                objectName: "featureCodesEntry"
                leadingIcon: "tag"
                title: "Códigos de la central"
                subtitle: "Buzón, desvíos, colas, captura y códigos en llamada"
                target: screen.featureCodesScreen
                onClicked: screen.open(screen.featureCodesScreen)
            }

            Heading { objectName: "windowHeader"; text: "VENTANA"; visible: screen.tray !== null }
            SwitchEntry {
                objectName: "closeToTrayEntry"
                visible: screen.tray !== null
                icon: "close_fullscreen"
                title: "Al cerrar la ventana, seguir en la bandeja"
                checked: screen.tray ? screen.tray.closeToTray : false
                subtitle: checked ? "Sí: la app sigue con las líneas registradas y recibe llamadas; se abre desde el ícono de la bandeja y se cierra con \"Salir\""
                                  : "No: cerrar la ventana cierra la app y desregistra las líneas"
                onToggled: value => { if (screen.tray) screen.tray.closeToTray = value }
            }
            SwitchEntry {
                objectName: "minimizeToTrayEntry"
                visible: screen.tray !== null
                icon: "minimize"
                title: "Al minimizar, ir a la bandeja"
                checked: screen.tray ? screen.tray.minimizeToTray : false
                subtitle: checked ? "Sí: la ventana se oculta y se vuelve a abrir desde el ícono de la bandeja"
                                  : "No: la ventana va al Dock o a la barra de tareas, como siempre"
                onToggled: value => { if (screen.tray) screen.tray.minimizeToTray = value }
            }

            Heading { text: "NOTIFICACIONES" }
            Entry {
                objectName: "notificationsEntry"
                leadingIcon: notices.quiet ? "notifications_active" : "notifications_off"
                title: "Notificaciones del sistema"
                subtitle: {
                    const how = ": tocá para ver cómo activarlas"
                    switch (notices.status) {
                    case "blocked": return "El sistema las tiene bloqueadas" + how
                    case "silenced": return "El sistema no las muestra en pantalla" + how
                    case "noService": return "No hay servicio de notificaciones" + how
                    default: return "Llamadas entrantes y estado de la cuenta"
                    }
                }
                onClicked: screen.open(notificationsScreen)
                MorvaneOsNotificationStatusReader { id: notices }
            }

            Heading { text: "TECLADO Y ATAJOS" }
            Entry {
                objectName: "shortcutsEntry"
                leadingIcon: "keyboard"
                title: "Atajos de teclado"
                subtitle: "Marcado directo en discador, control de llamada y navegación"
                onClicked: screen.open(shortcutsScreen)
            }

            Heading { text: "EXPORTAR E IMPORTAR" }
            BackupSection { width: column.width }

            Heading { text: "DATOS" }
            Entry {
                objectName: "clearHistoryEntry"
                leadingIcon: "delete_sweep"
                title: "Borrar historial de llamadas"
                target: screen.clearHistory
                onClicked: {
                    const clear = screen.clearHistory
                    if (clear)
                        clear(screen)
                }
            }

            Heading { text: "ESTADO Y DIAGNÓSTICO" }
            Entry {
                objectName: "healthEntry"
                leadingIcon: "monitor_heart"
                title: "Estado de la app"
                subtitle: screen.healthSubtitle.length > 0 ? screen.healthSubtitle
                                                           : "Qué no anda, cómo solucionarlo y el log para exportar"
                target: screen.healthScreen
                onClicked: screen.open(screen.healthScreen)
            }

            MorvaneCard {
                objectName: "aboutCard"
                width: column.width
                Row {
                    id: about
                    width: parent.width
                    spacing: 14
                    MorvaneLogo { id: aboutLogo; size: 40; anchors.verticalCenter: parent.verticalCenter }
                    // Within the card: in a narrow window the texts wrap rather than run past it.
                    Column {
                        width: about.width - aboutLogo.width - about.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            objectName: "aboutTitle"
                            width: parent.width
                            // The version the splash and the diagnostic report give too.
                            readonly property var branding: MorvaneUi.branding()
                            readonly property string version: branding.versionText
                            text: version.length > 0 ? "Vintor Doduror " + version : "Vintor Doduror"
                            wrapMode: Text.Wrap
                            color: Theme.colors.onSurface
                            font.pixelSize: Theme.text.titleMedium.size
                            font.weight: Font.DemiBold
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "aboutSubtitle"
                            width: parent.width
                            text: "Softphone SIP para centrales Asterisk"
                            wrapMode: Text.Wrap
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: Theme.text.bodyMedium.size
                        }
                    }
                }
            }
        }
    }

    // A card that opens a screen. `target` left null by a feature that has not come yet keeps
    // the entry in its place, disabled.
    component Entry: ItemDelegate {
        id: entry
        property string leadingIcon
        property string title
        property string subtitle
        property var target: true
        width: parent ? parent.width : 0
        enabled: target !== null && target !== undefined
        height: Math.max(64, implicitContentHeight + 24)
        // Reached with Tab; a click leaves the focus where it was, with the shell's keys.
        focusPolicy: Qt.TabFocus
        FocusRing { controlRadius: 12 }
        background: Rectangle {
            radius: 12
            color: entry.hovered ? Theme.colors.surfaceContainer : Theme.colors.surfaceContainerLow
            border.width: 1
            border.color: Theme.colors.outlineVariant
        }
        contentItem: RowLayout {
            opacity: entry.enabled ? 1 : 0.5
            spacing: 0
            MorvaneIcon { icon: entry.leadingIcon; size: 24; Layout.leftMargin: 4 }
            Column {
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 8
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: entry.title
                    wrapMode: Text.Wrap
                    color: Theme.colors.onSurface
                    font.pixelSize: Theme.text.titleMedium.size
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: entry.objectName + "Subtitle"
                    visible: entry.subtitle.length > 0
                    width: parent.width
                    text: entry.subtitle
                    wrapMode: Text.Wrap
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: Theme.text.bodyMedium.size
                }
            }
            MorvaneIcon { icon: "chevron_right"; size: 22 }
        }
    }

    component SwitchEntry: MorvaneCard {
        id: card
        property alias icon: inner.icon
        property alias title: inner.title
        property alias subtitle: inner.subtitle
        property alias checked: inner.checked
        signal toggled(bool value)
        width: parent ? parent.width : 0
        SwitchRow {
            id: inner
            objectName: card.objectName
            width: parent.width
            onToggled: value => card.toggled(value)
        }
    }
}
