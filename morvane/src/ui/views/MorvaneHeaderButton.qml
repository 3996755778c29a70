pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// A compact square header control without padding, showing one icon of the icon font.
ToolButton {
    id: button
    property real size: 28.8
    property real iconSize: 16
    // Named so because the button's own `icon` group is final.
    property string buttonIcon
    property color iconColor: Theme.colors.onSurfaceVariant
    property string tip

    width: size
    height: size
    padding: 0
    focusPolicy: Qt.NoFocus
    background: Rectangle {
        radius: width / 2
        color: MorvaneUi.withAlpha(Theme.colors.onSurface, button.down ? 30 : button.hovered ? 18 : 0)
    }
    contentItem: Item {
        MorvaneIcon {
            anchors.centerIn: parent
            icon: button.buttonIcon
            size: button.iconSize
            color: button.iconColor
        }
    }
    ToolTip {
        id: tipPopup
        objectName: "headerButtonTip"
        visible: button.hovered && button.tip.length > 0
        delay: 500
        text: button.tip
        // Arrows in DejaVu Sans (the desktop's usual sans, whose "←" is a full arrow), else the
        // shipped monospaced family: the text family's "←" is no wider than a "+", so "Alt+←"
        // read as "Alt++".
        readonly property var installedFamilies: Qt.fontFamilies()
        readonly property string arrowFamily: installedFamilies.indexOf("DejaVu Sans") >= 0
                                              ? "DejaVu Sans" : Theme.monoFamily
        contentItem: Row {
            Repeater {
                model: tipPopup.text.split(/([\u2190-\u21ff])/).filter(part => part.length > 0)
                Text {
                    required property string modelData
                    readonly property bool arrow: /^[\u2190-\u21ff]$/.test(modelData)
                    // (the two families' lines are not equally high)
                    y: (tipPopup.availableHeight - height) / 2
                    text: modelData
                    textFormat: Text.PlainText
                    font.family: arrow ? tipPopup.arrowFamily : tipPopup.font.family
                    font.pixelSize: tipPopup.font.pixelSize
                    color: tipPopup.palette.toolTipText
                }
            }
        }
    }
    Accessible.name: tip
}
