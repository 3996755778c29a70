import QtQuick
import Morvane.Ui
import Vintor.History

// Asks before clearing the whole call history and every voice message, then clears them:
// `ask(context)` from any screen, whose window it shows over and whose toasts it gives.
MorvaneDialog {
    id: dialog
    title: "Borrar todo el historial"
    icon: "delete"
    // The clearing under way: it must outlive its own answer.
    property var pending: null
    readonly property HistoryClearing clearing: HistoryClearing { sources: HistoryViews }

    function ask(context) {
        const question = clearing.question()
        if (question.length === 0) {
            MorvaneToast.show(context, "El historial ya está vacío", ToastType.Info)
            return
        }
        text = question
        open(context).then(ok => {
            if (ok !== true)
                return
            pending = clearing.clearAll()
            pending.then(() => {
                if (context.parent !== null)
                    MorvaneToast.show(context, "Historial borrado", ToastType.Info)
            })
        })
    }

    MorvaneDialogAction { objectName: "keepHistory"; text: "No"; value: false }
    MorvaneDialogAction { objectName: "confirmClearHistory"; text: "Sí, borrar"; value: true; kind: "danger" }
}
