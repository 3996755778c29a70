import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// What the system does with the program's notifications, when it hides or blocks them or
// does not say: a card with what to do, and the way to the system's settings. It takes no
// space while they are shown.
Column {
    id: notice
    objectName: "osNotificationNotice"
    readonly property string status: reader.status
    readonly property bool shown: status === "blocked" || status === "silenced"
                                  || status === "noService" || status === "unknown"
    readonly property bool warning: status !== "unknown"
    visible: shown
    height: shown ? implicitHeight : 0
    spacing: 0

    MorvaneOsNotificationStatusReader { id: reader }

    function t(key, fallback) { return settings.text(key, fallback) }
    readonly property var texts: ({
        blocked: [t("notifications.os_blocked_title", "El sistema tiene bloqueadas las notificaciones"),
                  t("notifications.os_blocked_body", "Aunque estén activas acá, no se van a ver hasta que las permitas en la configuración de notificaciones del sistema.")],
        silenced: [t("notifications.os_silenced_title", "El sistema las recibe pero no las muestra"),
                   t("notifications.os_silenced_body", "Están permitidas con el estilo de aviso \"Ninguno\": quedan en el centro de notificaciones sin aparecer en pantalla. Elegí \"Banners\" o \"Alertas\".")],
        noService: [t("notifications.os_no_service_title", "No hay servicio de notificaciones"),
                    t("notifications.os_no_service_body", "Este escritorio no tiene un servicio que muestre notificaciones: los avisos no se van a ver.")],
        unknown: [t("notifications.os_unknown_title", "Si no ves los avisos"),
                  t("notifications.os_unknown_body", "El sistema no informa si las silenciaste. Revisá \"No molestar\" y las notificaciones de esta app en la configuración del escritorio, y probalas con el botón de abajo.")]
    })

    MorvaneCard {
        width: notice.width
        color: notice.warning ? (Theme.colors.errorContainer || Theme.colors.error)
                              : Theme.colors.surfaceContainerLow
        Column {
            width: parent.width
            spacing: 6
            Row {
                spacing: 10
                MorvaneIcon {
                    icon: notice.warning ? "notifications_off" : "info"
                    size: 22
                    color: notice.warning ? Theme.colors.onErrorContainer : Theme.colors.primary
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "noticeTitle"
                    text: notice.shown ? notice.texts[notice.status][0] : ""
                    color: notice.warning ? Theme.colors.onErrorContainer : Theme.colors.onSurface
                    font.pixelSize: Theme.text.titleMedium.size
                    font.weight: Font.Bold
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "noticeBody"
                width: parent.width
                text: notice.shown ? notice.texts[notice.status][1] : ""
                wrapMode: Text.Wrap
                color: notice.warning ? Theme.colors.onErrorContainer : Theme.colors.onSurfaceVariant
                font.pixelSize: Theme.text.bodySmall.size
            }
            Item {
                width: parent.width
                height: openButton.visible ? openButton.height : 0
                ActionButton {
                    id: openButton
                    objectName: "openOsSettings"
                    visible: notice.status !== "noService"
                    anchors.right: parent.right
                    kind: "text"
                    leadingIcon: "open_in_new"
                    text: notice.t("notifications.os_open_settings", "Abrir configuración del sistema")
                    onClicked: {
                        MorvaneUi.haptic()
                        settings.openOsSettings().then(opened => {
                            if (notice && !opened)
                                MorvaneToast.show(notice, notice.t("notifications.os_settings_unavailable",
                                    "Abrí la configuración de notificaciones del sistema a mano."), ToastType.Info)
                        })
                    }
                }
            }
        }
    }
    Item { width: 1; height: 24 }
    MorvaneNotificationSettingsModel { id: settings }
}
