pragma ComponentBehavior: Bound
import QtQuick
import Morvane.Ui

// The frame of a sub-screen. Inside a stack it shows only its content and writes its title
// and subtitle into the top level; outside any stack it builds a stack screen of its own.
Item {
    id: side
    property string title
    property string subtitle
    property int overflowBehavior: MorvaneOverflowBehavior.None
    default property alias content: holder.data
    // What a stack reads of a screen that describes itself.
    readonly property string stackTitle: title
    readonly property string stackSubtitle: subtitle

    readonly property MorvaneStackScreen stackScope:
        MorvaneUi.nearestScope(parent, "stack") as MorvaneStackScreen
    readonly property MorvaneStackLevel entryScope:
        MorvaneUi.nearestScope(parent, "stackEntry") as MorvaneStackLevel
    readonly property MorvaneSideScreenScope sideScope:
        MorvaneUi.nearestScope(parent, "sideScreen") as MorvaneSideScreenScope
    readonly property bool inStack: stackScope !== null
    readonly property MorvaneStackController stackController: stackScope ? stackScope.inUse : null

    // Set when the header was last written, so unchanged texts are not written again.
    property int writes: 0

    Item {
        id: holder
        anchors.fill: parent
    }

    function _refresh() {
        if (!inStack || !entryScope || !entryScope.isTop)
            return
        const c = stackController
        if (c.isEmpty || entryScope.depth !== c.depth)
            return
        if (c.top.title === title && c.top.subtitle === subtitle)
            return
        const seen = c.top.key
        Qt.callLater.call(Qt, function () {
            if (c.depth > 0 && c.top.key === seen) {
                c.updateTopLevel(side.title, side.subtitle)
                side.writes++
            }
        })
    }
    // Qt.callLater is a function held in a property, called through call().
    onParentChanged: Qt.callLater.call(Qt, side._refresh)
    onTitleChanged: _refresh()
    onSubtitleChanged: _refresh()
    Connections {
        target: side.entryScope
        function onIsTopChanged() { side._refresh() }
    }

    // Outside any stack: a stack screen of its own around the content, made while the screen
    // is shown outside one.
    Repeater {
        model: !side.inStack && side.parent !== null ? 1 : 0
        MorvaneStackScreen {
            anchors.fill: parent
            title: side.title
            subtitle: side.subtitle
            pinned: false
            leadingIcon: side.sideScope ? "close" : "arrow_back"
            togglePinCallback: side.sideScope ? side.sideScope.pinCallback : null
            showPin: side.sideScope !== null && Window.width > 0 && Window.height > 0
                     && MorvaneUi.pinningAllowed(Window.window)
            closeCallback: side.sideScope ? side.sideScope.closeCallback : null
            child: holder
        }
    }
}
