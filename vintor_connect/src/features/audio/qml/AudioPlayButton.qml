import QtQuick
import Morvane.Ui
import Vintor.Audio

// Plays one local audio file (a greeting, a voice message) on the default output and stops it
// again: "Escuchar" with a play icon, "Detener" with a stop icon while it plays. `withLabel`
// draws an outlined button with that text, otherwise an icon button with it as tooltip;
// `started()` is emitted when playback starts. Starting another player stops this one, which
// then reads "Escuchar" again; the button stops its playback when it goes away. A playback the
// engine refuses (a missing file) shows the engine's message as an error toast. Other features'
// views get it from the composition as a `Component` and give the loaded button its `path`.
Item {
    id: button
    property string path
    property bool withLabel: false
    signal started()
    readonly property bool playing: player.playing
    implicitWidth: withLabel ? labelled.implicitWidth : icon.width
    implicitHeight: withLabel ? labelled.implicitHeight : icon.height

    LocalPlayer { id: player; sources: AudioViews }

    function toggle() {
        if (player.playing) {
            player.stop()
            return
        }
        button.started()
        player.play(button.path, "").then(result => {
            if (!result.ok && result.toast.length > 0 && button.parent)
                MorvaneToast.show(button, result.toast, ToastType.Error)
        })
    }

    ActionButton {
        id: labelled
        objectName: "audioPlayButton"
        visible: button.withLabel
        kind: "outlined"
        text: player.playing ? "Detener" : "Escuchar"
        leadingIcon: player.playing ? "stop" : "play_arrow"
        onClicked: button.toggle()
    }
    RoundIconButton {
        id: icon
        objectName: "audioPlayIcon"
        visible: !button.withLabel
        buttonIcon: player.playing ? "stop" : "play_arrow"
        tooltip: player.playing ? "Detener" : "Escuchar"
        on: player.playing
        onClicked: button.toggle()
    }
}
