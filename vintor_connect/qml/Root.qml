import QtQuick

// The application's root content.
Rectangle {
    id: root
    color: "#f4f6f8"

    Text {
        anchors.centerIn: parent
        text: "Vintor Doduror"
        color: "#1f2a37"
        font.pixelSize: 28
        font.weight: Font.DemiBold
    }
}
