pragma Singleton
import QtQuick
import Morvane.Ui
import Vintor.Accounts
import Vintor.Centrals

// The confirmation for keeping the passwords in a plain file; `done` gets true when plain
// storage is on afterwards.
QtObject {
    id: offer
    readonly property string icon: "lock_open"

    function show(context, reason, done) {
        const content = contentComponent.createObject(context, { reason: reason || "" })
        const cancel = buttonComponent.createObject(context, { text: "Cancelar", answer: false,
                                                               objectName: "plainCancel" })
        const confirm = buttonComponent.createObject(context, { text: "Guardar sin cifrar",
                                                                answer: true,
                                                                objectName: "plainConfirm" })
        ScreenDialogs.show(context, "Guardar contraseñas sin cifrar", "lock_open", content,
                           [cancel, confirm]).then(ok => {
            content.destroy()
            cancel.destroy()
            confirm.destroy()
            if (ok !== true || !context) {
                done(false)
                return
            }
            CallAccount.setPlainPasswordStorage(true).then(result => {
                if (!result.ok && context)
                    MorvaneToast.show(context, result.message, ToastType.Error)
                done(result.ok)
            })
        })
    }

    property Component contentComponent: Component {
        Column {
            property string reason
            width: parent ? parent.width : 440
            spacing: 14
            Text {
                objectName: "plainReason"
                visible: parent.reason.length > 0
                width: parent.width
                text: parent.reason
                wrapMode: Text.Wrap
                color: Theme.colors.onSurface
                font.pixelSize: Theme.text.bodyLarge.size
            }
            PlainPasswordWarning { width: parent.width }
            Text {
                width: parent.width
                text: "Se puede volver al llavero desde Ajustes → Contraseñas SIP."
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: Theme.text.bodyMedium.size
            }
        }
    }
    property Component buttonComponent: Component {
        ActionButton {
            property bool answer
            kind: answer ? "danger" : "text"
            onClicked: MorvaneModal.close(this, answer)
        }
    }
}
