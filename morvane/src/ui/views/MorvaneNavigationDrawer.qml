import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// The vertical list of the application's sections, docked beside the content or floating over
// it; the current section's tile is highlighted.
Rectangle {
    id: drawer
    objectName: "navigationDrawer"
    property list<QtObject> items
    property int selectedIndex: 0
    // Space around the list.
    property real insetLeft: 0
    property real insetRight: 0
    property real insetTop: 0
    property real insetBottom: 0
    signal select(int index)

    readonly property bool fullWidthMode: MorvaneUi.fullWidthDrawer(Window.window)
                                          && Window.width > 0 && Window.height > 0

    implicitWidth: 260
    color: Theme.colors.surfaceContainerLow

    function pick(index) {
        MorvaneUi.haptic()
        select(index)
        const scope = MorvaneUi.nearestScope(drawer, "appShell")
        if (scope && !scope.isLargeDesktop && !MorvaneUi.dockedLayout(drawer.Window.window))
            scope.closeNavDrawer()
    }

    ListView {
        id: list
        objectName: "drawerList"
        anchors.fill: parent
        anchors.leftMargin: drawer.insetLeft
        anchors.rightMargin: drawer.insetRight + (drawer.fullWidthMode ? 0 : 1)
        anchors.topMargin: drawer.insetTop
        anchors.bottomMargin: drawer.insetBottom
        spacing: 4
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: drawer.items.length
        delegate: AbstractButton {
            id: tile
            objectName: "drawerTile"
            required property int index
            readonly property QtObject item: drawer.items[index]
            readonly property bool selected: index === drawer.selectedIndex
            readonly property color ink: selected ? Theme.colors.onSecondaryContainer
                                                  : Theme.colors.onSurfaceVariant
            width: ListView.view.width
            height: 48
            focusPolicy: Qt.NoFocus
            leftPadding: 16
            rightPadding: 16
            Accessible.role: Accessible.Button
            Accessible.name: item.label
            Accessible.checkable: true
            Accessible.checked: selected
            background: Rectangle {
                radius: Math.min(28, height / 2)
                color: tile.selected ? MorvaneUi.withAlpha(Theme.colors.secondaryContainer, 160)
                                     : MorvaneUi.withAlpha(Theme.colors.onSurface,
                                                           tile.down ? 26 : tile.hovered ? 12 : 0)
            }
            contentItem: Item {
                MorvaneIcon {
                    id: tileIcon
                    anchors.verticalCenter: parent.verticalCenter
                    size: 22
                    icon: tile.selected ? tile.item.selectedIcon : tile.item.icon
                    color: tile.ink
                }
                Text {
                    objectName: "drawerTileLabel"
                    anchors.left: tileIcon.right
                    anchors.leftMargin: 14
                    anchors.right: badge.visible ? badge.left : parent.right
                    anchors.rightMargin: badge.visible ? 8 : 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: tile.item.label
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: tile.ink
                    font.pixelSize: Theme.text.labelLarge.size
                    font.letterSpacing: 0.1
                    font.weight: tile.selected ? 600 : 500
                }
                MorvaneBadge {
                    id: badge
                    objectName: "drawerTileBadge"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: shown
                    count: tile.item.badgeCount
                    size: MorvaneBadgeSize.Small
                }
            }
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: item.label
            onClicked: drawer.pick(index)
        }
    }

    Rectangle {
        objectName: "drawerBorder"
        visible: !drawer.fullWidthMode
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 60)
    }
}
