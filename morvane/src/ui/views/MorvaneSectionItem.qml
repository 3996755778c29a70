import QtQml

// A top-level section as the footer bar and the navigation drawer show it. `sectionId` is for
// the application's use; the bars do not read it.
QtObject {
    property string sectionId
    property string label
    property string icon
    property string selectedIcon: icon
    property int badgeCount: 0
}
