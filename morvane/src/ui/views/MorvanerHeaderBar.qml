pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// The bar at the top of the shell: menu button, brand, logo and title at the start, the quick
// actions and status items at the end, the leading ones folding behind a toggle when more are
// given than the configuration allows, and a thin divider under it all.
Rectangle {
    id: bar
    objectName: "headerBar"
    property string title
    property bool showMenuButton: true
    property bool isNavOpen: false
    // Unset: the configuration decides.
    property var hideMenuButtonOnLargeDesktop: undefined
    property list<QtObject> notificationItems
    property list<QtObject> quickActions
    // The header's own menu action; without one the shell gives its drawer toggle.
    property var menuAction: null
    property var shellMenuAction: null
    // Kept as long as the bar lives.
    property bool showAllActions: false

    readonly property bool showsMenuButton: layout.showsMenuButton
    readonly property color foreground: Theme.headerForeground
    // Which status items are entries (shown always, or while they count something), as their
    // indices: it changes only when an entry comes or goes, so that a count going up or down
    // reaches its badge alone and no button of the bar is made again.
    readonly property string shownItems: {
        const shown = []
        for (let j = 0; j < notificationItems.length; ++j) {
            const item = notificationItems[j]
            if (item.type === MorvaneNotificationType.StaticAlways || item.count >= 1)
                shown.push(j)
        }
        return shown.join(",")
    }
    // The quick actions, then the status items that are entries; read from the lists and the
    // indices only, never from a count.
    readonly property var entries: {
        const list = []
        for (let i = 0; i < quickActions.length; ++i)
            list.push({"quick": true, "item": quickActions[i]})
        const items = notificationItems
        for (const j of shownItems.length > 0 ? shownItems.split(",") : [])
            list.push({"quick": false, "item": items[Number(j)]})
        return list
    }

    implicitHeight: layout.preferredHeight
    height: implicitHeight
    color: Theme.barBackground

    MorvaneHeaderLayout {
        id: layout
        window: bar.Window.window
        showMenuButton: bar.showMenuButton
        isNavOpen: bar.isNavOpen
        hideMenuButtonOnLargeDesktop: bar.hideMenuButtonOnLargeDesktop
        entryCounts: bar.entries.map(e => e.quick ? 0 : Math.max(e.item.count, 0))
        showAllActions: bar.showAllActions
    }

    function _menuPressed() {
        MorvaneUi.haptic()
        const action = menuAction ? menuAction : shellMenuAction
        if (action)
            action()
    }

    Item {
        id: row
        width: parent.width
        height: 56

        ToolButton {
            id: menuButton
            objectName: "headerMenu"
            visible: layout.showsMenuButton
            width: 40
            height: 40
            anchors.verticalCenter: parent.verticalCenter
            padding: 0
            focusPolicy: Qt.NoFocus
            background: Rectangle {
                radius: width / 2
                color: MorvaneUi.withAlpha(Theme.colors.onSurface,
                                           menuButton.down ? 30 : menuButton.hovered ? 18 : 0)
            }
            contentItem: Item {
                MorvaneIcon {
                    anchors.centerIn: parent
                    icon: layout.menuIcon
                    color: bar.foreground
                }
            }
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: layout.menuTip
            Accessible.name: layout.menuTip
            onClicked: bar._menuPressed()
        }

        Row {
            id: titleArea
            objectName: "headerTitleArea"
            x: layout.showsMenuButton ? 44 : 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            readonly property real room: Math.max(actions.x - x - 8, 0)

            // A brand image that is not there or does not load gives way to a plain logo.
            readonly property bool brandMissing: !MorvaneLogoMetrics.available(layout.brandAsset)
                                                 || brand.status === Image.Error
            MorvaneLogo {
                id: brandFallback
                objectName: "headerBrandFallback"
                visible: layout.showBrand && titleArea.brandMissing
                anchors.verticalCenter: parent.verticalCenter
                size: 28
                primaryColor: Theme.colors.primary
            }
            Image {
                id: brand
                objectName: "headerBrand"
                visible: layout.showBrand && !titleArea.brandMissing
                anchors.verticalCenter: parent.verticalCenter
                source: layout.showBrand && MorvaneLogoMetrics.available(layout.brandAsset)
                        ? MorvaneLogoMetrics.assetUrl(layout.brandAsset) : ""
                fillMode: Image.PreserveAspectFit
                height: 36
                width: status === Image.Ready
                       ? Math.min(240, sourceSize.width * 36 / Math.max(sourceSize.height, 1)) : 0
            }
            Item {
                width: 4
                height: 1
                visible: layout.showBrand && (layout.showIcon || layout.showAppName)
            }
            MorvaneLogo {
                objectName: "headerLogo"
                visible: layout.showIcon
                anchors.verticalCenter: parent.verticalCenter
                size: 24
                appLogo: true
                showShadow: false
            }
            Item { width: 8; height: 1; visible: layout.showIcon && layout.showAppName }
            Text {
                textFormat: Text.PlainText
                objectName: "headerTitle"
                visible: layout.showAppName
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(titleArea.room - x, 0))
                text: bar.title
                elide: Text.ElideRight
                maximumLineCount: 1
                color: bar.foreground
                font.pixelSize: Theme.text.titleMedium.size
                font.weight: 700
                font.letterSpacing: -0.2
            }
        }

        Row {
            id: actions
            objectName: "headerActions"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            ToolButton {
                id: toggle
                objectName: "headerToggle"
                visible: layout.folding
                anchors.verticalCenter: parent.verticalCenter
                readonly property bool badged: !bar.showAllActions && layout.foldedBadge >= 1
                // A compact stadium: 4 of inner space beside a badge, else 2; 2 outside.
                readonly property real inner: badged ? 4 : 2
                leftPadding: inner + 2 + Math.max(0, (32 - inner * 2 - contentItem.implicitWidth) / 2)
                rightPadding: leftPadding
                topPadding: 7
                bottomPadding: 7
                leftInset: 2
                rightInset: 2
                focusPolicy: Qt.NoFocus
                background: Rectangle {
                    radius: height / 2
                    color: Theme.colors.surfaceContainerHigh
                    border.width: toggle.hovered ? 1 : 0
                    border.color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 120)
                }
                contentItem: Row {
                    spacing: 4
                    MorvaneIcon {
                        objectName: "headerToggleArrow"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "keyboard_double_arrow_left"
                        size: 18
                        color: Theme.colors.onSurfaceVariant
                        rotation: bar.showAllActions ? 180 : 0
                        Behavior on rotation { NumberAnimation { duration: 250; easing.type: Easing.InOutCubic } }
                    }
                    MorvaneBadge {
                        objectName: "headerToggleBadge"
                        visible: toggle.badged
                        anchors.verticalCenter: parent.verticalCenter
                        count: layout.foldedBadge
                        size: MorvaneBadgeSize.Small
                    }
                }
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: layout.toggleTip
                Accessible.name: layout.toggleTip
                onClicked: {
                    MorvaneUi.haptic()
                    bar.showAllActions = !bar.showAllActions
                }
            }

            Item {
                id: strip
                objectName: "headerEntries"
                anchors.verticalCenter: parent.verticalCenter
                height: 40
                width: entryRow.width
                clip: true
                Behavior on width { NumberAnimation { duration: 250; easing.type: Easing.InOutCubic } }
                Row {
                    id: entryRow
                    anchors.right: parent.right
                    Repeater {
                        model: bar.entries
                        ToolButton {
                            id: entry
                            objectName: "headerEntry"
                            required property var modelData
                            required property int index
                            // One of the two is the entry's item, as `modelData.quick` says.
                            readonly property MorvaneQuickAction quickAction:
                                modelData.item as MorvaneQuickAction
                            readonly property MorvaneNotificationItem statusItem:
                                modelData.item as MorvaneNotificationItem
                            visible: index >= layout.firstShown
                            width: 40
                            height: 40
                            padding: 0
                            focusPolicy: Qt.NoFocus
                            readonly property string tip: modelData.quick ? quickAction.label
                                                                          : statusItem.tooltip
                            background: Rectangle {
                                radius: width / 2
                                color: MorvaneUi.withAlpha(Theme.colors.onSurface,
                                                           entry.down ? 30 : entry.hovered ? 18 : 0)
                            }
                            contentItem: EntryFace {
                                icon: entry.modelData.quick ? entry.quickAction.icon
                                                            : entry.statusItem.icon
                                iconColor: entry.modelData.quick
                                           ? MorvaneUi.withAlpha(Theme.headerAction, 160)
                                           : entry.statusItem.iconColor !== undefined
                                             && entry.statusItem.iconColor !== null
                                             ? entry.statusItem.iconColor : Theme.headerAction
                                count: entry.modelData.quick ? 0 : Math.max(entry.statusItem.count, 0)
                                badgeType: entry.modelData.quick ? MorvaneBadgeType.Standard
                                                                 : entry.statusItem.badgeType
                                badgeColor: entry.modelData.quick || entry.statusItem.badgeColor === null
                                            ? undefined : entry.statusItem.badgeColor
                            }
                            ToolTip.visible: hovered && tip.length > 0
                            ToolTip.delay: 500
                            ToolTip.text: tip
                            Accessible.name: tip
                            onClicked: {
                                MorvaneUi.haptic()
                                if (modelData.quick)
                                    quickAction.pressed()
                                else
                                    statusItem.tapped()
                            }
                        }
                    }
                }
            }
            Item { width: 4; height: 1 }
        }
    }

    // What an entry shows: its icon with its count's badge over the icon's top right corner.
    component EntryFace: Item {
        id: face
        property string icon
        property color iconColor
        property int count
        property int badgeType
        // Unset: the badge type's colour.
        property var badgeColor: undefined
        MorvaneIcon {
            id: glyph
            anchors.centerIn: parent
            icon: face.icon
            color: face.iconColor
        }
        MorvaneBadge {
            objectName: "headerEntryBadge"
            x: glyph.x + glyph.width + 4 - width
            y: glyph.y - 4
            count: face.count
            type: face.badgeType
            backgroundColor: face.badgeColor
        }
    }

    Rectangle {
        objectName: "headerDivider"
        visible: layout.dividerThickness > 0
        anchors.bottom: parent.bottom
        width: parent.width
        height: layout.dividerThickness
        color: layout.dividerColor
    }
}
