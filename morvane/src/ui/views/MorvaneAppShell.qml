import QtQuick
import Morvane.Ui

// The frame of the application's top-level screen: the header on top, the content below with
// the navigation drawer docked beside it or floating over it, an optional strip above the
// content and the footer at the bottom when there is room for it. It keeps whether the user
// opened or closed the drawer, publishes the workspace controller and its own state to the
// views inside it, and takes the window-wide shortcuts of its keyboard scope.
Item {
    id: shell
    objectName: "appShell"
    // The workspace scope of every view inside.
    readonly property string morvaneScope: "workspace"
    property MorvaneWorkspaceController workspaceController: null
    readonly property MorvaneWorkspaceController controller: workspaceController

    property MorvanerHeaderBar header: null
    property Item body: null
    property Item drawer: null
    property real drawerWidth: 260
    property Item footer: null
    property Item topBar: null
    // Run by the keyboard scope's settings shortcut.
    signal openSettings()

    readonly property alias layout: layout
    // The focus node around the page: what is focused inside the shell is focused inside it.
    readonly property Item keyboardScope: keys
    readonly property bool drawerOpen: layout.drawerOpen
    readonly property bool drawerDocked: layout.dockable && layout.drawerOpen
    readonly property bool footerShown: layout.footerShown
    // The height the shown footer takes at the bottom; none while it is hidden.
    readonly property real footerHeight: footerSlot.visible ? footerSlot.height : 0

    MorvaneShellLayout {
        id: layout
        window: shell.Window.window
        headerShowsMenu: shell.header ? shell.header.showsMenuButton : false
        hasFooter: shell.footer !== null
    }

    // The shown header: the given one with the drawer's state and, unless it has its own, the
    // shell's menu action.
    Binding { target: shell.header; property: "isNavOpen"; value: layout.drawerOpen; when: shell.header !== null }
    Binding { target: shell.header; property: "hideMenuButtonOnLargeDesktop"; value: true; when: shell.header !== null }

    Component.onCompleted: _place()
    onHeaderChanged: _place()
    onBodyChanged: _place()
    onDrawerChanged: _place()
    onFooterChanged: _place()
    onTopBarChanged: _place()
    onDrawerDockedChanged: _place()
    onDrawerOpenChanged: _place()

    function _put(item, slot) {
        if (!item)
            return
        if (item.parent !== slot)
            item.parent = slot
        item.visible = true
    }
    // Sizes the shell's own items among a slot's children.
    function _adopt(slot, fit) {
        for (let i = 0; i < slot.children.length; ++i) {
            const c = slot.children[i]
            if (c === header || c === topBar || c === body || c === drawer || c === footer)
                fit(c)
        }
    }
    function _place() {
        if (header && !header.shellMenuAction)
            header.shellMenuAction = () => layout.toggleNavDrawer()
        _put(header, headerSlot)
        _put(topBar, topBarSlot)
        _put(body, bodySlot)
        _put(footer, footerSlot)
        if (drawer) {
            _put(drawer, drawerDocked ? dockedSlot : floatingSlot)
            drawer.visible = layout.drawerOpen
        }
    }

    MorvaneAppShellScope {
        id: appShellScope
        objectName: "appShellScope"
        shellLayout: layout
        anchors.fill: parent

        MorvaneKeyboardScope {
            id: keys
            anchors.fill: parent
            onOpenSettings: shell.openSettings()

            Rectangle {
                id: page
                objectName: "shellPage"
                anchors.fill: parent
                color: Theme.pageBackground

                Item {
                    id: headerSlot
                    objectName: "shellHeaderSlot"
                    width: parent.width
                    height: shell.header ? shell.header.implicitHeight : 0
                    z: 2
                    onChildrenChanged: shell._adopt(headerSlot, (c) => { c.width = Qt.binding(() => headerSlot.width) })
                }
                Item {
                    id: frame
                    objectName: "shellFrame"
                    anchors.top: headerSlot.bottom
                    anchors.bottom: footerSlot.visible ? footerSlot.top : parent.bottom
                    width: parent.width

                    Item {
                        id: topBarSlot
                        objectName: "shellTopBarSlot"
                        width: parent.width
                        height: shell.topBar ? shell.topBar.implicitHeight : 0
                        visible: shell.topBar !== null
                        onChildrenChanged: shell._adopt(topBarSlot, (c) => { c.width = Qt.binding(() => topBarSlot.width) })
                    }
                    Item {
                        id: contentArea
                        objectName: "shellContent"
                        anchors.top: topBarSlot.visible ? topBarSlot.bottom : parent.top
                        anchors.bottom: parent.bottom
                        width: parent.width
                        clip: true

                        Item {
                            id: dockedSlot
                            objectName: "shellDockedDrawer"
                            width: shell.drawerDocked ? shell.drawerWidth : 0
                            height: parent.height
                            visible: shell.drawerDocked
                            onChildrenChanged: shell._adopt(dockedSlot, (c) => { c.anchors.fill = dockedSlot })
                        }
                        Item {
                            id: bodySlot
                            objectName: "shellBodySlot"
                            anchors.left: dockedSlot.right
                            anchors.right: parent.right
                            height: parent.height
                            onChildrenChanged: shell._adopt(bodySlot, (c) => { c.anchors.fill = bodySlot })
                        }
                        Rectangle {
                            id: scrim
                            objectName: "shellScrim"
                            anchors.fill: parent
                            visible: !layout.dockable && layout.drawerOpen && !layout.fullWidth
                            color: Qt.rgba(0, 0, 0, 110 / 255)
                            z: 3
                            MouseArea {
                                anchors.fill: parent
                                onClicked: layout.closeNavDrawer()
                            }
                        }
                        Item {
                            id: floatingSlot
                            objectName: "shellFloatingDrawer"
                            visible: !layout.dockable && layout.drawerOpen
                            width: layout.fullWidth ? parent.width : shell.drawerWidth
                            height: parent.height
                            z: 4
                            onChildrenChanged: shell._adopt(floatingSlot, (c) => { c.anchors.fill = floatingSlot })
                            // Raised over the content: a soft shadow along its right edge.
                            Rectangle {
                                visible: !layout.fullWidth
                                x: parent.width
                                width: 16
                                height: parent.height
                                gradient: Gradient {
                                    orientation: Gradient.Horizontal
                                    GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.22) }
                                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0) }
                                }
                            }
                        }
                    }
                }
                Item {
                    id: footerSlot
                    objectName: "shellFooterSlot"
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: visible && shell.footer ? shell.footer.implicitHeight : 0
                    visible: layout.footerShown
                    z: 2
                    onChildrenChanged: shell._adopt(footerSlot, (c) => { c.width = Qt.binding(() => footerSlot.width) })
                }
            }
        }
    }
}
