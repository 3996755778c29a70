pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.Contacts

// Creates, edits or deletes one contact: its name, number, the line to call it from, its
// ringtone and a note.
MorvaneSideScreen {
    id: screen
    objectName: "contactEditScreen"
    // The contact to edit; empty for a new one.
    property string contactId
    // A new contact's number to start from.
    property string number
    // The ringtone field (`RingtoneField`, a view of a module built after this one), given by the
    // composition; without one the editor leaves its place out.
    property Component ringtoneField: null
    title: form.stackTitle
    readonly property alias form: form
    // The action in progress, held while the screen lives: it must outlive its own answer.
    property var pending: null

    // A new contact's name takes the focus once the screen is laid out.
    Timer {
        id: focusName
        interval: 0
        onTriggered: nameField.input.forceActiveFocus()
    }
    ContactEditForm {
        id: form
        sources: ContactViews
        Component.onCompleted: start(screen.contactId, screen.number)
    }

    function save() {
        pending = form.saveFromView()
        pending.then(result => {
            if (screen.parent === null || (!result.ok && result.message.length === 0))
                return
            if (!result.ok)
                MorvaneToast.show(screen, result.message, ToastType.Error)
            else
                Qt.callLater(() => MorvaneNav.pop(screen))
        })
    }
    function askDelete() {
        deleteDialog.open().then(ok => {
            if (ok !== true || screen.parent === null)
                return
            screen.pending = form.removeFromView()
            screen.pending.then(result => {
                    if (screen.parent === null)
                    return
                if (!result.ok)
                    MorvaneToast.show(screen, result.message, ToastType.Error)
                else
                    Qt.callLater(() => MorvaneNav.pop(screen))
            })
        })
    }
    MorvaneDialog {
        id: deleteDialog
        title: "Borrar contacto"
        icon: "delete"
        text: "Se borra " + form.openedName + " de la agenda."
        MorvaneDialogAction { objectName: "keepContact"; text: "No"; value: false }
        MorvaneDialogAction {
            objectName: "confirmDeleteContact"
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
                        id: nameField
                        objectName: "contactName"
                        width: parent.width
                        label: "Nombre"
                        text: form.name
                        error: form.nameError
                        onTextChanged: form.name = text
                        onAccepted: screen.save()
                        Component.onCompleted: if (form.isNew) focusName.start()
                    }
                    FormField {
                        objectName: "contactNumber"
                        width: parent.width
                        label: "Número"
                        help: "Interno, número o URI SIP (sip:101@central)"
                        text: form.number
                        error: form.numberError
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        onTextChanged: form.number = text
                        onAccepted: screen.save()
                    }
                    Column {
                        width: parent.width
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            text: "Llamar con"
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: Theme.text.labelLarge.size
                            font.weight: Font.Medium
                        }
                        PlainComboBox {
                            id: line
                            objectName: "contactLine"
                            width: parent.width
                            height: 44
                            model: form.lineChoices
                            currentIndex: form.lineIndex
                            onActivated: index => form.lineIndex = index
                            font.pixelSize: Theme.text.bodyLarge.size
                            delegate: DropdownItem { combo: line }
                            // Cut with an ellipsis short of the arrows (the box keeps their room), not under them.
                            contentItem: Text {
                                textFormat: Text.PlainText
                                objectName: "contactLineText"
                                leftPadding: Math.max(0, 12 - line.leftPadding)
                                rightPadding: 0
                                text: line.displayText
                                font: line.font
                                color: Theme.colors.onSurface
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                            }
                            background: Rectangle {
                                radius: 10
                                color: Theme.colors.surfaceContainerLowest
                                border.width: line.activeFocus ? 2 : 1
                                border.color: line.activeFocus ? Theme.inputFocusedBorder : Theme.inputBorder
                            }
                        }
                    }
                    // The contact's ringtone; none rings with the line's.
                    Loader {
                        objectName: "contactRingtoneLoader"
                        width: parent.width
                        sourceComponent: screen.ringtoneField
                        onLoaded: {
                            item.objectName = "contactRingtone"
                            item.label = "Timbre"
                            item.inheritLabel = "El de la línea a la que llama"
                            item.value = Qt.binding(() => form.ringtone)
                            item.chosen.connect(value => form.ringtone = value)
                        }
                    }
                    Column {
                        width: parent.width
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            text: "Nota (opcional)"
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: Theme.text.labelLarge.size
                            font.weight: Font.Medium
                        }
                        TextArea {
                            id: note
                            objectName: "contactNote"
                            width: parent.width
                            height: 72
                            wrapMode: TextEdit.Wrap
                            text: form.note
                            onTextChanged: form.note = text
                            font.pixelSize: Theme.text.bodyLarge.size
                            color: Theme.colors.onSurface
                            background: Rectangle {
                                radius: 10
                                color: Theme.colors.surfaceContainerLowest
                                border.width: note.activeFocus ? 2 : 1
                                border.color: note.activeFocus ? Theme.inputFocusedBorder : Theme.inputBorder
                            }
                        }
                    }
                }
            }
            ActionButton {
                objectName: "saveContact"
                Layout.alignment: Qt.AlignRight
                text: "Guardar"
                leadingIcon: "save"
                onClicked: screen.save()
            }
            ActionButton {
                objectName: "deleteContact"
                visible: !form.isNew
                Layout.alignment: Qt.AlignRight
                text: "Borrar contacto"
                leadingIcon: "delete"
                kind: "danger"
                onClicked: screen.askDelete()
            }
        }
    }
}
