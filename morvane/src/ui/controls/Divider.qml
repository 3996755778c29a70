import QtQuick
import Morvane.Ui

// The thin line between the rows of one card.
Rectangle {
    width: parent ? parent.width : 0
    height: 1
    color: Theme.colors.outlineVariant
}
