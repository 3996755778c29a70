import QtQuick
import QtQuick.Templates as T
import Morvane.Ui

// The ring around the control that the keyboard has reached: drawn just outside the control's
// edges, in the primary colour, only while the focus came from the keyboard (a click shows
// none).
Rectangle {
    id: ring
    /// The control whose keyboard focus is shown; the parent by default.
    property Item control: parent
    property real gap: 3
    property real controlRadius: 12
    // A control tells whether its focus came from the keyboard; another item shows its ring
    // with any active focus.
    readonly property bool shown: control !== null && control.activeFocus
                                  && ((control as T.Control)?.visualFocus ?? true)
    objectName: "focusRing"
    x: -gap
    y: -gap
    width: (control ? control.width : 0) + 2 * gap
    height: (control ? control.height : 0) + 2 * gap
    radius: controlRadius + gap
    color: "transparent"
    border.width: 2
    border.color: Theme.colors.primary
    visible: shown
    z: 10
}
