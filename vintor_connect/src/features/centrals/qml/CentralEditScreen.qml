pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.Centrals

// Creates, edits or deletes one central. Saving an existing central lays its connection over
// its lines, which register again.
MorvaneSideScreen {
    id: screen
    objectName: "centralEditScreen"
    // The central to edit; empty for a new one.
    property string centralId
    // Called with the saved central while the screen is still shown.
    property var onSaved: null
    // The central's audio profile and ringtone fields, views of a module built after this one,
    // given by the composition; without them the editor shows neither.
    property Component audioProfileField: null
    property Component ringtoneField: null
    // The central's feature codes screen "Códigos de esta central" opens, a view of a module
    // built after this one, given by the composition; without it the button is not offered.
    property Component codesScreen: null
    title: form.stackTitle
    readonly property alias form: form

    CentralEditForm {
        id: form
        sources: CentralViews
        Component.onCompleted: start(screen.centralId)
    }

    function save() {
        // Where the toast shows should the screen have left its stack while the lines took
        // the new connection.
        const anchor = screen.parent
        form.saveFromView().then(result => {
            if (!result.ok)
                return
            const shown = screen.parent !== null
            if (shown && screen.onSaved)
                screen.onSaved(result.value)
            MorvaneToast.show(shown ? screen : anchor, result.toast, ToastType.Success)
            if (shown)
                MorvaneNav.pop(screen)
        })
    }
    function askDelete() {
        const refusal = form.deleteRefusal()
        if (refusal.length > 0) {
            MorvaneToast.show(screen, refusal, ToastType.Error)
            return
        }
        deleteDialog.open().then(ok => {
            if (ok !== true)
                return
            form.removeFromView().then(result => { if (result.ok) MorvaneNav.pop(screen) })
        })
    }
    MorvaneDialog {
        id: deleteDialog
        title: "Borrar central"
        icon: "delete"
        text: "Se borra " + form.openedTitle + "."
        MorvaneDialogAction { objectName: "keepCentral"; text: "No"; value: false }
        MorvaneDialogAction {
            objectName: "confirmDelete"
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
                        objectName: "centralName"
                        width: parent.width
                        label: "Nombre (opcional)"
                        help: "Por ejemplo \"Oficina central\""
                        text: form.name
                        onTextChanged: form.name = text
                    }
                    FormField {
                        objectName: "centralDomain"
                        width: parent.width
                        label: "Host o IP"
                        placeholder: "pbx.ejemplo.com"
                        text: form.domain
                        error: form.domainError
                        onTextChanged: form.domain = text
                        onAccepted: screen.save()
                    }
                    Row {
                        width: parent.width
                        spacing: 16
                        FormField {
                            objectName: "centralPort"
                            width: (parent.width - 16) * 0.45
                            label: "Puerto"
                            text: form.port
                            error: form.portError
                            inputMethodHints: Qt.ImhDigitsOnly
                            validator: RegularExpressionValidator { regularExpression: /[0-9]{0,5}/ }
                            onTextChanged: form.port = text
                            onAccepted: screen.save()
                        }
                        Column {
                            width: (parent.width - 16) * 0.55
                            spacing: 6
                            Text {
                                textFormat: Text.PlainText
                                text: "Transporte"
                                color: Theme.colors.onSurfaceVariant
                                font.pixelSize: Theme.text.labelLarge.size
                                font.weight: Font.Medium
                            }
                            PlainComboBox {
                                id: transport
                                objectName: "centralTransport"
                                width: parent.width
                                height: 44
                                model: form.transports
                                currentIndex: form.transportIndex
                                onActivated: index => form.transportIndex = index
                                font.pixelSize: Theme.text.bodyLarge.size
                                delegate: DropdownItem { combo: transport }
                                // Cut with an ellipsis short of the arrows (the box keeps their room), not under them.
                                contentItem: Text {
                                    textFormat: Text.PlainText
                                    objectName: "centralTransportText"
                                    leftPadding: Math.max(0, 12 - transport.leftPadding)
                                    rightPadding: 0
                                    text: transport.displayText
                                    font: transport.font
                                    color: Theme.colors.onSurface
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                }
                                background: Rectangle {
                                    radius: 10
                                    color: Theme.colors.surfaceContainerLowest
                                    border.width: transport.activeFocus ? 2 : 1
                                    border.color: transport.activeFocus ? Theme.inputFocusedBorder
                                                                        : Theme.inputBorder
                                }
                            }
                        }
                    }
                    FormField {
                        objectName: "centralGateway"
                        visible: form.needsGateway
                        width: parent.width
                        label: "Gateway WebSocket (wss://...)"
                        placeholder: "wss://pbx.ejemplo.com:8089/ws"
                        text: form.wsUrl
                        error: form.wsUrlError
                        onTextChanged: form.wsUrl = text
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: !form.isNew
                Layout.fillWidth: true
                text: "Las cuentas de esta central toman los datos nuevos; las registradas se vuelven a registrar."
                wrapMode: Text.Wrap
                color: Theme.softText
                font.pixelSize: Theme.text.bodySmall.size
            }
            ActionButton {
                objectName: "saveCentral"
                Layout.alignment: Qt.AlignRight
                text: "Guardar"
                leadingIcon: "save"
                enabled: !form.busy
                onClicked: screen.save()
            }
            // Stored at once by themselves, apart from "Guardar".
            Loader {
                objectName: "centralAudioProfileLoader"
                active: !form.isNew
                Layout.fillWidth: true
                sourceComponent: screen.audioProfileField
                onLoaded: {
                    item.level = "central"
                    item.ownerId = Qt.binding(() => form.centralId)
                }
            }
            Loader {
                objectName: "centralRingtoneLoader"
                active: !form.isNew
                Layout.fillWidth: true
                sourceComponent: screen.ringtoneField
                onLoaded: {
                    item.level = "central"
                    item.ownerId = Qt.binding(() => form.centralId)
                }
            }
            ActionButton {
                objectName: "centralCodes"
                visible: !form.isNew && screen.codesScreen !== null
                Layout.alignment: Qt.AlignRight
                text: "Códigos de esta central"
                leadingIcon: "tag"
                kind: "outlined"
                onClicked: MorvaneNav.openSubscreen(screen, screen.codesScreen, { centralId: form.centralId })
            }
            ActionButton {
                objectName: "deleteCentral"
                visible: !form.isNew
                Layout.alignment: Qt.AlignRight
                text: "Borrar central"
                leadingIcon: "delete"
                kind: "danger"
                enabled: !form.busy
                onClicked: screen.askDelete()
            }
        }
    }
}
