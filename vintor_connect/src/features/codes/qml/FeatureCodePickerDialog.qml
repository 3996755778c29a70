pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.FeatureCodes

// The feature-code picker: the usable codes of one kind for one central, with a search; a code
// that needs a value asks it first. `pick(centralId, inCall)` completes with the text to dial
// or send, or with nothing when cancelled or when its caller went away meanwhile.
Item {
    id: picker
    visible: false
    property string centralId
    property bool inCall: false
    property var _chosen: null

    function pick(central, forCall) {
        centralId = central || ""
        inCall = forCall === true
        return new Promise(resolve => {
            codes.open().then(() => {
                const chosen = picker._chosen
                picker._chosen = null
                if (!chosen || !picker.parent) {
                    resolve(null)
                    return
                }
                if (!chosen.needsArgument) {
                    resolve(picker._text(chosen.key, ""))
                    return
                }
                argument.row = chosen
                argument.open().then(ok => {
                    const text = argument.typed.trim()
                    if (ok !== true || text.length === 0 || !picker.parent) {
                        resolve(null)
                        return
                    }
                    resolve(picker._text(chosen.key, text))
                })
            })
        })
    }
    function _text(key, value) {
        const result = pickerModel.dialText(key, value)
        if (!result.ok) {
            MorvaneToast.show(picker.parent, result.message, ToastType.Error)
            return null
        }
        return result.value
    }

    FeatureCodeGroupHeadings { id: headings }
    FeatureCodePickerModel {
        id: pickerModel
        sources: FeatureCodeViews
        centralId: picker.centralId
        inCall: picker.inCall
    }

    MorvaneDialog {
        id: codes
        title: pickerModel.title
        icon: "tag"
        content: Item {
            id: sheet
            objectName: "featureCodePicker"
            implicitWidth: 440
            width: 440
            implicitHeight: sheetColumn.implicitHeight
            // The dialog takes the focus as it opens; the search takes it over from there.
            Component.onCompleted: pickerModel.query = ""
            // Qt.callLater is a function held in a property, called through call().
            onVisibleChanged: if (visible) Qt.callLater.call(Qt, search.claim)
            onParentChanged: Qt.callLater.call(Qt, search.claim)
            Column {
                id: sheetColumn
                width: parent.width
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    objectName: "featureCodePickerHeader"
                    width: parent.width
                    text: pickerModel.header
                    wrapMode: Text.Wrap
                    color: Theme.softText
                    font.pixelSize: Theme.text.bodySmall.size
                }
                TextField {
                    id: search
                    objectName: "featureCodeSearch"
                    width: parent.width
                    placeholderText: "Buscar código"
                    placeholderTextColor: Theme.placeholderText
                    leftPadding: 36
                    font.pixelSize: Theme.text.bodyLarge.size
                    onTextChanged: pickerModel.query = text
                    function claim() { if (sheet.visible) forceActiveFocus() }
                    background: Rectangle {
                        radius: 12
                        color: Theme.colors.surfaceContainerHighest
                        border.width: search.activeFocus ? 2 : 1
                        border.color: search.activeFocus ? Theme.inputFocusedBorder : Theme.inputBorder
                    }
                    MorvaneIcon {
                        icon: "search"
                        size: 18
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "featureCodePickerEmpty"
                    visible: pickerModel.rows.count === 0
                    width: parent.width
                    text: "No hay códigos. Se agregan en Ajustes > Códigos de la central."
                    wrapMode: Text.Wrap
                    color: Theme.softText
                    font.pixelSize: Theme.text.bodyMedium.size
                }
                ListView {
                    id: list
                    objectName: "featureCodePickerList"
                    visible: pickerModel.rows.count > 0
                    width: parent.width
                    height: Math.min(contentHeight,
                                     (picker.Window.window ? picker.Window.window.height : 800) / 2)
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    model: pickerModel.rows
                    section.property: "group"
                    section.delegate: headings.pickerHeading
                    delegate: ItemDelegate {
                        id: row
                        required property string key
                        required property string shownCode
                        required property string label
                        required property string description
                        required property bool needsArgument
                        required property string argLabel
                        objectName: "featureCodeChoice"
                        width: list.width
                        height: 48
                        onClicked: {
                            picker._chosen = { key: row.key, needsArgument: row.needsArgument,
                                               label: row.label, description: row.description,
                                               argLabel: row.argLabel }
                            codes.close(true)
                        }
                        background: Rectangle {
                            radius: 8
                            color: row.hovered ? Theme.colors.surfaceContainerHigh : "transparent"
                        }
                        contentItem: Row {
                            spacing: 12
                            Text {
                                textFormat: Text.PlainText
                                width: 64
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.shownCode
                                font.family: Theme.monoFamily
                                font.pixelSize: Theme.text.bodyMedium.size
                                color: Theme.colors.onSurface
                            }
                            Column {
                                width: parent.width - 76
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    textFormat: Text.PlainText
                                    width: parent.width
                                    text: row.label
                                    elide: Text.ElideRight
                                    color: Theme.colors.onSurface
                                    font.pixelSize: Theme.text.bodyMedium.size
                                    font.weight: Font.Medium
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    visible: row.description.length > 0
                                    width: parent.width
                                    text: row.description
                                    elide: Text.ElideRight
                                    color: Theme.colors.onSurfaceVariant
                                    font.pixelSize: Theme.text.bodySmall.size
                                }
                            }
                        }
                    }
                }
            }
        }
        MorvaneDialogAction { objectName: "featureCodePickerCancel"; text: "Cancelar" }
    }

    MorvaneDialog {
        id: argument
        property var row: null
        property string typed: ""
        title: row ? row.label : ""
        icon: "tag"
        content: Column {
            objectName: "featureCodeArgument"
            width: 360
            spacing: 10
            Component.onCompleted: {
                argument.typed = ""
                // Qt.callLater is a function held in a property, called through call().
                Qt.callLater.call(Qt, () => valueField.input.forceActiveFocus())
            }
            Text {
                textFormat: Text.PlainText
                visible: argument.row !== null && argument.row.description.length > 0
                width: parent.width
                text: argument.row ? argument.row.description : ""
                wrapMode: Text.Wrap
                color: Theme.softText
                font.pixelSize: Theme.text.bodySmall.size
            }
            FormField {
                id: valueField
                objectName: "featureCodeValue"
                width: parent.width
                label: argument.row ? argument.row.argLabel : "Dato"
                inputMethodHints: Qt.ImhDialableCharactersOnly
                validator: RegularExpressionValidator { regularExpression: /[0-9*#+]*/ }
                onTextChanged: argument.typed = text
                onAccepted: argument.close(true)
            }
        }
        MorvaneDialogAction { objectName: "featureCodeArgumentCancel"; text: "Cancelar"; value: false }
        MorvaneDialogAction { objectName: "featureCodeArgumentUse"; text: "Usar"; value: true; kind: "filled" }
    }
}
