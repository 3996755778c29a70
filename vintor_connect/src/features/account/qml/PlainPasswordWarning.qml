import QtQuick
import Morvane.Ui

// Shown wherever the passwords are kept without encryption.
Rectangle {
    id: box
    objectName: "plainPasswordWarning"
    implicitWidth: 420
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Theme.colors.errorContainer
    border.width: 1
    border.color: Theme.colors.error
    Row {
        id: row
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10
        MorvaneIcon {
            icon: "warning"
            size: 22
            color: Theme.colors.error
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width - 32
            text: "Las contraseñas SIP se guardan SIN CIFRAR en un archivo de esta computadora: cualquiera con acceso a tu usuario puede leerlas."
            wrapMode: Text.Wrap
            color: Theme.colors.onErrorContainer
            font.pixelSize: Theme.text.bodyMedium.size
            font.weight: Font.DemiBold
        }
    }
}
