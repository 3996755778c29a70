import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.Audio

// Creates or edits one audio profile, with the microphone, output and ringer tests through
// the engine's devices. The test recording is deleted when the screen closes.
MorvaneSideScreen {
    id: screen
    objectName: "audioProfileEditScreen"
    // The profile to edit; empty for a new one.
    property string profileId
    title: form.stackTitle
    readonly property alias form: form

    AudioProfileEditForm {
        id: form
        sources: AudioViews
        Component.onCompleted: start(screen.profileId)
        onTestFailed: message => screen.report(message)
    }

    function report(message) {
        if (message && screen.parent)
            MorvaneToast.show(screen, message, ToastType.Error)
    }
    function reportTest(result) {
        if (!result.ok)
            screen.report(result.toast)
    }
    function save() {
        form.saveFromView().then(result => {
            if (!result.ok || !screen.parent)
                return
            MorvaneToast.show(screen, result.toast, ToastType.Success)
            MorvaneNav.pop(screen)
        })
    }
    function askDelete() {
        deleteDialog.open().then(ok => {
            if (ok !== true || !screen.parent)
                return
            form.removeFromView().then(() => { if (screen.parent) MorvaneNav.pop(screen) })
        })
    }
    MorvaneDialog {
        id: deleteDialog
        title: "Borrar perfil"
        icon: "delete"
        text: "Se borra \"" + form.name + "\". Las líneas y centrales que lo usaban pasan a heredar el perfil de arriba."
        MorvaneDialogAction { objectName: "keepProfile"; text: "No"; value: false }
        MorvaneDialogAction {
            objectName: "confirmDeleteProfile"
            text: "Sí, borrar"
            value: true
            kind: "danger"
        }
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
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            width: Math.min(parent.width - 48, 620)
            x: (parent.width - width) / 2
            y: 24
            spacing: 16

            MorvaneCard {
                Layout.fillWidth: true
                implicitHeight: nameField.implicitHeight + 2 * padding
                FormField {
                    id: nameField
                    objectName: "profileName"
                    width: parent.width
                    label: "Nombre"
                    help: "Por ejemplo \"Auriculares\" o \"Parlantes\""
                    text: form.name
                    onTextChanged: form.name = text
                }
            }
            MorvaneCard {
                Layout.fillWidth: true
                implicitHeight: devices.implicitHeight + 2 * padding
                Column {
                    id: devices
                    width: parent.width
                    spacing: 14
                    RowLayout {
                        width: parent.width
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: "DISPOSITIVOS"
                            color: Theme.colors.primary
                            font.pixelSize: Theme.text.labelLarge.size
                            font.weight: Font.DemiBold
                        }
                        ActionButton {
                            objectName: "rescanDevices"
                            kind: "text"
                            text: "Buscar de nuevo"
                            leadingIcon: "refresh"
                            onClicked: form.rescan()
                        }
                    }
                    ProgressBar {
                        objectName: "devicesLoading"
                        visible: form.devicesLoading
                        width: parent.width
                        indeterminate: true
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "devicesError"
                        visible: text.length > 0
                        width: parent.width
                        text: form.devicesError
                        wrapMode: Text.Wrap
                        color: Theme.colors.error
                        font.pixelSize: Theme.text.bodyMedium.size
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: "\"Del sistema\" usa lo que elija el equipo, y cambia solo al conectar unos auriculares. Si conectaste unos recién, tocá \"Buscar de nuevo\"."
                        wrapMode: Text.Wrap
                        color: Theme.softText
                        font.pixelSize: Theme.text.bodySmall.size
                    }
                    Item {
                        width: parent.width
                        implicitHeight: micPicker.implicitHeight
                        DropdownField {
                            id: micPicker
                            objectName: "microphonePicker"
                            anchors.left: parent.left
                            anchors.right: micButton.left
                            anchors.rightMargin: 8
                            label: "Micrófono"
                            items: form.microphones
                            currentIndex: form.microphoneIndex
                            onActivated: index => form.chooseMicrophone(index)
                        }
                        RoundIconButton {
                            id: micButton
                            objectName: "micTest"
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            buttonIcon: form.recording ? "stop" : "mic"
                            tooltip: form.recording ? "Parar la grabación"
                                                    : "Grabar una prueba con este micrófono"
                            on: form.recording
                            onClicked: form.toggleMicTest().then(screen.reportTest)
                        }
                    }
                    Column {
                        visible: form.recording || form.hasTest
                        width: parent.width
                        spacing: 4
                        AudioWaveform {
                            objectName: "micWaveform"
                            width: parent.width
                            height: 56
                            values: form.levels
                            live: form.recording
                            barColor: Theme.colors.primary
                            lineColor: Theme.colors.outlineVariant
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "micTestText"
                            width: parent.width
                            // The form announces every level sample, so the elapsed time counts.
                            text: form.testText
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: Theme.text.bodySmall.size
                        }
                    }
                    Item {
                        width: parent.width
                        implicitHeight: outputPicker.implicitHeight
                        DropdownField {
                            id: outputPicker
                            objectName: "outputPicker"
                            anchors.left: parent.left
                            anchors.right: outputButton.left
                            anchors.rightMargin: 8
                            label: "Salida de la llamada"
                            items: form.outputs
                            currentIndex: form.outputIndex
                            onActivated: index => form.chooseOutput(index)
                        }
                        RoundIconButton {
                            id: outputButton
                            objectName: "outputTest"
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            enabled: form.hasTest && !form.recording
                            buttonIcon: outputButton.on ? "stop" : "play_arrow"
                            tooltip: !form.hasTest ? "Grabá primero una prueba con el micrófono"
                                     : form.playing === "output" ? "Parar"
                                     : "Escuchar la prueba por esta salida"
                            on: form.playing === "output"
                            onClicked: form.toggleOutputTest().then(screen.reportTest)
                        }
                    }
                    Item {
                        width: parent.width
                        implicitHeight: ringerPicker.implicitHeight
                        DropdownField {
                            id: ringerPicker
                            objectName: "ringerPicker"
                            anchors.left: parent.left
                            anchors.right: ringerButton.left
                            anchors.rightMargin: 8
                            label: "Timbre"
                            items: form.ringers
                            currentIndex: form.ringerIndex
                            onActivated: index => form.chooseRinger(index)
                        }
                        RoundIconButton {
                            id: ringerButton
                            objectName: "ringerTest"
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            enabled: !form.recording
                            buttonIcon: ringerButton.on ? "stop" : "notifications"
                            tooltip: form.playing === "ringer" ? "Parar" : "Hacer sonar el timbre acá"
                            on: form.playing === "ringer"
                            onClicked: form.toggleRingerTest().then(screen.reportTest)
                        }
                    }
                }
            }
            ActionButton {
                objectName: "saveProfile"
                Layout.alignment: Qt.AlignRight
                text: "Guardar"
                leadingIcon: "save"
                enabled: form.canSave
                onClicked: screen.save()
            }
            ActionButton {
                objectName: "deleteProfile"
                visible: !form.isNew
                Layout.alignment: Qt.AlignRight
                kind: "text"
                text: "Borrar perfil"
                leadingIcon: "delete"
                onClicked: screen.askDelete()
            }
        }
    }
}
