import QtQuick
import QtQuick.Controls.Basic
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

    component Heading: Text {
        topPadding: 6
        color: Theme.colors.primary
        font.pixelSize: Theme.text.labelLarge.size
        font.weight: Font.Bold
        font.letterSpacing: 0.8
    }
    component SwitchRow: Item {
        id: row
        property string icon
        property string title
        property string note
        property string key
        readonly property bool on: field.values[key] === true
        width: parent.width
        height: 64
        MorvaneIcon {
            id: glyph
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            icon: row.icon
            size: 22
        }
        Column {
            anchors.left: glyph.right
            anchors.leftMargin: 16
            anchors.right: toggle.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: row.title
                color: Theme.colors.onSurface
                font.pixelSize: Theme.text.titleSmall.size
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "muteNote_" + row.key
                width: parent.width
                text: (row.on ? "Sí" : "No") + " · " + row.note
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: Theme.text.bodySmall.size
            }
        }
        ThemedSwitch {
            id: toggle
            objectName: "muteSwitch_" + row.key
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            checked: row.on
            onToggled: {
                field.values.set(row.key, checked)
                checked = Qt.binding(() => row.on)
            }
        }
    }
    component Divider: Rectangle {
        width: parent.width - 32
        x: 16
        height: 1
        color: Theme.colors.outlineVariant
    }

    Heading { text: "AL LLAMAR" }
    MorvaneCard {
        width: parent.width
        padding: 0
        implicitHeight: outgoing.implicitHeight
        Column {
            id: outgoing
            width: parent.width
            SwitchRow {
                icon: "mic_off"
                title: "Micrófono silenciado"
                note: "por si atienden en un mal momento"
                key: "micOutgoing"
            }
            Divider {}
            SwitchRow {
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
        padding: 0
        implicitHeight: incoming.implicitHeight
        Column {
            id: incoming
            width: parent.width
            SwitchRow {
                icon: "mic_off"
                title: "Micrófono silenciado"
                note: "no te escuchan hasta activarlo"
                key: "micIncoming"
            }
            Divider {}
            SwitchRow {
                icon: "volume_off"
                title: "Parlante silenciado"
                note: "no escuchás hasta activarlo"
                key: "speakerIncoming"
            }
        }
    }
    Text {
        width: parent.width
        text: "En cada llamada se activan con sus botones."
        wrapMode: Text.Wrap
        color: Theme.softText
        font.pixelSize: Theme.text.bodySmall.size
    }
}
