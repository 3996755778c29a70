import QtQuick
import Morvane.Ui
import Vintor.Shell

// The application's root content.
Rectangle {
    id: root
    color: Theme.pageBackground

    Text {
        anchors.centerIn: parent
        text: "Vintor Doduror"
        color: Theme.strongText
        font.family: Theme.fontFamily
        font.pixelSize: 28
        font.weight: Font.DemiBold
    }

    Component.onCompleted: Shell.start(Window.window)
}
