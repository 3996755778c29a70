pragma ComponentBehavior: Bound
import QtQuick
import Morvane.Ui
import Vintor.Shell

// The application's root view: the splash for at least 600 ms, then the main navigation
// shell (created once, when the splash hands over), with the toasts over everything.
Rectangle {
    id: app
    objectName: "vintorConnectApp"
    color: Theme.pageBackground

    readonly property Item shell: splash.nextScreen
    // The sections' root screens, given by the application (a section without one shows the
    // framework's empty pane).
    property Component linesRoot: null
    property Component dialerRoot: null
    property Component contactsRoot: null
    property Component historyRoot: null
    property Component settingsRoot: null
    // The calls views, the keyboard shortcuts' face and whether a call rings, for the shell.
    property Component callsPanel: null
    property Component callsBar: null
    property Component callsOverlay: null
    property QtObject shortcuts: null
    property bool ringing: false

    MorvaneSplashScreen {
        id: splash
        objectName: "appSplash"
        anchors.fill: parent
        minimumMs: 600
        next: Component {
            MainNavigationShell {
                callsPanel: app.callsPanel
                callsBar: app.callsBar
                callsOverlay: app.callsOverlay
                shortcuts: app.shortcuts
                ringing: app.ringing
                Component.onCompleted: {
                    if (app.linesRoot)
                        linesRoot = app.linesRoot
                    if (app.dialerRoot)
                        dialerRoot = app.dialerRoot
                    if (app.contactsRoot)
                        contactsRoot = app.contactsRoot
                    if (app.historyRoot)
                        historyRoot = app.historyRoot
                    if (app.settingsRoot)
                        settingsRoot = app.settingsRoot
                }
            }
        }
    }

    MorvaneToastHost {
        anchors.fill: parent
        bottomInset: (app.shell as MorvaneAppShell) ? (app.shell as MorvaneAppShell).footerHeight : 0
    }
}
