pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// The system notifications' settings: the system's notice, the global switch, one switch per
// channel and a test notification.
MorvaneSideScreen {
    id: screen
    objectName: "notificationSettingsScreen"
    function t(key, fallback) { return settings.text(key, fallback) }
    title: t("notifications.title", "Notificaciones del Sistema")
    subtitle: t("notifications.subtitle", "Avisos, alertas y categorías")
    overflowBehavior: MorvaneOverflowBehavior.None

    MorvaneNotificationSettingsModel { id: settings }

    component SectionLabel: Text {
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: Theme.text.labelSmall.size
        font.weight: Font.Bold
        topPadding: 4
        bottomPadding: 4
    }

    Rectangle { anchors.fill: parent; color: Theme.pageBackground }
    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: column
            x: 16
            y: 16
            width: Math.min(parent.width - 32, 720)
            spacing: 8
            MorvaneOsNotificationNotice { width: column.width }
            SectionLabel { text: screen.t("notifications.section_general", "NOTIFICACIONES DEL SISTEMA") }
            MorvaneCard {
                width: column.width
                Item {
                    width: parent.width
                    height: Math.max(48, masterTexts.implicitHeight)
                    MorvaneIcon { id: bell; icon: "notifications_active"; size: 24; anchors.verticalCenter: parent.verticalCenter }
                    Column {
                        id: masterTexts
                        anchors.left: bell.right
                        anchors.leftMargin: 14
                        anchors.right: master.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            textFormat: Text.PlainText
                            text: screen.t("notifications.master_title", "Permitir Notificaciones")
                            color: Theme.colors.onSurface
                            font.pixelSize: Theme.text.titleMedium.size
                            font.weight: Font.Bold
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: screen.t("notifications.master_desc", "Recibe avisos y alertas del sistema en este dispositivo.")
                            wrapMode: Text.Wrap
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: Theme.text.bodySmall.size
                        }
                    }
                    ThemedSwitch {
                        id: master
                        objectName: "masterSwitch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        checked: settings.globalEnabled
                        onToggled: {
                            MorvaneUi.haptic()
                            const value = checked
                            checked = Qt.binding(() => settings.globalEnabled)
                            settings.setGlobalEnabled(value)
                        }
                    }
                }
            }
            SectionLabel {
                visible: settings.channels.length > 0
                text: screen.t("notifications.section_channels", "CATEGORÍAS Y CANALES")
            }
            MorvaneCard {
                visible: settings.channels.length > 0
                width: column.width
                opacity: settings.globalEnabled ? 1 : 0.5
                Behavior on opacity { NumberAnimation { duration: 200 } }
                Column {
                    width: parent.width
                    Repeater {
                        model: settings.channels
                        delegate: Item {
                            id: channelRow
                            required property var modelData
                            required property int index
                            objectName: "channel_" + modelData.id
                            width: parent.width
                            height: Math.max(52, channelTexts.implicitHeight + 12)
                            Rectangle { visible: channelRow.index > 0; width: parent.width; height: 1; color: Theme.colors.outlineVariant }
                            MorvaneIcon { id: channelIcon; icon: "notifications"; size: 22; anchors.verticalCenter: parent.verticalCenter }
                            Column {
                                id: channelTexts
                                anchors.left: channelIcon.right
                                anchors.leftMargin: 14
                                anchors.right: channelSwitch.left
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    textFormat: Text.PlainText
                                    text: channelRow.modelData.title
                                    color: Theme.colors.onSurface
                                    font.pixelSize: Theme.text.bodyLarge.size
                                    font.weight: Font.Medium
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    visible: channelRow.modelData.description.length > 0
                                    width: parent.width
                                    text: channelRow.modelData.description
                                    wrapMode: Text.Wrap
                                    color: Theme.colors.onSurfaceVariant
                                    font.pixelSize: Theme.text.bodySmall.size
                                }
                            }
                            ThemedSwitch {
                                id: channelSwitch
                                objectName: "channelSwitch_" + channelRow.modelData.id
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                enabled: settings.globalEnabled
                                checked: channelRow.modelData.enabled
                                onToggled: {
                                    MorvaneUi.haptic()
                                    const value = checked
                                    checked = Qt.binding(() => channelRow.modelData.enabled)
                                    settings.setChannelEnabled(channelRow.modelData.id, value)
                                }
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 8 }
            ActionButton {
                objectName: "testNotification"
                anchors.horizontalCenter: parent.horizontalCenter
                kind: "outlined"
                leadingIcon: "send"
                text: screen.t("notifications.test_btn", "Probar Notificación del Sistema")
                onClicked: {
                    MorvaneUi.haptic()
                    settings.sendTest().then(result => {
                        if (!screen)
                            return
                        MorvaneToast.show(screen, result.message, result.type)
                    })
                }
            }
        }
    }
}
