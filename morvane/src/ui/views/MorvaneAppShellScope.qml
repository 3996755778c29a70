import QtQuick
import Morvane.Ui

// The app shell's "appShell" scope around its page: what the footer and the drawer inside ask
// of the shell's drawer.
Item {
    required property MorvaneShellLayout shellLayout
    readonly property string morvaneScope: "appShell"
    readonly property bool navDrawerOpen: shellLayout.drawerOpen
    readonly property bool isLargeDesktop: shellLayout.largeDesktop
    function closeNavDrawer() { shellLayout.closeNavDrawer() }
}
