pragma ComponentBehavior: Bound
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
        const scope = MorvaneUi.nearestScope(drawer, "appShell") as MorvaneAppShellScope
        if (scope && !scope.isLargeDesktop && !MorvaneUi.dockedLayout(drawer.Window.window))
            scope.closeNavDrawer()
    }

    // What a tile shows: the section's icon, its label and its count's badge at the end.
    component TileFace: Item {
        id: face
        property string icon
        property string label
        property color ink
        property bool selected
        property int badgeCount
        MorvaneIcon {
            id: tileIcon
            anchors.verticalCenter: parent.verticalCenter
            size: 22
            icon: face.icon
            color: face.ink
        }
        Text {
            textFormat: Text.PlainText
            objectName: "drawerTileLabel"
            anchors.left: tileIcon.right
            anchors.leftMargin: 14
            anchors.right: badge.visible ? badge.left : parent.right
            anchors.rightMargin: badge.visible ? 8 : 0
            anchors.verticalCenter: parent.verticalCenter
            text: face.label
            elide: Text.ElideRight
            maximumLineCount: 1
            color: face.ink
            font.pixelSize: Theme.text.labelLarge.size
            font.letterSpacing: 0.1
            font.weight: face.selected ? 600 : 500
        }
        MorvaneBadge {
            id: badge
            objectName: "drawerTileBadge"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: shown
            count: face.badgeCount
            size: MorvaneBadgeSize.Small
        }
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
            // The items are section items.
            readonly property MorvaneSectionItem item: drawer.items[index] as MorvaneSectionItem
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
            contentItem: TileFace {
                icon: tile.selected ? tile.item.selectedIcon : tile.item.icon
                label: tile.item.label
                ink: tile.ink
                selected: tile.selected
                badgeCount: tile.item.badgeCount
            }
            // Beside its own tile, level with it: the style's place, above the tile, lies over
            // the tile before it, as if it named that one.
            ToolTip {
                id: tileTip
                objectName: "drawerTileTip"
                visible: tile.hovered
                delay: 600
                text: tile.item.label
                x: tile.width + 8
                y: (tile.height - height) / 2
                contentItem: Text {
                    text: tileTip.text
                    textFormat: Text.PlainText
                    font: tileTip.font
                    wrapMode: Text.Wrap
                    color: tileTip.palette.toolTipText
                }
            }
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
