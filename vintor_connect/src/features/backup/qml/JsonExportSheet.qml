import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Backup

// The export's text, to copy or save; it stays open after either and closes by its button.
MorvaneModalSheet {
    id: sheet
    objectName: "jsonExportSheet"
    required property BackupSectionModel backup
    property string json
    property string summary
    property string fileName
    title: "Exportar configuración"
    subtitle: summary
    icon: "upload"
    width: parent ? parent.width : 640

    Rectangle {
        objectName: "jsonBox"
        width: parent ? parent.width : 0
        height: Math.min(jsonText.implicitHeight + 24, 420)
        radius: 8
        color: Theme.colors.surfaceContainer
        Flickable {
            anchors.fill: parent
            anchors.margins: 12
            contentHeight: jsonText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            TextEdit {
                id: jsonText
                textFormat: Text.PlainText
                objectName: "jsonText"
                width: parent.width
                text: sheet.json
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                color: Theme.colors.onSurface
                font.family: "DejaVu Sans Mono"
                font.pixelSize: 12 * Theme.textScale
            }
        }
    }

    actions: [
        ActionButton {
            objectName: "copyJson"
            kind: "text"
            leadingIcon: "content_copy"
            text: "Copiar"
            onClicked: {
                sheet.backup.copy(sheet.json)
                MorvaneToast.show(sheet, "Copiado al portapapeles", ToastType.Success)
            }
        },
        ActionButton {
            objectName: "saveJson"
            kind: "filled"
            leadingIcon: "save"
            text: "Guardar archivo…"
            onClicked: sheet.backup.saveFile(sheet.json, sheet.fileName).then(result => {
                if (!sheet)
                    return
                if (result.toast.length > 0)
                    MorvaneToast.show(sheet, result.toast,
                                      result.ok ? ToastType.Success : ToastType.Error)
            })
        }
    ]
}
