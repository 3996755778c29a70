import QtQuick
import Morvane.Ui

// The window's toast place: one floating message at the bottom, 16 from every edge.
Item {
    id: host
    anchors.fill: parent
    z: 1000
    readonly property MorvaneToastQueue queue: queue
    MorvaneToastQueue { id: queue }

    Component.onCompleted: MorvaneToast.registerHost(Window.window, queue)
    Window.onWindowChanged: MorvaneToast.registerHost(Window.window, queue)

    readonly property list<color> backgrounds: [Theme.notification.notificationBackground,
        Theme.notification.successBackground, Theme.notification.warningBackground,
        Theme.notification.errorBackground]
    readonly property list<color> foregrounds: [Theme.notification.notificationForeground,
        Theme.notification.successForeground, Theme.notification.warningForeground,
        Theme.notification.errorForeground]
    readonly property list<string> kindIcons: ["info", "check_circle", "warning", "error"]

    // The toast is drawn over everything the window shows, the dimmed overlay of an open
    // dialog, sheet or side sheet too: its layer sits on the window's content item, above
    // the surfaces laid there.
    Item {
        id: layer
        parent: host.Window.window ? host.Window.window.contentItem : host
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        z: 3000

        Rectangle {
            id: toast
            objectName: "toast"
            readonly property string message: queue.message
            readonly property int type: queue.type
            visible: queue.present
            x: 16
            width: parent.width - 32
            height: row.implicitHeight + 28
            y: parent.height - 16 - height + (queue.shown ? 0 : 12)
            opacity: queue.shown ? 1 : 0
            radius: 8
            color: host.backgrounds[queue.type]
            Behavior on opacity { NumberAnimation { duration: queue.closingMs } }
            Behavior on y { NumberAnimation { duration: queue.closingMs; easing.type: Easing.OutCubic } }

            Row {
                id: row
                x: 16
                y: 14
                width: parent.width - 32
                spacing: 8
                MorvaneIcon {
                    objectName: "toastIcon"
                    size: 20
                    icon: host.kindIcons[queue.type]
                    color: host.foregrounds[queue.type]
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "toastText"
                    width: row.width - 28
                    text: queue.message
                    wrapMode: Text.Wrap
                    color: host.foregrounds[queue.type]
                    font.weight: 500
                    height: Math.max(implicitHeight, 20)
                    verticalAlignment: Text.AlignVCenter
                }
            }
            // A swipe sideways with a finger dismisses it. A mouse press goes through to what
            // lies under it (a dialog's or a sheet's button): a drag handler takes every press
            // it sees.
            DragHandler {
                target: null
                yAxis.enabled: false
                acceptedDevices: PointerDevice.TouchScreen
                onActiveChanged: if (!active && Math.abs(translation.x) > 40) queue.dismiss()
            }
        }
    }
}
