import QtQuick
import QtQuick.Layouts
import Morvane.Ui
import Vintor.AutoAnswer

// Records, imports and names one greeting. Files made here that are not saved are deleted
// when the screen closes.
MorvaneSideScreen {
    id: screen
    objectName: "greetingEditScreen"
    // The greeting to edit; empty for a new one.
    property string greetingId
    // Called with the saved greeting's id and whether it is the general one.
    property var onSaved: null
    title: form.stackTitle
    readonly property alias form: form
    // The player of the greeting (`AudioPlayButton`, a view of a module built after this one),
    // given by the composition; without one the screen leaves the player out.
    property Component playButton: null

    GreetingEditForm {
        id: form
        sources: AutoAnswerViews
        Component.onCompleted: start(screen.greetingId)
    }
    function report(result) {
        if (!result.ok && result.toast.length > 0 && screen.parent)
            MorvaneToast.show(screen, result.toast, ToastType.Error)
    }
    function save() {
        form.saveFromView().then(result => {
            if (!result.ok || !screen.parent)
                return
            if (screen.onSaved)
                screen.onSaved(result.value.greetingId, result.value.general)
            MorvaneToast.show(screen, result.toast, ToastType.Success)
            MorvaneNav.pop(screen)
        })
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }
    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: column
            width: Math.min(parent.width - 48, 620)
            x: (parent.width - width) / 2
            y: 24
            spacing: 16
            MorvaneCard {
                Layout.fillWidth: true
                implicitHeight: fields.implicitHeight + 2 * padding
                Column {
                    id: fields
                    width: parent.width
                    spacing: 16
                    FormField {
                        objectName: "greetingName"
                        width: parent.width
                        label: "Nombre"
                        help: "Por ejemplo \"Fuera de horario\""
                        text: form.name
                        onTextChanged: form.name = text
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: "AUDIO"
                        color: Theme.colors.primary
                        font.pixelSize: Theme.text.labelLarge.size
                        font.weight: Font.DemiBold
                    }
                    Row {
                        spacing: 10
                        MorvaneIcon {
                            visible: form.recording
                            icon: "radio_button_checked"
                            size: 20
                            color: Theme.colors.error
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "greetingAudio"
                            text: form.audioText
                            color: Theme.colors.onSurface
                            font.pixelSize: Theme.text.bodyLarge.size
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: form.recording
                        width: parent.width
                        text: "Hablá cerca del micrófono; tocá Detener al terminar"
                        wrapMode: Text.Wrap
                        color: Theme.softText
                        font.pixelSize: Theme.text.bodySmall.size
                    }
                    Flow {
                        width: parent.width
                        spacing: 10
                        ActionButton {
                            objectName: "greetingRecord"
                            kind: form.recording ? "danger" : "tonal"
                            text: form.recordLabel
                            leadingIcon: form.recording ? "stop" : "mic"
                            onClicked: form.toggleRecording().then(screen.report)
                        }
                        Loader {
                            objectName: "greetingPlayLoader"
                            visible: form.hasAudio && !form.recording
                            sourceComponent: screen.playButton
                            onLoaded: {
                                item.objectName = "greetingPlay"
                                item.withLabel = true
                                item.path = Qt.binding(() => form.path)
                            }
                        }
                        ActionButton {
                            objectName: "greetingImport"
                            kind: "outlined"
                            text: "Importar WAV…"
                            leadingIcon: "upload_file"
                            enabled: !form.recording
                            onClicked: form.importWav().then(screen.report)
                        }
                    }
                }
            }
            ActionButton {
                objectName: "saveGreeting"
                Layout.alignment: Qt.AlignRight
                text: "Guardar"
                leadingIcon: "save"
                enabled: form.canSave
                onClicked: screen.save()
            }
        }
    }
}
