pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui

// The tag to add to the selected lines; the existing tags are offered as chips.
MorvaneSideScreen {
    id: screen
    objectName: "tagLinesScreen"
    property int count: 0
    property list<string> tags
    // Called with the trimmed tag; the bulk action runs on after the screen has closed.
    property var onTag: null
    title: "Agregar etiqueta"
    subtitle: count + (count === 1 ? " línea" : " líneas")

    function submit() {
        const tag = field.text.trim()
        if (tag.length === 0)
            return
        const onTag = screen.onTag
        MorvaneNav.pop(screen)
        if (onTag)
            onTag(tag)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }
    ColumnLayout {
        width: Math.min(parent.width - 48, 560)
        x: (parent.width - width) / 2
        y: 24
        spacing: 16
        FormField {
            id: field
            objectName: "tagField"
            Layout.fillWidth: true
            label: "Etiqueta"
            placeholder: "Ventas, Soporte..."
            onAccepted: screen.submit()
            // Qt.callLater is a function held in a property, called through call().
            Component.onCompleted: Qt.callLater.call(Qt, () => field.input.forceActiveFocus())
        }
        Flow {
            visible: screen.tags.length > 0
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: screen.tags
                delegate: Rectangle {
                    id: existing
                    required property string modelData
                    objectName: "existingTag"
                    height: 34
                    width: tagRow.implicitWidth + 24
                    radius: 8
                    color: Theme.colors.surfaceContainerLow
                    border.width: 1
                    border.color: Theme.colors.outlineVariant
                    Row {
                        id: tagRow
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        MorvaneIcon { icon: "sell"; size: 16; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: existing.modelData
                            color: Theme.colors.onSurface
                            font.pixelSize: Theme.text.labelLarge.size
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: field.text = existing.modelData
                    }
                }
            }
        }
        ActionButton {
            objectName: "addTag"
            Layout.alignment: Qt.AlignRight
            text: "Agregar"
            leadingIcon: "sell"
            enabled: field.text.trim().length > 0
            onClicked: screen.submit()
        }
    }
}
