import QtQuick
import Morvane.Ui
import Vintor.AutoAnswer

// The account editor's entry to a line's answering machine: "Contestador automático: Sí" or
// "No", opening the line's answering-machine screen.
ActionButton {
    id: entry
    objectName: "autoAnswerEntry"
    property string lineId
    property string lineTitle
    // The line's answering-machine screen it opens, given by the composition with the views of
    // the modules built after this one.
    property Component autoAnswerScreen: Component { AutoAnswerScreen {} }
    kind: "outlined"
    leadingIcon: "voicemail"
    text: "Contestador automático: " + (form.enabledSetting ? "Sí" : "No")
    onClicked: MorvaneNav.openSubscreen(entry, entry.autoAnswerScreen, { lineId: entry.lineId, lineTitle: entry.lineTitle })

    AutoAnswerLineForm {
        id: form
        sources: AutoAnswerViews
        lineId: entry.lineId
    }
}
