import QtQuick
import Morvane.Ui

// The placeholder of a pane that has no content.
Rectangle {
    id: empty
    objectName: "workspaceEmptyPane"
    color: Theme.colors.surfaceContainerLowest
    readonly property string text: placeholder.text

    Column {
        anchors.centerIn: parent
        width: Math.max(parent.width - 48, 0)
        spacing: 16

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            radius: width / 2
            color: MorvaneUi.withAlpha(Theme.colors.surfaceContainerHigh, 140)
            border.width: 1.5
            border.color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 80)
            MorvaneIcon {
                anchors.centerIn: parent
                size: 28
                icon: "dashboard"
                color: MorvaneUi.withAlpha(Theme.colors.onSurfaceVariant, 160)
            }
        }
        Text {
            id: placeholder
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: MorvaneUi.translate("workspace.empty_placeholder", "Espacio de trabajo disponible")
            font.pixelSize: Theme.text.bodyMedium.size
            font.weight: 500
            color: MorvaneUi.withAlpha(Theme.colors.onSurfaceVariant, 180)
        }
    }
}
