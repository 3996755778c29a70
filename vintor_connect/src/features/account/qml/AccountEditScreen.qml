pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.Accounts
import Vintor.Centrals

// Creates, edits, registers and deletes one line. A stored password is never shown: the
// field starts empty and, left empty, keeps it.
MorvaneSideScreen {
    id: screen
    objectName: "accountEditScreen"
    // The line's account (a SipAccount); nothing for a new line.
    property var account: null
    property bool isNew: true
    // The central to preselect for a new line.
    property string preselectCentralId
    // The line's audio profile and ringtone fields, its mute defaults and its answering-machine
    // entry, views of modules built after this one, given by the composition; without one the
    // editor leaves its place out.
    property Component audioProfileField: null
    property Component ringtoneField: null
    property Component muteDefaultsField: null
    property Component autoAnswerEntry: null
    // The central's editor the central's buttons open.
    property Component centralEditor: Component { CentralEditScreen {} }
    title: form.stackTitle
    readonly property alias form: form
    property bool alive: true
    Component.onDestruction: alive = false

    AccountEditForm {
        id: form
        sources: AccountEditViews
        Component.onCompleted: startFromView(screen.account, screen.isNew, screen.preselectCentralId)
    }

    function save(registerLine) {
        form.saveFromView(registerLine).then(result => {
            if (!screen.alive)
                return
            if (result.value === AccountEditForm.Saved) {
                MorvaneToast.show(screen, result.toast, ToastType.Success)
                MorvaneNav.pop(screen)
            } else if (result.value === AccountEditForm.KeychainRefused) {
                plainOffer.show(screen, "No se pudo guardar la contraseña en el llavero del sistema.",
                                ok => { if (ok && screen.alive) screen.save(registerLine) })
            } else if (result.toast.length > 0) {
                MorvaneToast.show(screen, result.toast, ToastType.Error)
            }
        })
    }
    // Enter in a field does what the primary button does.
    function submit() {
        if (!form.saving)
            screen.save(true)
    }
    function askDelete() {
        deleteDialog.open().then(ok => {
            if (ok !== true || !screen.alive)
                return
            form.removeFromView().then(result => {
                if (!screen.alive)
                    return
                if (result.ok)
                    MorvaneNav.pop(screen)
                else
                    MorvaneToast.show(screen, result.toast, ToastType.Error)
            })
        })
    }
    MorvaneDialog {
        id: deleteDialog
        title: "Borrar cuenta"
        icon: "delete"
        text: form.deleteQuestion
        MorvaneDialogAction { objectName: "keepAccount"; text: "No"; value: false }
        MorvaneDialogAction {
            objectName: "confirmDelete"
            text: "Sí, borrar"
            value: true
            kind: "danger"
        }
    }
    PlainStorageOffer {
        id: plainOffer
        leaveUnread: true
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }
    Flickable {
        id: flick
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

                    // The central, with the buttons that make or edit one.
                    Column {
                        width: parent.width
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            text: "Central"
                            color: form.centralError.length > 0 ? Theme.colors.error
                                                                : Theme.colors.onSurfaceVariant
                            font.pixelSize: Theme.text.labelLarge.size
                            font.weight: Font.Medium
                        }
                        Row {
                            width: parent.width
                            spacing: 8
                            PlainComboBox {
                                id: central
                                objectName: "accountCentral"
                                width: parent.width - (form.hasCentral ? 96 : 48)
                                height: 44
                                model: form.centralItems
                                textRole: "text"
                                currentIndex: form.centralIndex
                                displayText: currentIndex < 0 ? "" : currentText
                                onActivated: index => form.centralId = form.centralItems[index].id
                                font.pixelSize: Theme.text.bodyLarge.size
                                delegate: DropdownItem { combo: central }
                                // Cut with an ellipsis short of the arrows (the box keeps their room), not under them.
                                contentItem: Text {
                                    textFormat: Text.PlainText
                                    objectName: "accountCentralText"
                                    leftPadding: Math.max(0, 12 - central.leftPadding)
                                    rightPadding: 0
                                    text: central.displayText
                                    font: central.font
                                    color: Theme.colors.onSurface
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                }
                                background: Rectangle {
                                    radius: 10
                                    color: Theme.colors.surfaceContainerLowest
                                    border.width: central.activeFocus ? 2 : 1
                                    border.color: form.centralError.length > 0 ? Theme.colors.error
                                                  : central.activeFocus ? Theme.inputFocusedBorder
                                                  : Theme.inputBorder
                                }
                            }
                            RoundIconButton {
                                objectName: "newCentral"
                                buttonIcon: "add"
                                tooltip: "Nueva central"
                                onClicked: MorvaneNav.openSubscreen(screen, screen.centralEditor, {
                                    onSaved: c => { if (screen.alive) form.centralId = c.id }
                                })
                            }
                            RoundIconButton {
                                objectName: "editCentral"
                                visible: form.hasCentral
                                buttonIcon: "edit"
                                tooltip: "Editar central"
                                onClicked: MorvaneNav.openSubscreen(screen, screen.centralEditor,
                                                               { centralId: form.centralId })
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "accountCentralNote"
                            visible: text.length > 0
                            width: parent.width
                            text: form.centralError.length > 0 ? form.centralError : form.centralHelp
                            color: form.centralError.length > 0 ? Theme.colors.error : Theme.softText
                            font.pixelSize: Theme.text.bodySmall.size
                            wrapMode: Text.Wrap
                        }
                    }
                    FormField {
                        objectName: "accountUser"
                        width: parent.width
                        label: "Interno"
                        text: form.username
                        error: form.usernameError
                        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                        onTextChanged: form.username = text
                        onAccepted: screen.submit()
                    }
                    FormField {
                        objectName: "accountPassword"
                        width: parent.width
                        label: "Contraseña SIP"
                        text: form.password
                        echoMode: form.passwordShown ? TextInput.Normal : TextInput.Password
                        help: form.passwordHelp
                        error: form.passwordError
                        endIcon: form.passwordShown ? "visibility_off" : "visibility"
                        endTooltip: form.passwordShown ? "Ocultar contraseña" : "Mostrar contraseña"
                        onEndClicked: form.passwordShown = !form.passwordShown
                        onTextChanged: form.password = text
                        onAccepted: screen.submit()
                    }
                    FormField {
                        objectName: "accountLabel"
                        width: parent.width
                        label: "Nombre de la línea (opcional)"
                        help: "Por ejemplo \"Oficina\""
                        text: form.label
                        onTextChanged: form.label = text
                        onAccepted: screen.submit()
                    }
                    FormField {
                        objectName: "accountTags"
                        width: parent.width
                        label: "Etiquetas (opcional)"
                        help: "Separadas por coma, para filtrar en Líneas. Por ejemplo \"Ventas, Turno noche\""
                        text: form.tags
                        onTextChanged: form.tags = text
                        onAccepted: screen.submit()
                    }
                    FormField {
                        objectName: "accountDisplayName"
                        width: parent.width
                        label: "Nombre visible para quien recibe (opcional)"
                        text: form.displayName
                        error: form.displayNameError
                        onTextChanged: form.displayName = text
                        onAccepted: screen.submit()
                    }

                    // "Avanzado", open at first when an authentication user is set.
                    Column {
                        id: advanced
                        property bool open: form.advancedInitiallyOpen
                        width: parent.width
                        spacing: 12
                        ItemDelegate {
                            objectName: "advancedToggle"
                            width: parent.width
                            height: 40
                            leftPadding: 0
                            onClicked: advanced.open = !advanced.open
                            background: Item {}
                            contentItem: Row {
                                spacing: 6
                                MorvaneIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    icon: advanced.open ? "expand_less" : "expand_more"
                                    size: 22
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Avanzado"
                                    color: Theme.colors.onSurface
                                    font.pixelSize: Theme.text.titleSmall.size
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                        FormField {
                            objectName: "accountAuthUser"
                            visible: advanced.open
                            width: parent.width
                            label: "Usuario de autenticación"
                            help: "Dejar vacío: en Asterisk es el mismo interno. No es la contraseña."
                            warning: form.authUsernameWarning
                            error: form.authUsernameError
                            text: form.authUsername
                            onTextChanged: form.authUsername = text
                            onAccepted: screen.submit()
                        }
                    }
                }
            }

            // From the end: "Guardar y registrar" last on the row, and on a row of its own when
            // the two do not fit side by side.
            Flow {
                objectName: "accountSaveButtons"
                Layout.fillWidth: true
                Layout.preferredWidth: column.width
                layoutDirection: Qt.RightToLeft
                spacing: 12
                ActionButton {
                    objectName: "saveAndRegister"
                    text: "Guardar y registrar"
                    leadingIcon: "how_to_reg"
                    busy: form.saving
                    enabled: !form.saving
                    onClicked: screen.save(true)
                }
                ActionButton {
                    objectName: "saveWithoutRegistering"
                    text: "Guardar sin registrar"
                    kind: "outlined"
                    enabled: !form.saving
                    onClicked: screen.save(false)
                }
            }

            // For an existing line only: its audio profile and ringtone (following the central
            // chosen in the form), its mute defaults, its answering machine and its deletion.
            Loader {
                objectName: "audioProfileLoader"
                active: !form.isNew
                Layout.fillWidth: true
                sourceComponent: screen.audioProfileField
                onLoaded: {
                    item.level = "line"
                    item.ownerId = Qt.binding(() => form.lineId)
                    item.centralId = Qt.binding(() => form.centralId)
                }
            }
            Loader {
                objectName: "ringtoneLoader"
                active: !form.isNew
                Layout.fillWidth: true
                sourceComponent: screen.ringtoneField
                onLoaded: {
                    item.level = "line"
                    item.ownerId = Qt.binding(() => form.lineId)
                    item.centralId = Qt.binding(() => form.centralId)
                }
            }
            Loader {
                objectName: "muteDefaultsLoader"
                active: !form.isNew
                Layout.fillWidth: true
                sourceComponent: screen.muteDefaultsField
                onLoaded: item.lineId = Qt.binding(() => form.lineId)
            }
            Loader {
                objectName: "autoAnswerLoader"
                active: !form.isNew
                Layout.alignment: Qt.AlignLeft
                sourceComponent: screen.autoAnswerEntry
                onLoaded: {
                    item.lineId = Qt.binding(() => form.lineId)
                    item.lineTitle = Qt.binding(() => screen.account ? screen.account.title : "")
                }
            }
            ActionButton {
                objectName: "deleteAccount"
                visible: !form.isNew
                Layout.alignment: Qt.AlignRight
                text: "Borrar cuenta"
                leadingIcon: "delete"
                kind: "danger"
                enabled: !form.saving
                onClicked: screen.askDelete()
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                objectName: "passwordStorageNote"
                text: CallAccount.plainPasswordStorage
                      ? "La contraseña se guarda sin cifrar en un archivo de esta computadora."
                      : "La contraseña se guarda en el llavero del sistema."
                wrapMode: Text.Wrap
                color: Theme.softText
                font.pixelSize: Theme.text.bodySmall.size
            }
        }
    }
}
