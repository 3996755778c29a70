import QtQuick

// Where a side sheet holds its screen: the "sideScreen" scope, which tells the stack screen
// inside how the sheet is pinned and closed.
Item {
    readonly property string morvaneScope: "sideScreen"
    // Called with the pinned state asked for; none where the sheet cannot be pinned.
    property var pinCallback: null
    property var closeCallback: null
}
