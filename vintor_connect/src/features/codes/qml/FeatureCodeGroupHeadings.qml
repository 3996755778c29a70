import QtQuick
import Morvane.Ui

// The group headings of the feature-code lists, made by each list as its section delegate. A
// list makes its section headings in a context of its own, which the components of the lists'
// files (whose delegates reach those files' ids) refuse; these are declared here instead.
QtObject {
    // The codes screen's: over the rows' column, at most 620 wide and 24 from each side.
    readonly property Component screenHeading: Component {
        Text {
            textFormat: Text.PlainText
            required property string section
            readonly property real listWidth: parent ? parent.width : 0
            objectName: "featureCodeGroup"
            width: Math.min(listWidth - 48, 620)
            x: (listWidth - width) / 2 + 4
            topPadding: 16
            bottomPadding: 6
            text: section
            color: Theme.colors.primary
            font.pixelSize: Theme.text.labelMedium.size
            font.weight: Font.DemiBold
            font.letterSpacing: 0.8
        }
    }
    // The picker's: as wide as its list.
    readonly property Component pickerHeading: Component {
        Text {
            textFormat: Text.PlainText
            required property string section
            width: parent ? parent.width : 0
            topPadding: 10
            bottomPadding: 4
            text: section
            color: Theme.colors.primary
            font.pixelSize: Theme.text.labelSmall.size
            font.weight: Font.DemiBold
            font.letterSpacing: 0.8
        }
    }
}
