pragma ComponentBehavior: Bound
import QtQuick
import Morvane.Ui
import Vintor.Dialer

// The "Llamar con" dialog: the registered lines to call on, with the suggested one among
// them. `pick(suggestedLineId)` completes with the id of the line tapped, or nothing when it
// is cancelled.
MorvaneDialog {
    id: dialog
    property string suggestedLineId
    title: "Llamar con"
    icon: "call_made"
    content: LinePicker { suggestedLineId: dialog.suggestedLineId }
    MorvaneDialogAction { objectName: "linePickerCancel"; text: "Cancelar" }

    function pick(suggested) {
        suggestedLineId = suggested
        return open()
    }
}
