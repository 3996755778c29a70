pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// The visible form of a navigation stack: a compact header over the top level, with the
// levels below kept alive (form contents, scroll positions) but hidden.
FocusScope {
    id: stack
    objectName: "stackScreen"
    readonly property string morvaneScope: "stack"
    readonly property bool stackView: true

    property Item child: null
    property string title
    property string subtitle
    property MorvaneStackController controller: null
    property bool pinned: false
    property var togglePinCallback: null
    // Forces the pin or close control on or off; undefined leaves the rule to decide.
    property var showPin: undefined
    property var showClose: undefined
    property var closeCallback: null
    property color background: Theme.colors.surface
    // The back or close icon in place of the one the depth chooses.
    property string leadingIcon

    // Asked for when nothing else closes this stack (no handler, no split workspace).
    signal closeRequested()

    readonly property MorvaneStackController inUse: controller ? controller : ownController
    MorvaneStackController { id: ownController }

    readonly property MorvaneWorkspacePaneFrame paneScope:
        MorvaneUi.nearestScope(parent, "pane") as MorvaneWorkspacePaneFrame
    // A workspace container or the app shell around it.
    readonly property Item workspaceScope: MorvaneUi.nearestScope(parent, "workspace")
    readonly property MorvaneSideScreenScope sideScope:
        MorvaneUi.nearestScope(parent, "sideScreen") as MorvaneSideScreenScope
    readonly property MorvaneWorkspaceController workspace:
        (workspaceScope as MorvaneWorkspaceContainer)?.controller
        ?? (workspaceScope as MorvaneAppShell)?.controller ?? null
    readonly property var effectiveTogglePin: togglePinCallback ? togglePinCallback
                                                : (sideScope ? sideScope.pinCallback : null)

    readonly property int depth: inUse.depth
    readonly property bool canGoBack: depth >= 2
    readonly property string shownTitle: depth > 0 && inUse.top.title.length > 0 ? inUse.top.title : title
    readonly property string shownSubtitle: depth > 0 && inUse.top.subtitle.length > 0
                                            ? inUse.top.subtitle : subtitle
    property var actions: []
    readonly property var shownActions: depth > 0 && inUse.top.actions.length > 0 ? inUse.top.actions
                                                                                 : actions
    readonly property bool shownPinned: paneScope ? paneScope.fixed
                                      : sideScope ? false
                                      : pinned ? true : inUse.pinned
    // Asked again as the window changes size (the binding reads it): its device class
    // changes with it.
    readonly property morvaneHeaderMetrics metrics: MorvaneUi.stackHeader(Window.width > 0 && Window.height > 0
                                                         ? Window.window : null,
                                                         shownSubtitle.length > 0)
    readonly property string leadingTip: canGoBack ? "Volver (Alt+\u2190)" : "Cerrar (Esc)"
    readonly property bool leadingIsClose: leadingIcon.length > 0 ? leadingIcon === "close" : !canGoBack

    // Both answer whether they closed or popped anything (a close callback that answers false
    // had nothing to close), so that a key they leave alone travels on.
    function popHandler() {
        if (depth < 2)
            return closeHandler()
        inUse.pop()
        return true
    }
    function closeHandler() {
        MorvaneUi.haptic()
        // The callbacks are functions held in properties, called through call().
        if (closeCallback)
            return closeCallback.call(null) !== false
        if (paneScope && workspace) { workspace.closePane(paneScope.paneType); return true }
        if (!workspace || !workspace.isSplit) {
            // The navigator's current route (a side sheet) closes; else the owner decides.
            if (MorvaneNav.maybePopOf(stack))
                return true
            closeRequested()
            return false
        }
        workspace.closeScreen(stack)
        return true
    }
    function togglePinned() {
        const next = !shownPinned
        if (effectiveTogglePin)
            effectiveTogglePin.call(null, next)
        inUse.togglePin(next)
    }

    Component.onCompleted: {
        if (controller && child && controller.isEmpty)
            controller.pushScreen(child, {"title": title, "subtitle": subtitle})
        else if (!controller && child)
            ownController.pushScreen(child, {"title": title, "subtitle": subtitle, "actions": actions})
        _sync()
        if (paneScope && paneScope.fixed !== inUse.pinned)
            MorvaneUi.setPinnedSilently(inUse, paneScope.fixed)
        forceActiveFocus()
    }
    Connections {
        target: stack.inUse
        function onChanged() { stack._sync() }
    }

    // Level views by entry key; the controller says which to make, which comes to the top and
    // which to remove.
    property var _levels: ({})
    property string _topKey
    function _sync() {
        const changes = inUse.viewChanges(Object.keys(_levels), _topKey)
        for (const change of changes.levels) {
            let level = _levels[change.key]
            if (change.add) {
                level = levelComponent.createObject(body, {"isTop": change.isTop, "depth": change.depth,
                                                           "progress": change.enter ? 0 : 1})
                _levels[change.key] = level
            }
            if (change.enter)
                level.run()
            level.isTop = change.isTop
            level.depth = change.depth
            level.z = change.depth - 1
            level.behavior = change.overflowBehavior
            level.host(change.screen)
        }
        for (const key of changes.removed) {
            _levels[key].release()
            _levels[key].destroy()
            delete _levels[key]
        }
        _topKey = changes.top
    }

    Component {
        id: levelComponent
        MorvaneStackLevel {
            width: body.width
            height: body.height
        }
    }

    // A stack with nothing to pop or close leaves the key to the handlers around it.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape
                || (event.key === Qt.Key_Left && (event.modifiers & Qt.AltModifier)))
            event.accepted = popHandler()
        else
            event.accepted = false
    }

    Rectangle {
        anchors.fill: parent
        color: stack.background
    }

    Rectangle {
        id: header
        objectName: "stackHeader"
        width: parent.width
        height: stack.metrics.height
        color: Theme.hasPaneHeaderBackground ? Theme.paneHeaderBackground : stack.background
        z: 1
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 60)
        }
        Item {
            id: leadingArea
            width: stack.metrics.controlSize + 4
            height: parent.height
            MorvaneHeaderButton {
                id: leading
                objectName: "stackLeading"
                anchors.verticalCenter: parent.verticalCenter
                size: stack.metrics.controlSize
                iconSize: stack.metrics.iconSize
                buttonIcon: stack.leadingIcon.length > 0 ? stack.leadingIcon
                                                     : stack.canGoBack ? "arrow_back" : "close"
                tip: stack.leadingTip
                onClicked: stack.popHandler()
            }
        }
        Column {
            anchors.left: leadingArea.right
            anchors.right: controls.left
            anchors.verticalCenter: parent.verticalCenter
            Text {
                textFormat: Text.PlainText
                objectName: "stackTitle"
                width: parent.width
                text: stack.shownTitle
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: stack.metrics.titleSize
                font.weight: 700
                lineHeight: 1.15
                color: Theme.colors.onSurface
            }
            Text {
                textFormat: Text.PlainText
                objectName: "stackSubtitle"
                width: parent.width
                visible: stack.shownSubtitle.length > 0 && stack.metrics.height >= 36
                text: stack.shownSubtitle
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: stack.metrics.subtitleSize
                lineHeight: 1.1
                color: Theme.colors.onSurfaceVariant
            }
        }
        Row {
            id: controls
            anchors.right: parent.right
            anchors.rightMargin: 4
            height: parent.height
            Repeater {
                model: stack.shownActions
                MorvaneAdaptiveHeaderAction {
                    required property Item modelData
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    child: modelData
                    size: stack.metrics.controlSize
                    iconSize: stack.metrics.iconSize
                }
            }
            MorvaneHeaderButton {
                objectName: "stackPin"
                anchors.verticalCenter: parent.verticalCenter
                visible: stack.Window.width > 0 && stack.Window.height > 0
                         && MorvaneUi.pinningAllowed(stack.Window.window)
                         && (stack.showPin !== undefined ? stack.showPin
                             : (stack.effectiveTogglePin !== null || stack.shownPinned))
                size: stack.metrics.controlSize
                iconSize: stack.metrics.iconSize
                buttonIcon: stack.shownPinned ? "keep" : "keep_off"
                iconColor: stack.shownPinned ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                tip: stack.shownPinned ? "Desfijar de espacio de trabajo" : "Fijar en espacio de trabajo"
                onClicked: stack.togglePinned()
            }
            MorvaneHeaderButton {
                objectName: "stackClose"
                anchors.verticalCenter: parent.verticalCenter
                visible: !stack.leadingIsClose
                         && (stack.showClose !== undefined ? stack.showClose
                             : (stack.canGoBack || stack.paneScope !== null
                                || (stack.workspace !== null && stack.workspace.isSplit)))
                size: stack.metrics.controlSize
                iconSize: stack.metrics.iconSize
                buttonIcon: "close"
                tip: "Cerrar panel (Esc)"
                onClicked: stack.closeHandler()
            }
        }
    }

    Item {
        id: body
        objectName: "stackBody"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true

        // A rightward swipe ending faster than 300 px/s pops.
        DragHandler {
            id: swipe
            target: null
            yAxis.enabled: false
            property var samples: []
            onTranslationChanged: {
                samples.push({"t": Date.now(), "x": translation.x})
                if (samples.length > 6) samples.shift()
            }
            onActiveChanged: {
                if (active) { samples = [{"t": Date.now(), "x": 0}]; return }
                if (samples.length < 2) return
                const a = samples[0], b = samples[samples.length - 1]
                const seconds = Math.max(b.t - a.t, 1) / 1000
                if ((b.x - a.x) / seconds > 300)
                    stack.popHandler()
            }
        }
    }
}
