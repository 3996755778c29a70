import QtQml

// An action icon of the header bar; its label is the tooltip.
QtObject {
    property string icon
    property string label
    signal pressed()
}
