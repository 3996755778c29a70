import QtQuick
import QtQuick.Controls.Basic

// A check box whose label shows its text as it is, beside the box as the style lays it.
CheckBox {
    id: control
    contentItem: Text {
        objectName: "plainCheckBoxText"
        leftPadding: control.indicator && !control.mirrored
                     ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored
                      ? control.indicator.width + control.spacing : 0
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: control.palette.windowText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
