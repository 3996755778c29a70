pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.AutoAnswer

// One line's answering machine; every control saves at once.
MorvaneSideScreen {
    id: screen
    objectName: "autoAnswerScreen"
    // The line and its title.
    required property string lineId
    property string lineTitle
    title: "Contestador automático"
    subtitle: lineTitle
    readonly property alias form: form
    // The player of a greeting (`AudioPlayButton`, a view of a module built after this one),
    // given by the composition and handed on to the greeting screens this one opens; without
    // one the screen leaves the player out.
    property Component playButton: null

    AutoAnswerLineForm {
        id: form
        sources: AutoAnswerViews
        lineId: screen.lineId
    }
    Component {
        id: greetingEditor
        GreetingEditScreen {}
    }
    Component {
        id: greetingsScreen
        GreetingsScreen {}
    }

    component Heading: Text {
        textFormat: Text.PlainText
        color: Theme.colors.primary
        font.pixelSize: Theme.text.labelLarge.size
        font.weight: Font.DemiBold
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
                implicitHeight: help.implicitHeight + 2 * padding
                Text {
                    id: help
                    textFormat: Text.PlainText
                    width: parent.width
                    text: "Si nadie atiende, el contestador atiende la llamada, le reproduce la grabación a quien llama y después hace lo que elijas. Funciona con la app abierta y la línea registrada, aunque estés en otra llamada (no la escuchás ni te escucha). Para que atienda solo sin otras llamadas: Ajustes > Automáticos: una llamada a la vez."
                    wrapMode: Text.Wrap
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: Theme.text.bodyMedium.size
                }
            }
            MorvaneCard {
                Layout.fillWidth: true
                implicitHeight: when.implicitHeight + 2 * padding
                Column {
                    id: when
                    width: parent.width
                    spacing: 12
                    RowLayout {
                        width: parent.width
                        Column {
                            Layout.fillWidth: true
                            Text {
                                textFormat: Text.PlainText
                                text: "Contestador automático"
                                color: Theme.colors.onSurface
                                font.pixelSize: Theme.text.titleMedium.size
                                font.weight: Font.DemiBold
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "autoAnswerSubtitle"
                                text: form.switchSubtitle
                                color: Theme.colors.onSurfaceVariant
                                font.pixelSize: Theme.text.bodyMedium.size
                            }
                        }
                        ThemedSwitch {
                            objectName: "autoAnswerSwitch"
                            checked: form.switchOn
                            enabled: form.hasGreeting
                            onToggled: {
                                form.setEnabled(checked)
                                checked = Qt.binding(() => form.switchOn)
                            }
                        }
                    }
                    Heading { text: "CUÁNDO ATIENDE" }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "delayTitle"
                        text: form.delayTitle
                        color: Theme.colors.onSurface
                        font.pixelSize: Theme.text.bodyLarge.size
                    }
                    RowLayout {
                        width: parent.width
                        Slider {
                            objectName: "delaySlider"
                            Layout.fillWidth: true
                            from: 0
                            to: 60
                            stepSize: 5
                            snapMode: Slider.SnapAlways
                            value: form.delaySeconds
                            onMoved: form.setDelay(value)
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: form.delayLabel
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: Theme.text.bodyMedium.size
                        }
                    }
                }
            }
            MorvaneCard {
                Layout.fillWidth: true
                implicitHeight: recordingCard.implicitHeight + 2 * padding
                Column {
                    id: recordingCard
                    width: parent.width
                    spacing: 12
                    Heading { text: "GRABACIÓN" }
                    DropdownField {
                        objectName: "greetingChoice"
                        width: parent.width
                        label: "Lo que escucha quien llama"
                        items: form.greetingItems
                        currentIndex: form.greetingIndex
                        onActivated: index => form.chooseGreeting(index)
                    }
                    Flow {
                        width: parent.width
                        spacing: 10
                        Loader {
                            objectName: "lineGreetingPlayLoader"
                            visible: form.hasGreeting
                            sourceComponent: screen.playButton
                            onLoaded: {
                                item.objectName = "lineGreetingPlay"
                                item.withLabel = true
                                item.path = Qt.binding(() => form.greetingPath)
                            }
                        }
                        ActionButton {
                            objectName: "recordNewGreeting"
                            kind: "tonal"
                            text: "Grabar nueva"
                            leadingIcon: "mic"
                            onClicked: MorvaneNav.openSubscreen(screen, greetingEditor, {
                                playButton: screen.playButton,
                                onSaved: (id, general) => form.takeNewGreeting(id, general)
                            })
                        }
                        ActionButton {
                            objectName: "manageGreetings"
                            kind: "outlined"
                            text: "Administrar grabaciones"
                            leadingIcon: "library_music"
                            onClicked: MorvaneNav.openSubscreen(screen, greetingsScreen, {
                                playButton: screen.playButton
                            })
                        }
                    }
                }
            }
            MorvaneCard {
                Layout.fillWidth: true
                implicitHeight: afterCard.implicitHeight + 2 * padding
                Column {
                    id: afterCard
                    width: parent.width
                    spacing: 6
                    Heading { text: "AL TERMINAR EL MENSAJE" }
                    Repeater {
                        model: [
                            { value: "hangUp", text: "Cortar", note: "" },
                            { value: "keepOpen", text: "Dejar la llamada abierta",
                              note: "Queda en el panel de llamadas para tomarla" },
                            { value: "record", text: "Grabar el mensaje de quien llama",
                              note: "Se escucha desde la llamada, en el historial" }
                        ]
                        delegate: RadioDelegate {
                            id: choice
                            required property var modelData
                            objectName: "after_" + modelData.value
                            width: afterCard.width
                            checked: form.after === modelData.value
                            text: modelData.text
                            onClicked: form.setAfter(modelData.value)
                            contentItem: Column {
                                Text {
                                    textFormat: Text.PlainText
                                    text: choice.modelData.text
                                    color: Theme.colors.onSurface
                                    font.pixelSize: Theme.text.bodyLarge.size
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    visible: choice.modelData.note.length > 0
                                    text: choice.modelData.note
                                    color: Theme.colors.onSurfaceVariant
                                    font.pixelSize: Theme.text.bodySmall.size
                                }
                            }
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "maxRecordTitle"
                        visible: form.after === "record"
                        text: "Grabar hasta " + form.maxRecordSeconds + " s"
                        color: Theme.colors.onSurface
                        font.pixelSize: Theme.text.bodyLarge.size
                    }
                    RowLayout {
                        visible: form.after === "record"
                        width: parent.width
                        Slider {
                            objectName: "maxRecordSlider"
                            Layout.fillWidth: true
                            from: 15
                            to: 300
                            stepSize: 15
                            snapMode: Slider.SnapAlways
                            value: form.maxRecordSeconds
                            onMoved: form.setMaxRecord(value)
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: form.maxRecordSeconds + " s"
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: Theme.text.bodyMedium.size
                        }
                    }
                }
            }
        }
    }
}
