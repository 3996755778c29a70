import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Backup

// Where the document to import is pasted or opened; it closes once the document passes the
// check (`accepted`), and shows the refusal under the field otherwise.
MorvaneModalSheet {
    id: sheet
    objectName: "jsonImportSheet"
    required property BackupSectionModel backup
    property string error
    signal accepted()
    title: "Importar configuración"
    subtitle: "Pegá el JSON exportado o abrí el archivo"
    icon: "download"
    width: parent ? parent.width : 640

    Column {
        width: parent ? parent.width : 0
        spacing: 12
        Row {
            spacing: 8
            ActionButton {
                objectName: "pasteJson"
                kind: "outlined"
                leadingIcon: "content_paste"
                text: "Pegar"
                onClicked: {
                    const text = sheet.backup.clipboardText()
                    if (text.trim().length === 0) {
                        MorvaneToast.show(sheet, "El portapapeles está vacío", ToastType.Error)
                        return
                    }
                    field.text = text
                    sheet.error = ""
                }
            }
            ActionButton {
                objectName: "openJson"
                kind: "outlined"
                leadingIcon: "folder_open"
                text: "Abrir archivo…"
                onClicked: sheet.backup.openFile().then(result => {
                    if (!sheet)
                        return
                    if (result.ok) {
                        field.text = result.value
                        sheet.error = ""
                    } else if (result.message.length > 0) {
                        sheet.error = result.message
                    }
                })
            }
        }
        ScrollView {
            width: parent.width
            height: Math.max(10, Math.min(18, field.lineCount)) * 16 * 1.35 + 16
            TextArea {
                id: field
                objectName: "jsonField"
                placeholderText: "{\"format\": \"vintor-connect/backup\", ...}"
                placeholderTextColor: Theme.placeholderText
                wrapMode: TextEdit.WrapAnywhere
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                font.family: "DejaVu Sans Mono"
                font.pixelSize: 12 * Theme.textScale
                color: Theme.colors.onSurface
                background: Rectangle {
                    radius: 8
                    color: Theme.colors.surface
                    border.width: 1
                    border.color: sheet.error.length > 0 ? Theme.colors.error : Theme.colors.outline
                }
                onTextChanged: sheet.error = ""
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "jsonError"
            visible: sheet.error.length > 0
            width: parent.width
            text: sheet.error
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: Theme.colors.error
            font.pixelSize: Theme.text.bodySmall.size
        }
    }

    actions: [
        ActionButton {
            objectName: "cancelImport"
            kind: "text"
            text: "Cancelar"
            onClicked: MorvaneModal.close(sheet)
        },
        ActionButton {
            objectName: "acceptImport"
            kind: "filled"
            leadingIcon: "download"
            text: "Importar"
            onClicked: {
                const text = field.text.trim()
                if (text.length === 0) {
                    sheet.error = "Pegá el JSON o abrí un archivo"
                    return
                }
                const refusal = sheet.backup.check(text)
                if (refusal.length > 0) {
                    sheet.error = refusal
                    return
                }
                sheet.accepted()
                MorvaneModal.close(sheet)
            }
        }
    ]
}
