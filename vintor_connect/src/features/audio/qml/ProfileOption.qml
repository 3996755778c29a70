import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// One option of a line's profile dialog: a radio with a heading and a detail line.
RadioDelegate {
    id: option
    property string value
    property string heading
    property string detail
    contentItem: Column {
        rightPadding: option.indicator.width + 12
        Text {
            textFormat: Text.PlainText
            text: option.heading
            color: Theme.colors.onSurface
            font.pixelSize: Theme.text.bodyLarge.size
        }
        Text {
            textFormat: Text.PlainText
            width: option.width - option.indicator.width - 56
            text: option.detail
            wrapMode: Text.Wrap
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: Theme.text.bodySmall.size
        }
    }
}
