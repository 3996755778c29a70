import QtQuick
import QtQuick.Layouts
import Morvane.Ui

// One health check: its title and verdict badge, what was found, how to fix it and the way
// there.
MorvaneCard {
    id: card
    objectName: "healthCheck"
    required property string title
    required property string level
    required property string badge
    required property string badgeIcon
    required property string detail
    required property string fix
    required property string action
    required property string actionLabel
    // Whether the program can take the user where the action leads.
    property bool actionShown: action.length > 0
    signal actionClicked(string action)

    readonly property color badgeColor: level === "ok" ? Theme.softText : Theme.colors.error
    implicitHeight: content.implicitHeight + 2 * padding

    Column {
        id: content
        width: parent.width
        spacing: 8
        RowLayout {
            width: parent.width
            spacing: 10
            Text {
                textFormat: Text.PlainText
                objectName: "healthCheckTitle"
                Layout.fillWidth: true
                text: card.title
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.pixelSize: Theme.text.titleMedium.size
                font.weight: Font.DemiBold
            }
            Row {
                spacing: 4
                MorvaneIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: card.badgeIcon
                    size: 18
                    color: card.badgeColor
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "healthCheckBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.badge
                    color: card.badgeColor
                    font.pixelSize: Theme.text.labelLarge.size
                    font.weight: Font.DemiBold
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "healthCheckDetail"
            width: parent.width
            text: card.detail
            wrapMode: Text.Wrap
            color: Theme.colors.onSurface
            font.pixelSize: Theme.text.bodyMedium.size
        }
        Text {
            textFormat: Text.PlainText
            objectName: "healthCheckFix"
            visible: card.fix.length > 0
            width: parent.width
            text: card.fix
            wrapMode: Text.Wrap
            color: Theme.softText
            font.pixelSize: Theme.text.bodyMedium.size
        }
        ActionButton {
            objectName: "healthCheckAction"
            visible: card.actionShown
            text: card.actionLabel
            leadingIcon: "arrow_forward"
            kind: "outlined"
            onClicked: card.actionClicked(card.action)
        }
    }
}
