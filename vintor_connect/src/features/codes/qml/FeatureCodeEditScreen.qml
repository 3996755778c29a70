pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.FeatureCodes

// Creates, edits or personalises one feature code at one level (the general list or a
// central), or deletes it there.
MorvaneSideScreen {
    id: screen
    objectName: "featureCodeEditScreen"
    // The code to edit (a FeatureCode); nothing for a new one.
    property var code: null
    // The level edited: empty for the general list.
    property string centralId
    property string centralName
    property bool overridesGeneral: false
    title: form.stackTitle
    subtitle: form.stackSubtitle
    readonly property alias form: form

    FeatureCodeEditForm {
        id: form
        sources: FeatureCodeViews
        Component.onCompleted: start(screen.code, screen.centralId, screen.centralName,
                                     screen.overridesGeneral)
    }

    function save() {
        if (form.save())
            MorvaneNav.pop(screen)
    }
    function askDelete() {
        deleteDialog.open().then(ok => {
            if (ok !== true || screen.parent === null)
                return
            form.remove()
            // Closed once the dialog's answer is over: the dialog goes with the screen.
            Qt.callLater(() => MorvaneNav.pop(screen))
        })
    }
    MorvaneDialog {
        id: deleteDialog
        title: form.deleteText
        icon: "delete"
        text: form.deleteQuestion
        MorvaneDialogAction { objectName: "keepCode"; text: "No"; value: false }
        MorvaneDialogAction {
            objectName: "confirmDeleteCode"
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
            spacing: 20

            MorvaneCard {
                Layout.fillWidth: true
                implicitHeight: fields.implicitHeight + 2 * padding
                Column {
                    id: fields
                    width: parent.width
                    spacing: 18
                    FormField {
                        objectName: "codeLabel"
                        width: parent.width
                        label: "Nombre"
                        text: form.label
                        error: form.labelError
                        onTextChanged: form.label = text
                        onAccepted: screen.save()
                        // Qt.callLater is a function held in a property, called through call().
                        Component.onCompleted: if (screen.code === null)
                            Qt.callLater.call(Qt, () => input.forceActiveFocus())
                    }
                    FormField {
                        objectName: "codeValue"
                        width: parent.width
                        label: "Código"
                        help: "Con {} donde va un dato, p. ej. *72{}"
                        text: form.value
                        error: form.valueError
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        validator: RegularExpressionValidator { regularExpression: /[0-9*#+{}]*/ }
                        onTextChanged: form.value = text
                        onAccepted: screen.save()
                    }
                    Row {
                        spacing: 8
                        Repeater {
                            model: [["Se marca", false], ["En llamada", true]]
                            Button {
                                id: kindChoice
                                required property var modelData
                                objectName: "codeKind_" + modelData[0]
                                readonly property bool chosen: form.inCall === modelData[1]
                                text: modelData[0]
                                checkable: true
                                checked: chosen
                                focusPolicy: Qt.NoFocus
                                leftPadding: 16
                                rightPadding: 16
                                font.pixelSize: Theme.text.labelLarge.size
                                onClicked: form.inCall = modelData[1]
                                contentItem: Text {
                                    textFormat: Text.PlainText
                                    text: kindChoice.text
                                    font: kindChoice.font
                                    color: kindChoice.chosen ? Theme.colors.onSecondaryContainer : Theme.colors.onSurface
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                                background: Rectangle {
                                    implicitHeight: 36
                                    radius: 18
                                    color: kindChoice.chosen ? Theme.colors.secondaryContainer : "transparent"
                                    border.width: 1
                                    border.color: MorvaneUi.withAlpha(Theme.colors.outline, 160)
                                }
                            }
                        }
                    }
                    FormField {
                        objectName: "codeGroup"
                        width: parent.width
                        label: "Grupo"
                        text: form.group
                        onTextChanged: form.group = text
                    }
                    FormField {
                        objectName: "codeArgument"
                        width: parent.width
                        label: "Qué dato pide (si el código tiene {})"
                        text: form.argLabel
                        onTextChanged: form.argLabel = text
                    }
                    FormField {
                        objectName: "codeDescription"
                        width: parent.width
                        label: "Descripción (opcional)"
                        text: form.description
                        onTextChanged: form.description = text
                    }
                }
            }
            ActionButton {
                objectName: "saveCode"
                Layout.alignment: Qt.AlignRight
                text: "Guardar"
                leadingIcon: "save"
                onClicked: screen.save()
            }
            Text {
                textFormat: Text.PlainText
                objectName: "personalNote"
                visible: form.personalizing
                Layout.fillWidth: true
                text: form.personalNote
                wrapMode: Text.Wrap
                color: Theme.softText
                font.pixelSize: Theme.text.bodySmall.size
            }
            ActionButton {
                objectName: "deleteCode"
                visible: form.canDelete
                Layout.alignment: Qt.AlignRight
                text: form.deleteText
                leadingIcon: "delete"
                kind: "danger"
                onClicked: screen.askDelete()
            }
        }
    }
}
