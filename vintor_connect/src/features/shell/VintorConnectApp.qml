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

    MorvaneSplashScreen {
        id: splash
        objectName: "appSplash"
        anchors.fill: parent
        minimumMs: 600
        // Compiled on the loader's thread while the splash shows, so that the root view's
        // first frame does not wait for the whole shell's types.
        next: Qt.createComponent(Qt.resolvedUrl("MainNavigationShell.qml"), Component.Asynchronous)
    }

    MorvaneToastHost {
        anchors.fill: parent
    }
}
