pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.Accounts
import Vintor.Diagnostics

// "Estado de la app": whether what the softphone depends on works, with a way to fix each
// thing, and the session log's export and copy.
MorvaneSideScreen {
    id: screen
    objectName: "healthScreen"
    title: "Estado de la app"
    readonly property alias model: health

    HealthScreenModel { id: health; sources: DiagnosticsViews }
    Component {
        id: logScreen
        DiagnosticLogScreen {}
    }
    // The lines' list "Cuentas" opens; the composition gives the one whose editor carries its
    // audio and answering-machine parts.
    property Component accountsScreen: Component { AccountsSettingsScreen {} }
    // The audio profiles screen "Ver audio" opens, a view of a module built after this one,
    // given by the composition; without it the action is not offered.
    property Component audioProfilesScreen: null
    Component {
        id: notificationsScreen
        MorvaneNotificationSettingsScreen {}
    }

    function canRun(action) {
        switch (action) {
        case "accounts":
        case "notificationSettings":
        case "useKeychain":
        case "gatherInKeychain":
        case "gatherInPlainFile":
            return true
        case "audio":
            return screen.audioProfilesScreen !== null
        case "osNotificationSettings":
            return Diagnostics.canOpenOsNotificationSettings
        default:
            return false
        }
    }
    function run(action) {
        switch (action) {
        case "accounts":
            MorvaneNav.openSubscreen(screen, screen.accountsScreen, {})
            break
        case "notificationSettings":
            MorvaneNav.openSubscreen(screen, notificationsScreen, {})
            break
        case "audio":
            MorvaneNav.openSubscreen(screen, screen.audioProfilesScreen, {})
            break
        case "osNotificationSettings":
            Diagnostics.openOsNotificationSettings()
            break
        case "useKeychain":
            Diagnostics.useKeychain().then(result => {
                if (screen.parent === null)
                    return
                if (result.ok)
                    MorvaneToast.show(screen, "Contraseñas pasadas al llavero", ToastType.Success)
                else
                    MorvaneToast.show(screen, result.message, ToastType.Error)
            })
            break
        case "gatherInKeychain":
        case "gatherInPlainFile":
            Diagnostics.gatherPasswords().then(result => {
                if (screen.parent === null)
                    return
                if (result.ok)
                    MorvaneToast.show(screen, action === "gatherInKeychain"
                                              ? "Contraseñas pasadas al llavero"
                                              : "Contraseñas pasadas al archivo", ToastType.Success)
                else
                    MorvaneToast.show(screen, result.message, ToastType.Error)
            })
            break
        }
    }
    function copyReport() {
        Diagnostics.copyReport().then(result => {
            if (result.ok && screen.parent !== null)
                MorvaneToast.show(screen, "Log copiado", ToastType.Success)
        })
    }
    function exportReport() {
        Diagnostics.exportReport().then(result => {
            if (screen.parent === null)
                return
            if (!result.ok)
                MorvaneToast.show(screen, result.message, ToastType.Error)
            else if (result.value === "saved")
                MorvaneToast.show(screen, "Log exportado", ToastType.Success)
        })
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }
    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(parent.width - 48, 720)
            x: (parent.width - width) / 2
            y: 24
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    objectName: "healthSummary"
                    Layout.fillWidth: true
                    text: health.summary
                    wrapMode: Text.Wrap
                    color: Theme.colors.onSurface
                    font.pixelSize: Theme.text.titleLarge.size
                    font.weight: Font.DemiBold
                }
                ActionButton {
                    objectName: "recheck"
                    text: "Volver a revisar"
                    leadingIcon: "refresh"
                    kind: "tonal"
                    onClicked: health.recheck()
                }
            }
            BusyIndicator {
                objectName: "healthBusy"
                visible: !health.available
                running: visible
                Layout.alignment: Qt.AlignHCenter
            }
            Repeater {
                model: health.available ? health.checks : null
                delegate: HealthCheckCard {
                    id: check
                    Layout.fillWidth: true
                    actionShown: check.action.length > 0 && screen.canRun(check.action)
                    onActionClicked: action => screen.run(action)
                }
            }
            Text {
                textFormat: Text.PlainText
                Layout.topMargin: 16
                text: "LOG DE LA SESIÓN"
                color: Theme.colors.primary
                font.pixelSize: Theme.text.labelLarge.size
                font.weight: Font.Bold
                font.letterSpacing: 0.8
            }
            MorvaneCard {
                Layout.fillWidth: true
                implicitHeight: logCard.implicitHeight + 2 * padding
                Column {
                    id: logCard
                    width: parent.width
                    spacing: 12
                    Text {
                        textFormat: Text.PlainText
                        objectName: "sessionLogText"
                        width: parent.width
                        text: Diagnostics.entryCount + " eventos desde que se abrió la app. Se "
                              + "borra al cerrarla. Al exportar van este estado, las líneas, el "
                              + "log y los mensajes SIP, sin contraseñas."
                        wrapMode: Text.Wrap
                        color: Theme.colors.onSurface
                        font.pixelSize: Theme.text.bodyMedium.size
                    }
                    Flow {
                        width: parent.width
                        spacing: 10
                        ActionButton {
                            objectName: "exportReport"
                            text: "Exportar"
                            leadingIcon: "download"
                            onClicked: screen.exportReport()
                        }
                        ActionButton {
                            objectName: "copyReport"
                            text: "Copiar"
                            leadingIcon: "content_copy"
                            kind: "tonal"
                            onClicked: screen.copyReport()
                        }
                        ActionButton {
                            objectName: "openLog"
                            text: "Ver log"
                            leadingIcon: "article"
                            kind: "outlined"
                            onClicked: MorvaneNav.openSubscreen(screen, logScreen, {})
                        }
                    }
                }
            }
        }
    }
}
