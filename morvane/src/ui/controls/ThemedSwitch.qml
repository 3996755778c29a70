import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// A switch in the theme's colours: by default the primary track while on, an outlined one
// while off.
Switch {
    id: control
    implicitWidth: 52
    implicitHeight: 32
    padding: 0
    focusPolicy: Qt.StrongFocus
    indicator: Rectangle {
        implicitWidth: 52
        implicitHeight: 32
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        radius: 16
        color: control.checked ? Theme.switchTrackOn : Theme.switchTrackOff
        border.width: 2
        border.color: control.checked ? Theme.switchOutlineOn : Theme.switchOutlineOff
        opacity: control.enabled ? 1 : 0.4
        Rectangle {
            readonly property real size: control.checked ? 24 : 16
            width: size
            height: size
            radius: size / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? parent.width - size - 4 : 8
            color: control.checked ? Theme.switchThumbOn : Theme.switchThumbOff
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Item {}
    FocusRing { controlRadius: 16 }
}
