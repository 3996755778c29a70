import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Accounts

// Where the SIP passwords are kept: the system keychain (on) or a plain file (off).
Column {
    id: tile
    objectName: "passwordStorageTile"
    readonly property bool keychain: !CallAccount.plainPasswordStorage
    spacing: 12

    Item {
        width: parent.width
        height: Math.max(64, storageTexts.implicitHeight + 8)
        MorvaneIcon {
            id: lock
            anchors.verticalCenter: parent.verticalCenter
            icon: tile.keychain ? "lock" : "lock_open"
            size: 24
            color: tile.keychain ? Theme.colors.primary : Theme.colors.error
        }
        Column {
            id: storageTexts
            anchors.left: lock.right
            anchors.leftMargin: 14
            anchors.right: toggle.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: "Contraseñas SIP en el llavero del sistema"
                wrapMode: Text.Wrap
                color: Theme.colors.onSurface
                font.pixelSize: Theme.text.titleMedium.size
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                objectName: "passwordStorageSubtitle"
                width: parent.width
                text: tile.keychain ? CallAccount.keychainStorageText
                                    : "No: se guardan sin cifrar en un archivo"
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: Theme.text.bodyMedium.size
            }
        }
        ThemedSwitch {
            id: toggle
            objectName: "passwordStorageSwitch"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: tile.keychain
            onToggled: {
                // The switch follows the mode once it has changed.
                checked = Qt.binding(() => tile.keychain)
                if (!tile.keychain) {
                    CallAccount.setPlainPasswordStorage(false).then(result => {
                        if (!tile)
                            return
                        if (result.ok)
                            MorvaneToast.show(tile, "Contraseñas pasadas al llavero", ToastType.Success)
                        else
                            MorvaneToast.show(tile, "No se pudo usar el llavero: " + result.message,
                                              ToastType.Error)
                    })
                } else {
                    plainOffer.show(tile, "", ok => {})
                }
            }
        }
    }
    PlainPasswordWarning {
        visible: !tile.keychain
        width: parent.width
    }
    PlainStorageOffer { id: plainOffer }
}
