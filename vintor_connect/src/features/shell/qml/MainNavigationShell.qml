pragma ComponentBehavior: Bound
import QtQuick
import Morvane.Ui
import Vintor.Shell

// The application's single top-level screen: the framework's shell with the five sections,
// the header's live counters, the workspace and the calls column, bar and overlay. Its
// behaviour lives in the `Shell` singleton; this file lays it out.
MorvaneAppShell {
    id: shell
    objectName: "mainNavigationShell"

    // The root screen of each section, one line each, given by the application's root view. A
    // section whose screen has not come yet shows the framework's empty pane.
    property Component linesRoot: emptyRoot
    property Component dialerRoot: emptyRoot
    property Component contactsRoot: emptyRoot
    property Component historyRoot: emptyRoot
    property Component settingsRoot: emptyRoot
    // The calls views: the 360 px column of wide windows, the bar and the overlay of narrow
    // ones. Their slots stay empty until they are given.
    property Component callsPanel: null
    property Component callsBar: null
    property Component callsOverlay: null
    // The keyboard shortcuts' face (`handleShellKey`, `answerWithEnter`, `sectionRequested`)
    // and whether a call rings, given by the application's root view. Without the face the
    // shell takes no keys. Untyped: its type is of a module the shell does not import.
    property var shortcuts: null
    property bool ringing: false

    readonly property bool wide: width >= 1000

    Component { id: emptyRoot; MorvaneWorkspaceEmptyPane {} }

    Component {
        id: linesView
        SectionStackPanel {
            root: shell.linesRoot
            title: "Líneas"
            icon: "list"
            screenKey: "lines"
        }
    }
    Component {
        id: dialerView
        MorvaneWorkspacePane {
            property string screenKey: "dialer"
            title: "Teclado"
            leadingIcon: "dialpad"
            overflowBehavior: MorvaneOverflowBehavior.ScaleToFit
            designWidth: 360
            designHeight: 680
            Loader {
                anchors.fill: parent
                sourceComponent: shell.dialerRoot !== emptyRoot ? shell.dialerRoot : null
            }
            // The empty pane, made here while the dialer has none: a Loader could not make a
            // component of this file.
            Repeater {
                model: shell.dialerRoot === emptyRoot ? 1 : 0
                MorvaneWorkspaceEmptyPane { anchors.fill: parent }
            }
        }
    }
    Component {
        id: contactsView
        SectionStackPanel {
            root: shell.contactsRoot
            title: "Agenda"
            icon: "contacts"
            screenKey: "contacts"
        }
    }
    Component {
        id: historyView
        SectionStackPanel {
            root: shell.historyRoot
            title: "Llamadas"
            icon: "history"
            screenKey: "history"
        }
    }
    Component {
        id: settingsView
        SectionStackPanel {
            root: shell.settingsRoot
            title: "Ajustes"
            icon: "settings"
            screenKey: "settings"
        }
    }

    workspaceController: Shell.workspace

    header: MorvanerHeaderBar {
        title: "Vintor Doduror"
        // Without a window (the window going at the exit, after the application's state)
        // there is nothing to decide, and the singleton may be gone already. Asked again as
        // the window changes size: its device class changes with it.
        showMenuButton: {
            const window = Window.window
            return window !== null && window.width > 0 && window.height > 0
                   && Shell.showMenuButton(window)
        }
        notificationItems: [
            HeaderItem { index: 0; type: MorvaneNotificationType.DynamicOnMessage; badgeType: MorvaneBadgeType.Error },
            HeaderItem { index: 1; type: MorvaneNotificationType.DynamicOnMessage; badgeType: MorvaneBadgeType.Info },
            HeaderItem { index: 2; type: MorvaneNotificationType.DynamicOnMessage; badgeType: MorvaneBadgeType.Info },
            HeaderItem { index: 3; type: MorvaneNotificationType.StaticAlways; badgeType: MorvaneBadgeType.Standard },
            HeaderItem { index: 4; type: MorvaneNotificationType.StaticAlways; badgeType: MorvaneBadgeType.Error }
        ]
    }

    drawer: MorvaneNavigationDrawer {
        items: sectionItems.items
        insetLeft: 12
        insetRight: 12
        insetTop: 8
        insetBottom: 8
        selectedIndex: Shell.currentIndex
        onSelect: index => Shell.selectSection(index)
    }

    footer: MorvaneFooterBar {
        items: sectionItems.items
        selectedIndex: Shell.currentIndex
        minItemWidth: 96
        moreLabel: "Más"
        onSelect: index => Shell.selectSection(index)
    }

    // The slot's height follows the bar alone: a Loader keeps the size of an item it let go.
    topBar: Item {
        implicitHeight: callsBarLoader.item ? callsBarLoader.implicitHeight : 0
        Loader {
            id: callsBarLoader
            objectName: "callsBarSlot"
            width: parent.width
            active: Shell.callsBarShown && shell.callsBar !== null
            sourceComponent: shell.callsBar
        }
    }

    body: Item {
        objectName: "shellBody"
        MorvaneWorkspaceContainer {
            id: container
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: Shell.callsColumnShown ? parent.width - 361 : parent.width
            controller: Shell.workspace
            child: Shell.currentView
            fixedPosition: MorvaneWorkspace.Right
        }
        Rectangle {
            visible: Shell.callsColumnShown
            x: container.width
            width: 1
            height: parent.height
            color: Theme.colors.outlineVariant
        }
        Loader {
            objectName: "callsColumnSlot"
            visible: Shell.callsColumnShown
            active: Shell.callsColumnShown && shell.callsPanel !== null
            x: container.width + 1
            width: 360
            height: parent.height
            sourceComponent: shell.callsPanel
        }
        Loader {
            objectName: "callsOverlaySlot"
            anchors.fill: container
            visible: Shell.callsOverlayShown
            active: Shell.callsOverlayShown && shell.callsOverlay !== null
            sourceComponent: shell.callsOverlay
        }
    }

    onOpenSettings: Shell.selectSection(4)

    // The keyboard shortcuts, outermost: a key that nothing inside took ends here. A text field
    // with the focus keeps its Enter, Space and Escape.
    Keys.onPressed: event => {
        event.accepted = shell.shortcuts !== null
                         && shell.shortcuts.handleShellKey(event.key, event.modifiers,
                                                           shell.Window.activeFocusItem)
    }
    Connections {
        target: shell.shortcuts
        function onSectionRequested(index) { Shell.selectSection(index) }
    }
    // A button or switch that has the focus (a click leaves it there) would take Space for
    // itself: while a call rings Space answers it first, as long as the focus is in the shell
    // (not in a menu, dialog or sheet). A text field keeps its Space.
    Shortcut {
        sequence: "Space"
        context: Qt.WindowShortcut
        enabled: shell.shortcuts !== null && shell.shortcuts.answerWithEnter && shell.ringing
                 && shell.holdsFocus(shell.Window.activeFocusItem)
        onActivated: shell.shortcuts.handleShellKey(Qt.Key_Space, Qt.NoModifier)
    }
    function holdsFocus(item) {
        for (let i = item; i; i = i.parent)
            if (i === shell)
                return true
        return false
    }

    // The section items of the drawer and the footer, from the controller's list.
    QtObject {
        id: sectionItems
        property list<QtObject> items: [
            SectionItem { index: 0 }, SectionItem { index: 1 }, SectionItem { index: 2 },
            SectionItem { index: 3 }, SectionItem { index: 4 }
        ]
    }
    component SectionItem: MorvaneSectionItem {
        required property int index
        readonly property var data: Shell.sectionItems[index]
        sectionId: data.id
        label: data.label
        icon: data.icon
        selectedIcon: data.selectedIcon
        badgeCount: data.badgeCount
    }
    component HeaderItem: MorvaneNotificationItem {
        required property int index
        readonly property var data: Shell.headerItems[index]
        icon: data.icon
        count: data.count
        tooltip: data.tooltip
        iconColor: data.iconColor
        badgeColor: data.badgeColor
        onTapped: Shell.tapHeaderItem(data.id)
    }

    Binding { target: Shell; property: "wide"; value: shell.wide }
    Connections {
        target: Shell
        function onToastRequested(message, type) { MorvaneToast.show(shell, message, type) }
    }

    Component.onCompleted: {
        Shell.sectionComponents = [linesView, dialerView, contactsView, historyView, settingsView]
        Shell.start()
        Shell.keepFocusIn(shell.keyboardScope)
    }
}
