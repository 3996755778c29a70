import QtQml
import Morvane.Ui

// A status icon of the header bar with its count; a dynamic one shows only from a count of 1.
QtObject {
    property string icon
    property int type: MorvaneNotificationType.StaticAlways
    property int count: 0
    property string tooltip
    // Unset: the bar's colours.
    property var iconColor: undefined
    property var badgeColor: undefined
    property int badgeType: MorvaneBadgeType.Standard
    readonly property bool shown: type === MorvaneNotificationType.StaticAlways || count >= 1
    signal tapped()
}
