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
    // The lines section's root screen, given by the application.
    property Component linesRoot: null
    // The settings section's root screen, given by the application.
    property Component settingsRoot: null

    MorvaneSplashScreen {
        id: splash
        objectName: "appSplash"
        anchors.fill: parent
        minimumMs: 600
        next: Component {
            MainNavigationShell {
                Component.onCompleted: {
                    if (app.linesRoot)
                        linesRoot = app.linesRoot
                    if (app.settingsRoot)
                        settingsRoot = app.settingsRoot
                }
            }
        }
    }

    MorvaneToastHost {
        anchors.fill: parent
    }
}
