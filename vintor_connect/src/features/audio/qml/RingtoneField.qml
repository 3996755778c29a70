import QtQuick
import Morvane.Ui
import Vintor.Audio

// A ringtone dropdown with a preview button and the import of a WAV file. Its first item is
// `inheritLabel` (value none), then the engine's built-in ringtones, the imported files, the
// own `value` when it is none of those, and "Agregar un archivo WAV…", which asks for a file
// and copies it into the ringtones folder. `chosen(value)` tells the owner the choice, ""
// meaning inherit; the imported file counts as chosen. The preview plays `value`, else
// `fallback`, else the default ringtone, on the default output ("Escuchar" / "Parar").
Item {
    id: field
    property string label: "Timbre"
    property string value
    property string inheritLabel
    property string fallback
    signal chosen(string value)
    readonly property bool previewing: player.playing
    implicitHeight: dropdown.implicitHeight
    implicitWidth: 360

    RingtoneChoices {
        id: choices
        sources: AudioViews
        value: field.value
        inheritLabel: field.inheritLabel
    }
    LocalPlayer { id: player; sources: AudioViews }

    function choose(index) {
        const value = choices.valueAt(index)
        if (choices.isImport(index)) {
            choices.importWav().then(result => {
                if (result.ok) {
                    field.chosen(result.value)
                } else if (result.toast.length > 0 && field.parent) {
                    MorvaneToast.show(field, result.toast, ToastType.Error)
                }
            })
            return
        }
        field.chosen(value)
    }
    function preview() {
        if (player.playing) {
            player.stop()
            return
        }
        const ringtone = field.value || field.fallback || choices.defaultRingtone
        player.ringtoneFile(ringtone).then(found => {
            if (!field.parent)
                return
            if (!found.ok) {
                MorvaneToast.show(field, found.toast, ToastType.Error)
                return
            }
            player.play(found.value, "").then(result => {
                if (!result.ok && result.toast.length > 0 && field.parent)
                    MorvaneToast.show(field, result.toast, ToastType.Error)
            })
        })
    }

    DropdownField {
        id: dropdown
        objectName: "ringtoneDropdown"
        anchors.left: parent.left
        anchors.right: previewButton.left
        anchors.rightMargin: 8
        label: field.label
        items: choices.items
        currentIndex: choices.currentIndex
        onActivated: index => field.choose(index)
    }
    RoundIconButton {
        id: previewButton
        objectName: "ringtonePreview"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        buttonIcon: player.playing ? "stop" : "play_arrow"
        tooltip: player.playing ? "Parar" : "Escuchar"
        on: player.playing
        onClicked: field.preview()
    }
}
