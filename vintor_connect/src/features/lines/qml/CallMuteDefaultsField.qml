import QtQuick
import Morvane.Ui
import Vintor.Lines

// A line's four mute defaults, saved as they are switched.
Column {
    id: field
    objectName: "callMuteDefaultsField"
    property string lineId
    spacing: 10
    width: parent ? parent.width : 400

    readonly property LineMuteDefaults values: LineMuteDefaults {
        defaults: CallMuteDefaults
        lineId: field.lineId
    }

    // One of the four defaults, read from and saved to the line's values by its key.
    component MuteRow: SwitchRow {
        id: muteRow
        required property LineMuteDefaults values
        property string note
        property string key
        switchName: "muteSwitch_" + key
        subtitleName: "muteNote_" + key
        checked: muteRow.values[key] === true
        subtitle: (checked ? "Sí" : "No") + " · " + note
        onToggled: value => muteRow.values.set(key, value)
        verticalPadding: 8
    }

    Heading { text: "AL LLAMAR" }
    MorvaneCard {
        width: parent.width
        padding: 8
        Column {
            id: outgoing
            x: 8
            width: parent.width - 16
            MuteRow {
                values: field.values
                icon: "mic_off"
                title: "Micrófono silenciado"
                note: "por si atienden en un mal momento"
                key: "micOutgoing"
            }
            Divider {}
            MuteRow {
                values: field.values
                icon: "volume_off"
                title: "Parlante silenciado"
                note: "sin el tono de llamada mientras suena"
                key: "speakerOutgoing"
            }
        }
    }
    Heading { text: "AL ATENDER" }
    MorvaneCard {
        width: parent.width
        padding: 8
        Column {
            id: incoming
            x: 8
            width: parent.width - 16
            MuteRow {
                values: field.values
                icon: "mic_off"
                title: "Micrófono silenciado"
                note: "no te escuchan hasta activarlo"
                key: "micIncoming"
            }
            Divider {}
            MuteRow {
                values: field.values
                icon: "volume_off"
                title: "Parlante silenciado"
                note: "no escuchás hasta activarlo"
                key: "speakerIncoming"
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: "En cada llamada se activan con sus botones."
        wrapMode: Text.Wrap
        color: Theme.softText
        font.pixelSize: Theme.text.bodySmall.size
    }
}
