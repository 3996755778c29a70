import QtQuick
import Morvane.Ui

// An icon named as in the icon font (ligature names). Until the font is part of the program,
// each name is drawn with a close Unicode symbol.
Text {
    id: icon
    property string name
    property real size: 20
    readonly property var symbols: ({
        "call": "\u260E", "call_end": "\u260E", "ring_volume": "\u260E",
        "phone_in_talk": "\u260E", "call_made": "\u2197", "phone_forwarded": "\u21AA",
        "mic": "\u{1F3A4}", "mic_off": "\u{1F507}", "volume_up": "\u{1F50A}",
        "volume_off": "\u{1F507}", "pause": "\u23F8", "play_arrow": "\u25B6",
        "dialpad": "\u2637", "backspace": "\u232B", "redo": "\u21BB", "person_add": "+",
        "star": "\u2605", "sim_card": "\u25A3", "search": "\u2315", "arrow_drop_down": "\u25BE",
        "chevron_right": "\u203A", "voicemail": "\u2709", "phone_paused": "\u23F8",
        "keyboard": "\u2328"
    })
    text: symbols[name] !== undefined ? symbols[name] : ""
    font.pixelSize: size
    color: Theme.colors.onSurfaceVariant
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}
