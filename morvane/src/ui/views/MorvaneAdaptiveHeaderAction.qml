import QtQuick
import Morvane.Ui

// Sizes a header action to the header: at least `size` wide, exactly `size` high, centred.
Item {
    id: box
    property Item child: null
    property real size: 28.8
    property real iconSize: 16
    objectName: "headerAction"
    width: Math.max(size, child ? child.implicitWidth : 0)
    height: size
    onChildChanged: place()
    Component.onCompleted: place()
    function place() {
        if (!child)
            return
        child.parent = box
        child.anchors.centerIn = box
        child.visible = true
        // Header buttons take the header's size and icon size.
        if ("size" in child && "iconSize" in child) {
            child.size = size
            child.iconSize = iconSize
        }
    }
}
