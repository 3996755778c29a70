pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// The shell's bottom section bar: as many destinations as fit the width by measurement, the
// rest behind a last "more" destination that opens them in a bottom sheet.
Rectangle {
    id: footer
    objectName: "footerBar"
    property list<QtObject> items
    property int selectedIndex: 0
    property real minItemWidth: 96
    property string moreLabel: "Más"
    signal select(int index)

    readonly property alias slotCount: layout.slotCount
    readonly property alias shown: layout.shown
    readonly property alias overflow: layout.overflow
    readonly property alias highlighted: layout.highlighted
    readonly property alias centred: layout.centred
    readonly property morvaneTextStyle labelStyle: Theme.text.labelMedium
    readonly property bool dark: layout.darkBackground
    readonly property color selectedInk: dark ? "white" : Theme.footerSelected
    readonly property color ink: dark ? MorvaneUi.withAlpha("white", 180) : Theme.footerUnselected

    implicitHeight: layout.barHeight
    height: implicitHeight
    color: layout.background

    MorvaneFooterLayout {
        id: layout
        window: footer.Window.window
        availableWidth: footer.width
        labels: {
            const out = []
            for (let i = 0; i < footer.items.length; ++i)
                out.push(footer.items[i].label)
            return out
        }
        moreLabel: footer.moreLabel
        selectedIndex: footer.selectedIndex
        minItemWidth: footer.minItemWidth
        labelFont: measure.font
    }
    Text {
        id: measure
        textFormat: Text.PlainText
        visible: false
        font.pixelSize: footer.labelStyle.size
        font.weight: footer.labelStyle.weight
        font.letterSpacing: footer.labelStyle.letterSpacing
        font.family: Theme.fontFamily
    }

    // Closes the shell's drawer when it floats over the content.
    function closeOverlayDrawer() {
        const scope = MorvaneUi.nearestScope(footer, "appShell") as MorvaneAppShellScope
        if (scope && scope.navDrawerOpen && !scope.isLargeDesktop
                && !MorvaneUi.dockedLayout(footer.Window.window))
            scope.closeNavDrawer()
    }
    function pick(index) {
        if (layout.overflow && index === layout.shown) {
            MorvaneUi.haptic()
            showOverflowMenu(layout.shown)
            return
        }
        closeOverlayDrawer()
        if (index !== selectedIndex) {
            MorvaneUi.haptic()
            select(index)
        }
    }
    // The section item at `index` (the items are section items).
    function itemAt(index: int): MorvaneSectionItem {
        return items[index] as MorvaneSectionItem
    }
    property Item _sheet: null
    function showOverflowMenu(start) {
        if (_sheet)
            _sheet.destroy()
        const sheet = overflowSheet.createObject(sheetHolder, {"start": start})
        _sheet = sheet
        MorvaneModal.openBottomSheet(footer, sheet)
    }

    Rectangle {
        objectName: "footerDivider"
        visible: layout.dividerThickness > 0
        width: parent.width
        height: layout.dividerThickness
        color: layout.dividerColor
        z: 1
    }

    Row {
        id: bar
        objectName: "footerDestinations"
        anchors.horizontalCenter: parent.horizontalCenter
        width: layout.barWidth
        height: parent.height
        readonly property int count: layout.shown + (layout.overflow ? 1 : 0)
        Repeater {
            model: bar.count
            Destination {
                required property int index
                readonly property bool more: layout.overflow && index === layout.shown
                readonly property MorvaneSectionItem item: more ? null : footer.itemAt(index)
                width: bar.count > 0 ? bar.width / bar.count : 0
                height: bar.height
                selected: index === layout.highlighted
                shownIcon: more ? "more_horiz" : selected ? item.selectedIcon : item.icon
                label: more ? (layout.selectedHidden ? footer.itemAt(footer.selectedIndex).label
                                                      : footer.moreLabel)
                            : item.label
                tip: more ? footer.moreLabel : item.label
                badgeCount: more ? 0 : item.badgeCount
                onActivated: footer.pick(index)
            }
        }
    }

    // What a destination shows: its indicator with the icon and the badge, its label below.
    component DestinationFace: Item {
        id: face
        property bool selected
        property bool hovered
        property string icon
        property string label
        property int badgeCount
        // The widest the label may be.
        property real labelRoom
        Column {
            anchors.centerIn: parent
            spacing: 4
            Rectangle {
                objectName: "footerIndicator"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 64
                height: 32
                radius: 16
                color: face.selected ? Theme.footerIndicator
                                     : MorvaneUi.withAlpha(Theme.colors.onSurface, face.hovered ? 14 : 0)
                MorvaneIcon {
                    id: glyph
                    anchors.centerIn: parent
                    icon: face.icon
                    color: face.selected ? footer.selectedInk : footer.ink
                }
                MorvaneBadge {
                    objectName: "footerBadge"
                    x: glyph.x + glyph.width + 4 - width
                    y: glyph.y - 4
                    count: face.badgeCount
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "footerLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, face.labelRoom)
                horizontalAlignment: Text.AlignHCenter
                text: face.label
                elide: Text.ElideRight
                maximumLineCount: 1
                color: face.selected ? footer.selectedInk : footer.ink
                font.pixelSize: footer.labelStyle.size
                font.weight: face.selected ? 700 : footer.labelStyle.weight
                font.letterSpacing: footer.labelStyle.letterSpacing
            }
        }
    }

    component Destination: AbstractButton {
        id: destination
        objectName: "footerDestination"
        property bool selected: false
        property string shownIcon
        property string label
        property string tip
        property int badgeCount: 0
        signal activated()
        focusPolicy: Qt.NoFocus
        onClicked: activated()
        background: null
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: selected
        contentItem: DestinationFace {
            selected: destination.selected
            hovered: destination.hovered
            icon: destination.shownIcon
            label: destination.label
            badgeCount: destination.badgeCount
            labelRoom: destination.width - 8
        }
        ToolTip.visible: hovered && tip.length > 0
        ToolTip.delay: 500
        ToolTip.text: tip
    }

    // What a row of the overflow sheet shows: the icon with its badge, the label and, on the
    // current section's row, a check.
    component OverflowRowFace: Item {
        id: face
        property bool current
        property string icon
        property string label
        property int badgeCount
        MorvaneIcon {
            id: rowIcon
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            icon: face.icon
            color: face.current ? Theme.colors.primary : Theme.colors.onSurfaceVariant
        }
        // Beside the icon, not inside it: the icon clips what it holds to its square.
        MorvaneBadge {
            objectName: "footerOverflowBadge"
            x: rowIcon.x + rowIcon.width + 4 - width
            y: rowIcon.y - 4
            count: face.badgeCount
        }
        Text {
            textFormat: Text.PlainText
            objectName: "footerOverflowLabel"
            anchors.left: rowIcon.right
            anchors.leftMargin: 16
            anchors.right: check.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: face.label
            elide: Text.ElideRight
            color: face.current ? Theme.colors.primary : Theme.colors.onSurface
            font.pixelSize: Theme.text.bodyLarge.size
            font.weight: face.current ? 700 : 400
        }
        MorvaneIcon {
            id: check
            objectName: "footerOverflowCheck"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            visible: face.current
            icon: "check_circle"
            size: 20
            color: Theme.colors.primary
        }
    }

    Item {
        id: sheetHolder
        visible: false
    }
    Component {
        id: overflowSheet
        Item {
            id: sheet
            objectName: "footerOverflowSheet"
            property int start: 0
            // The items of the moment it opened.
            readonly property int selectedAtOpen: footer.selectedIndex
            implicitHeight: list.implicitHeight + 24
            Column {
                id: list
                y: 12
                width: parent.width
                Text {
                    textFormat: Text.PlainText
                    objectName: "footerOverflowHeading"
                    x: 20
                    width: parent.width - 40
                    topPadding: 8
                    bottomPadding: 8
                    text: footer.moreLabel
                    color: Theme.colors.primary
                    font.pixelSize: 14 * Theme.textScale
                    font.weight: 700
                    font.letterSpacing: 0.5
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 120)
                }
                Repeater {
                    model: footer.items.length - sheet.start
                    AbstractButton {
                        id: rowButton
                        objectName: "footerOverflowRow"
                        required property int index
                        readonly property int itemIndex: sheet.start + index
                        readonly property MorvaneSectionItem item: footer.itemAt(itemIndex)
                        readonly property bool current: itemIndex === sheet.selectedAtOpen
                        width: list.width
                        height: 56
                        focusPolicy: Qt.NoFocus
                        Accessible.name: item.label
                        background: Rectangle {
                            color: rowButton.current ? MorvaneUi.withAlpha(Theme.colors.primaryContainer, 50)
                                                     : MorvaneUi.withAlpha(Theme.colors.onSurface,
                                                                           rowButton.hovered ? 14 : 0)
                        }
                        contentItem: OverflowRowFace {
                            current: rowButton.current
                            icon: rowButton.current ? rowButton.item.selectedIcon : rowButton.item.icon
                            label: rowButton.item.label
                            badgeCount: rowButton.item.badgeCount
                        }
                        onClicked: {
                            MorvaneModal.close(rowButton, undefined)
                            footer.closeOverlayDrawer()
                            if (itemIndex !== footer.selectedIndex) {
                                MorvaneUi.haptic()
                                footer.select(itemIndex)
                            }
                        }
                    }
                }
            }
        }
    }
}
