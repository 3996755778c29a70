import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Call

// Every live call, grouped by what the operator can do with it.
Item {
    id: root
    objectName: "callsPanel"
    property CallsPanelModel panel: CallsPanelModel { sources: CallsPanelViews }
    function report(message) { MorvaneToast.show(root, message, ToastType.Error) }

    Text {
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
        delegate: Loader {
            id: row
            required property string kind
            required property string text
            required property string callId
            required property var call
            required property string title
            required property string detail
            required property string autoAnswer
            required property bool speakerMuted
            required property bool answered
            width: ListView.view.width
            sourceComponent: kind === "header" ? header : kind === "gap" ? gap
                           : kind === "incoming" ? incoming : kind === "active" ? active : tile
            Component {
                id: header
                Text {
                    objectName: "groupHeader"
                    text: row.text
                    color: Theme.colors.primary
                    font.pixelSize: Theme.text.labelMedium.size
                    font.weight: 700
                    font.letterSpacing: 1.2
                    topPadding: 4
                }
            }
            Component { id: gap; Item { height: 4 } }
            Component {
                id: incoming
                IncomingCard {
                    callId: row.callId
                    call: row.call
                    title: row.title
                    detail: row.detail
                    speakerMuted: row.speakerMuted
                    panel: root.panel
                    onFailed: message => root.report(message)
                }
            }
            Component {
                id: active
                ActiveCallCard {
                    callId: row.callId
                    call: row.call
                    title: row.title
                    detail: row.detail
                    autoAnswer: row.autoAnswer
                    speakerMuted: row.speakerMuted
                    answered: row.answered
                    panel: root.panel
                    onFailed: message => root.report(message)
                }
            }
            Component {
                id: tile
                CallTile {
                    callId: row.callId
                    call: row.call
                    title: row.title
                    detail: row.detail
                    panel: root.panel
                    held: row.kind === "held"
                    onFailed: message => root.report(message)
                }
            }
        }
    }
}
