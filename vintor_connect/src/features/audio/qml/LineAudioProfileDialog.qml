pragma ComponentBehavior: Bound
import QtQuick
import Morvane.Ui
import Vintor.Audio

// A line's audio profile: the inherit option, then every profile. `choose(lineId, title,
// centralId)` shows it and stores the option picked; "Cancelar" or Escape changes nothing.
MorvaneDialog {
    id: dialog
    property string lineId
    property string lineTitle
    property string centralId
    // Made for one choice: goes away once it is made.
    property bool destroyWhenDone: false
    title: "Perfil de audio"
    icon: "headset_mic"
    content: Column {
        id: picker
        width: 400
        spacing: 4
        AudioProfileListModel {
            id: profiles
            sources: AudioViews
            centralId: dialog.centralId
        }
        // Read again once the model has its sources (it may get them after this binding).
        readonly property string own: profiles.sources ? profiles.ownOfLine(dialog.lineId) : ""
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: dialog.lineTitle
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: Theme.text.bodySmall.size
        }
        ProfileOption {
            objectName: "inheritOption"
            width: picker.width
            value: ""
            heading: profiles.inheritTitle
            detail: profiles.inheritSubtitle
            checked: picker.own === ""
            onClicked: MorvaneModal.close(picker, value)
        }
        Repeater {
            model: profiles.rows
            delegate: ProfileOption {
                required property string profileId
                required property string title
                required property string summary
                objectName: "profileOption"
                width: picker.width
                value: profileId
                heading: title
                detail: summary
                checked: picker.own === profileId
                onClicked: MorvaneModal.close(picker, value)
            }
        }
    }
    MorvaneDialogAction { objectName: "profileDialogCancel"; text: "Cancelar" }

    function choose(line, lineTitleText, central) {
        lineId = line
        lineTitle = lineTitleText
        centralId = central
        open().then(value => {
            if (typeof value === "string")
                assigner.assignLine(line, value)
            if (dialog.destroyWhenDone)
                dialog.destroy()
        })
    }
    property AudioProfileListModel assigner: AudioProfileListModel { sources: AudioViews }
}
