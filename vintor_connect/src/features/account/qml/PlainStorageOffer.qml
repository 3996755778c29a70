pragma ComponentBehavior: Bound
import QtQuick
import Morvane.Ui
import Vintor.Accounts

// The confirmation for keeping the passwords in a plain file. `show(context, reason, done)`
// asks, with the reason when there is one, and calls `done` with true when plain storage is on
// afterwards; a failure to switch is toasted over `context`. With `leaveUnread` (the editor,
// keeping a new password) passwords the keychain cannot give now stay in it.
MorvaneDialog {
    id: offer
    property string reason
    property bool leaveUnread: false
    title: "Guardar contraseñas sin cifrar"
    icon: "lock_open"
    content: Column {
        width: parent ? parent.width : 440
        spacing: 14
        Text {
            textFormat: Text.PlainText
            objectName: "plainReason"
            visible: offer.reason.length > 0
            width: parent.width
            text: offer.reason
            wrapMode: Text.Wrap
            color: Theme.colors.onSurface
            font.pixelSize: Theme.text.bodyLarge.size
        }
        PlainPasswordWarning { width: parent.width }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: "Se puede volver al llavero desde Ajustes → Contraseñas SIP."
            wrapMode: Text.Wrap
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: Theme.text.bodyMedium.size
        }
    }
    MorvaneDialogAction { objectName: "plainCancel"; text: "Cancelar"; value: false }
    MorvaneDialogAction {
        objectName: "plainConfirm"
        text: "Guardar sin cifrar"
        value: true
        kind: "danger"
    }

    function show(context, why, done) {
        reason = why || ""
        open(context).then(ok => {
            if (ok !== true || !context) {
                done(false)
                return
            }
            CallAccount.setPlainPasswordStorage(true, offer.leaveUnread).then(result => {
                if (!result.ok && context)
                    MorvaneToast.show(context, result.message, ToastType.Error)
                done(result.ok)
            })
        })
    }
}
