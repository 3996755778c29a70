import QtQuick
import QtQuick.Controls.Basic

// A menu item whose label shows its text as it is (a line's or a central's name can look like
// markup), laid out as the style's own: clear of the check mark and of a submenu's arrow.
MenuItem {
    id: control
    contentItem: Text {
        readonly property real arrowPadding: control.subMenu && control.arrow
                                             ? control.arrow.width + control.spacing : 0
        readonly property real indicatorPadding: control.checkable && control.indicator
                                                 ? control.indicator.width + control.spacing : 0
        objectName: "plainMenuItemText"
        leftPadding: !control.mirrored ? indicatorPadding : arrowPadding
        rightPadding: control.mirrored ? indicatorPadding : arrowPadding
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: control.palette.windowText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
