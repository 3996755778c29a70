import QtQuick
import Morvane.Ui

// The outlined, flat card that groups a screen's contents.
Item {
    id: card
    property color color: Theme.colors.surfaceContainerLow
    property real padding: 16
    default property alias content: inner.data
    implicitWidth: inner.childrenRect.width + 2 * padding
    implicitHeight: inner.childrenRect.height + 2 * padding

    Rectangle {
        id: face
        objectName: "cardFace"
        anchors.fill: parent
        radius: 16
        color: card.color
        clip: true
        Item {
            id: inner
            anchors.fill: parent
            anchors.margins: card.padding
        }
    }
    // The border lies inside the shape and over the content.
    Rectangle {
        objectName: "cardBorder"
        anchors.fill: parent
        radius: 16
        color: MorvaneUi.withAlpha(Theme.colors.surface, 0)
        border.width: 1
        border.color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 80)
    }
}
