pragma ComponentBehavior: Bound
import QtQuick
import Morvane.Ui
import Vintor.Call

// Every live call, grouped by what the operator can do with it.
Item {
    id: root
    objectName: "callsPanel"
    property CallsPanelModel panel: CallsPanelModel { sources: CallsPanelViews }
    function report(message) { MorvaneToast.show(root, message, ToastType.Error) }

    Text {
        textFormat: Text.PlainText
        objectName: "noCalls"
        visible: root.panel.empty
        anchors.centerIn: parent
        text: "No hay llamadas"
        color: Theme.softText
        font.pixelSize: Theme.text.bodyLarge.size
    }
    ListView {
        id: list
        objectName: "callsList"
        anchors.fill: parent
        anchors.margins: 12
        visible: !root.panel.empty
        clip: true
        spacing: 8
        model: root.panel.rows
        boundsBehavior: Flickable.StopAtBounds
        // A row's view by its kind, made once: a row never changes kind (its key holds it).
        // Repeaters of at most one item: a Loader could not make a component of this file.
        delegate: Column {
            id: row
            required property string kind
            required property string text
            required property string callId
            required property string lineId
            required property bool muted
            required property string title
            required property string detail
            required property string time
            required property string autoAnswer
            required property bool speakerMuted
            required property bool answered
            width: ListView.view.width
            // The space that ends a group.
            topPadding: kind === "gap" ? 4 : 0
            Repeater {
                model: row.kind === "header" ? 1 : 0
                Text {
                    textFormat: Text.PlainText
                    objectName: "groupHeader"
                    width: row.width
                    text: row.text
                    color: Theme.colors.primary
                    font.pixelSize: Theme.text.labelMedium.size
                    font.weight: 700
                    font.letterSpacing: 1.2
                    topPadding: 4
                }
            }
            Repeater {
                model: row.kind === "incoming" ? 1 : 0
                IncomingCard {
                    width: row.width
                    callId: row.callId
                    muted: row.muted
                    title: row.title
                    detail: row.detail
                    speakerMuted: row.speakerMuted
                    panel: root.panel
                    onFailed: message => root.report(message)
                }
            }
            Repeater {
                model: row.kind === "active" ? 1 : 0
                ActiveCallCard {
                    width: row.width
                    callId: row.callId
                    lineId: row.lineId
                    muted: row.muted
                    title: row.title
                    detail: row.detail
                    autoAnswer: row.autoAnswer
                    speakerMuted: row.speakerMuted
                    answered: row.answered
                    panel: root.panel
                    onFailed: message => root.report(message)
                }
            }
            Repeater {
                model: row.kind === "silent" || row.kind === "held" ? 1 : 0
                CallTile {
                    width: row.width
                    callId: row.callId
                    title: row.title
                    detail: row.detail
                    time: row.time
                    panel: root.panel
                    held: row.kind === "held"
                    onFailed: message => root.report(message)
                }
            }
        }
    }
}
