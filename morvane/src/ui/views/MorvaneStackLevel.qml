import QtQuick
import Morvane.Ui

// One level of a stack screen: it holds the level's screen (moved in, never recreated) in an
// overflow frame and plays the level's entrance. Only the top level is shown and takes input;
// the views inside find it as their "stackEntry" scope.
Item {
    id: level
    objectName: "stackLevel"
    readonly property string morvaneScope: "stackEntry"
    property bool isTop
    property int depth
    property real progress: 1
    property Item screen: null
    property alias behavior: overflow.behavior
    x: (1 - progress) * 0.08 * width
    opacity: progress
    visible: isTop
    enabled: isTop

    function host(item) {
        if (screen === item) return
        release()
        screen = item
        if (item) {
            item.parent = overflow.frame
            item.anchors.fill = overflow.frame
            item.visible = true
        }
    }
    function release() {
        if (screen && screen.parent === overflow.frame) {
            screen.visible = false
            screen.parent = null
        }
        screen = null
    }
    function run() { progress = 0; intro.restart() }

    MorvaneOverflowContainer {
        id: overflow
        anchors.fill: parent
    }
    NumberAnimation {
        id: intro
        target: level
        property: "progress"
        running: false
        paused: running && !level.isTop
        to: 1
        duration: 200
        easing.type: Easing.OutCubic
    }
}
