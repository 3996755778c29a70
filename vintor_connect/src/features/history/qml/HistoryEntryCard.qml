import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.History

// One call of the history: who, how it ended and when (with details on), its message, and
// the actions: mark read, play the message, add to the contacts, delete, call back.
MorvaneCard {
    id: card
    required property string id
    required property string callId
    required property string title
    required property string icon
    required property bool unseen
    required property bool hasMessage
    required property string messagePath
    required property string details
    required property string remoteUser
    required property string remoteUri
    required property string accountId
    // The history screen's model, which marks the call read.
    required property HistoryScreenModel historyModel
    // The player of the message and the call button, views of modules built after this one
    // (the screen hands on the composition's), and whether the screen can open the contact
    // editor; the card leaves out what it is not given.
    property Component playButton: null
    property Component callButton: null
    property bool canAddToContacts: true
    signal addToContacts(string number)
    signal removeRequested(string id)
    objectName: "historyCard"
    // Set while the list keeps the card aside for reuse; the list only culls it then, and a
    // card set aside must not count as shown.
    property bool pooled: false
    visible: !pooled
    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false
    padding: 0
    implicitHeight: 68 + (details.length > 0 ? 18 : 0)

    function markRead() { card.historyModel.markRead(card.callId) }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: card.unseen ? MorvaneUi.withAlpha(Theme.colors.error, 20) : "transparent"
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 8
        spacing: 12
        Rectangle {
            width: 40
            height: 40
            radius: 20
            color: card.unseen ? MorvaneUi.withAlpha(Theme.colors.error, 40)
                               : Theme.colors.surfaceContainerHigh
            MorvaneIcon {
                objectName: "historyIcon"
                anchors.centerIn: parent
                icon: card.icon
                size: 22
                color: card.unseen ? Theme.colors.error : Theme.colors.onSurfaceVariant
            }
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Row {
                width: parent.width
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    objectName: "historyTitle"
                    width: Math.min(implicitWidth, parent.width - (messageMark.visible ? 24 : 0))
                    text: card.title
                    elide: Text.ElideRight
                    color: card.unseen ? Theme.colors.error : Theme.colors.onSurface
                    font.pixelSize: Theme.text.titleMedium.size
                    font.weight: Font.DemiBold
                }
                MorvaneIcon {
                    id: messageMark
                    objectName: "historyHasMessage"
                    visible: card.hasMessage
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "voicemail"
                    size: 16
                    color: Theme.colors.tertiary
                    HoverHandler { id: markHover }
                    ToolTip.visible: markHover.hovered
                    ToolTip.text: "Tiene un mensaje guardado"
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "historyDetailsLine"
                visible: card.details.length > 0
                width: parent.width
                text: card.details
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: Theme.text.bodySmall.size
            }
        }
        CardAction {
            objectName: "historyMarkRead"
            visible: card.unseen
            buttonIcon: "mark_email_read"
            tooltip: "Marcar como leída"
            onClicked: card.markRead()
        }
        // The voice message: playing it marks the call seen. Made only for a card that has
        // one, and let go while the card waits in the list's pool (its playback stops, as when
        // the card goes away).
        Loader {
            active: card.hasMessage && !card.pooled
            visible: active
            sourceComponent: card.playButton
            onLoaded: {
                item.objectName = "historyPlayMessage"
                item.path = Qt.binding(() => card.messagePath)
                item.started.connect(card.markRead)
            }
        }
        CardAction {
            objectName: "historyAddContact"
            visible: card.canAddToContacts
            buttonIcon: "person_add"
            tooltip: "Agregar a la agenda"
            onClicked: card.addToContacts(card.remoteUser)
        }
        CardAction {
            objectName: "historyDelete"
            buttonIcon: "delete"
            tooltip: "Borrar del historial"
            onClicked: card.removeRequested(card.id)
        }
        Loader {
            sourceComponent: card.callButton
            onLoaded: {
                item.number = Qt.binding(() => card.remoteUri)
                item.preferredLineId = Qt.binding(() => card.accountId)
            }
        }
    }

    // A card's action: the looks of a round icon button from a few plain items, as a long list
    // makes many of them; the hover shade shows only while hovered.
    component CardAction: Item {
        id: action
        property string buttonIcon
        property string tooltip
        signal clicked()
        implicitWidth: 44
        implicitHeight: 44
        Accessible.role: Accessible.Button
        Accessible.name: tooltip
        Accessible.onPressAction: action.clicked()
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            visible: area.containsMouse
            color: Theme.colors.surfaceContainerHigh
        }
        MorvaneIcon {
            anchors.centerIn: parent
            icon: action.buttonIcon
            size: 22
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: action.clicked()
        }
        ToolTip.visible: area.containsMouse && tooltip.length > 0
        ToolTip.delay: 400
        ToolTip.text: tooltip
    }
}
