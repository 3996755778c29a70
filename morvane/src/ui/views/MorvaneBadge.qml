import QtQuick
import Morvane.Ui

// A small count pill, alone or over its child's top right corner.
Item {
    id: badge
    property string label
    // Set `count` for the usual number badge: label "n" or "99+", shown only from 1.
    property var count: undefined
    readonly property bool counting: count !== undefined
    property Item child: null
    property int type: MorvaneBadgeType.Standard
    property int size: MorvaneBadgeSize.Medium
    property var backgroundColor: undefined
    readonly property bool hasBackgroundColor: backgroundColor !== undefined
    property bool shown: counting ? count >= 1 : true

    readonly property string text: counting ? MorvaneBadgeMetrics.countLabel(count) : label
    readonly property var metrics: MorvaneBadgeMetrics.size(size)
    readonly property list<color> backgrounds: [Theme.notification.badgeBackground,
        Theme.notification.badgeInfoBackground, Theme.notification.badgeSuccessBackground,
        Theme.notification.badgeWarningBackground, Theme.notification.badgeErrorBackground,
        Theme.colors.surfaceContainerHighest]
    readonly property list<color> foregrounds: [Theme.notification.badgeForeground,
        Theme.notification.badgeInfoForeground, Theme.notification.badgeSuccessForeground,
        Theme.notification.badgeWarningForeground, Theme.notification.badgeErrorForeground,
        Theme.colors.onSurfaceVariant]
    readonly property color fill: hasBackgroundColor ? backgroundColor : backgrounds[type]
    readonly property color ink: hasBackgroundColor ? MorvaneBadgeMetrics.textOn(backgroundColor)
                                                    : foregrounds[type]

    implicitWidth: child ? child.width : (shown ? pill.width : 0)
    implicitHeight: child ? child.height : (shown ? pill.height : 0)
    width: implicitWidth
    height: implicitHeight

    Component.onCompleted: if (child) { child.parent = badge; child.x = 0; child.y = 0 }

    Rectangle {
        id: pill
        objectName: "badgePill"
        visible: badge.shown
        z: 1
        width: Math.max(badge.metrics.minimum, labelText.implicitWidth + 2 * badge.metrics.paddingH)
        height: Math.max(badge.metrics.minimum, labelText.implicitHeight + 2 * badge.metrics.paddingV)
        radius: height / 2
        x: badge.child ? badge.child.width + 4 - width : 0
        y: badge.child ? -4 : 0
        color: badge.fill
        Text {
            id: labelText
            textFormat: Text.PlainText
            objectName: "badgeLabel"
            anchors.centerIn: parent
            text: badge.text
            color: badge.ink
            font.pixelSize: badge.metrics.textSize
            font.weight: 700
            lineHeight: 1.0
        }
    }
}
