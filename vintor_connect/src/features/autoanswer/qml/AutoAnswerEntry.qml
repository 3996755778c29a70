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
    kind: "outlined"
    leadingIcon: "voicemail"
    text: "Contestador automático: " + (form.enabledSetting ? "Sí" : "No")
    onClicked: MorvaneNav.openSubscreen(entry, screen, { lineId: entry.lineId, lineTitle: entry.lineTitle })

    AutoAnswerLineForm {
        id: form
        sources: AutoAnswerViews
        lineId: entry.lineId
    }
    Component {
        id: screen
        AutoAnswerScreen {}
    }
}
