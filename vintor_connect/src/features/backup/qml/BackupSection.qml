pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.Backup

// The export and import of the configuration: a card with both actions, their dialogs
// (what to include; what to import and how) and their sheets.
MorvaneCard {
    id: section
    objectName: "backupSection"
    padding: 0
    implicitHeight: rows.implicitHeight

    BackupSectionModel { id: backup; sources: BackupViews }
    readonly property BackupSectionModel backupModel: backup

    Column {
        id: rows
        width: parent.width
        SettingsRow {
            objectName: "exportRow"
            leadingIcon: "upload"
            title: "Exportar configuración"
            subtitle: "Centrales, cuentas, agenda y códigos en un JSON; elegís qué incluir"
            onClicked: section.startExport()
        }
        Rectangle { x: 16; width: parent.width - 32; height: 1; color: Theme.colors.outlineVariant }
        SettingsRow {
            objectName: "importRow"
            leadingIcon: "download"
            title: "Importar configuración"
            subtitle: "Pegá el JSON o abrí un archivo; elegís qué importar"
            // Until the import is done (its lines go into the SIP engine one by one), the
            // row turns and takes no second import.
            busy: backup.importing
            enabled: !backup.importing
            onClicked: section.startImport()
        }
    }

    component SettingsRow: ItemDelegate {
        id: row
        property string leadingIcon
        property string title
        property string subtitle
        property bool busy: false
        width: parent ? parent.width : 0
        height: Math.max(64, implicitContentHeight + 24)
        // Reached with Tab; a click leaves the focus where it was.
        focusPolicy: Qt.TabFocus
        FocusRing { gap: -2; controlRadius: 8 }
        background: Rectangle {
            color: row.hovered ? Theme.colors.surfaceContainer
                               : MorvaneUi.withAlpha(Theme.colors.surface, 0)
        }
        contentItem: RowLayout {
            spacing: 0
            MorvaneIcon { icon: row.leadingIcon; size: 24; Layout.leftMargin: 4 }
            Column {
                Layout.fillWidth: true
                Layout.leftMargin: 14
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.title
                    wrapMode: Text.Wrap
                    color: Theme.colors.onSurface
                    font.pixelSize: Theme.text.titleMedium.size
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.subtitle
                    wrapMode: Text.Wrap
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: Theme.text.bodyMedium.size
                }
            }
            BusyIndicator {
                objectName: row.objectName + "Busy"
                visible: row.busy
                running: row.busy
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                Layout.rightMargin: 4
            }
        }
    }

    component PasswordWarning: Rectangle {
        property alias text: warningText.text
        radius: 8
        color: Theme.colors.errorContainer
        implicitHeight: warningText.implicitHeight + 24
        MorvaneIcon {
            id: warningIcon
            icon: "warning"
            size: 20
            x: 12
            y: 12
            color: Theme.colors.onErrorContainer
        }
        Text {
            id: warningText
            textFormat: Text.PlainText
            objectName: "passwordWarning"
            anchors.left: warningIcon.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 12
            wrapMode: Text.Wrap
            color: Theme.colors.onErrorContainer
            font.pixelSize: Theme.text.bodyMedium.size
        }
    }

    function countLabel(row) { return row.label + " (" + row.count + ")" }

    function toastKind(result) {
        return !result.ok ? ToastType.Error : result.value.length > 0 ? ToastType.Warning
                                                                      : ToastType.Success
    }

    function startExport() {
        backup.refreshCounts()
        exportDialog.open(section)
    }

    function startImport() {
        const sheet = importSheet.createObject(null) as JsonImportSheet
        sheet.accepted.connect(() => { if (section) importDialog.open(section) })
        MorvaneModal.openBottomSheet(section, sheet, 0.9)
    }

    MorvaneDialog {
        id: exportDialog
        objectName: "exportDialog"
        title: "Exportar configuración"
        icon: "upload"
        content: Column {
            id: choice
            objectName: "exportChoice"
            width: parent ? parent.width : 440
            spacing: 4
            property var chosen: Array.from(backup.exportSections).filter(r => r.count > 0).map(r => r.key)
            property bool passwords: false
            readonly property bool linesChosen: chosen.indexOf("accounts") >= 0
            Text {
                textFormat: Text.PlainText
                text: "Qué incluir en el archivo:"
                color: Theme.colors.onSurface
                font.pixelSize: Theme.text.bodyLarge.size
            }
            Repeater {
                model: section.backupModel.exportSections
                delegate: PlainCheckBox {
                    font.pixelSize: Theme.text.bodyLarge.size
                    required property var modelData
                    objectName: "export_" + modelData.key
                    text: section.countLabel(modelData)
                    enabled: modelData.count > 0
                    checked: choice.chosen.indexOf(modelData.key) >= 0
                    onToggled: {
                        const next = choice.chosen.filter(k => k !== modelData.key)
                        if (checked)
                            next.push(modelData.key)
                        choice.chosen = next
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.colors.outlineVariant }
            PlainCheckBox {
                font.pixelSize: Theme.text.bodyLarge.size
                objectName: "exportPasswords"
                text: "Incluir las contraseñas SIP"
                enabled: choice.linesChosen
                checked: choice.passwords && choice.linesChosen
                onToggled: choice.passwords = checked
            }
            PasswordWarning {
                visible: choice.passwords && choice.linesChosen
                width: parent.width
                text: "Las contraseñas van en el archivo sin cifrar: cualquiera que lo abra puede usar tus líneas. No lo mandes por chat ni por mail, guardalo en un lugar seguro y borralo cuando ya no lo necesites."
            }
        }
        MorvaneDialogAction { objectName: "exportCancel"; text: "Cancelar"; value: false; kind: "text" }
        MorvaneDialogAction { objectName: "exportConfirm"; text: "Exportar"; value: true }
        onClosed: value => {
            if (value !== true || !section || !contentItem)
                return
            const chosen = contentItem.chosen
            if (chosen.length === 0) {
                MorvaneToast.show(section, "No elegiste nada para exportar", ToastType.Error)
                return
            }
            const passwords = contentItem.passwords && contentItem.linesChosen
            backup.exportText(chosen, passwords).then(result => {
                if (!section || !result.ok)
                    return
                const sheet = exportSheet.createObject(null, {
                    json: result.value,
                    summary: backup.exportSummary(chosen, passwords),
                    fileName: backup.exportFileName()
                })
                MorvaneModal.openBottomSheet(section, sheet, 0.9)
            })
        }
    }

    MorvaneDialog {
        id: importDialog
        objectName: "importDialog"
        title: "Importar configuración"
        icon: "download"
        content: Column {
            id: picks
            objectName: "importChoice"
            width: parent ? parent.width : 440
            spacing: 4
            property var chosen: Array.from(backup.importSections).map(r => r.key)
            property bool passwords: backup.importHasPasswords
            property bool replace: false
            readonly property bool linesChosen: chosen.indexOf("accounts") >= 0
            Text {
                textFormat: Text.PlainText
                text: "Qué importar del archivo:"
                color: Theme.colors.onSurface
                font.pixelSize: Theme.text.bodyLarge.size
            }
            Repeater {
                model: section.backupModel.importSections
                delegate: PlainCheckBox {
                    font.pixelSize: Theme.text.bodyLarge.size
                    required property var modelData
                    objectName: "import_" + modelData.key
                    text: section.countLabel(modelData)
                    checked: picks.chosen.indexOf(modelData.key) >= 0
                    onToggled: {
                        const next = picks.chosen.filter(k => k !== modelData.key)
                        if (checked)
                            next.push(modelData.key)
                        picks.chosen = next
                    }
                }
            }
            Rectangle {
                visible: backup.importHasPasswords
                width: parent.width; height: 1; color: Theme.colors.outlineVariant
            }
            PlainCheckBox {
                font.pixelSize: Theme.text.bodyLarge.size
                objectName: "importPasswords"
                visible: backup.importHasPasswords
                text: "Importar las contraseñas SIP del archivo"
                enabled: picks.linesChosen
                checked: picks.passwords && picks.linesChosen
                onToggled: picks.passwords = checked
            }
            PasswordWarning {
                visible: backup.importHasPasswords
                width: parent.width
                text: backup.importPasswordWarning
            }
            Rectangle { width: parent.width; height: 1; color: Theme.colors.outlineVariant }
            PlainRadioButton {
                id: merge
                font.pixelSize: Theme.text.bodyLarge.size
                objectName: "importMerge"
                checked: !picks.replace
                text: "Combinar"
                onToggled: if (checked) picks.replace = false
            }
            Text {
                textFormat: Text.PlainText
                objectName: "importMergeNote"
                leftPadding: merge.leftPadding + merge.indicator.width + merge.spacing
                text: "Agrega lo nuevo y reemplaza lo que ya estaba"
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: Theme.text.bodySmall.size
            }
            PlainRadioButton {
                id: replace
                font.pixelSize: Theme.text.bodyLarge.size
                objectName: "importReplace"
                checked: picks.replace
                text: "Reemplazar todo"
                onToggled: if (checked) picks.replace = true
            }
            Text {
                textFormat: Text.PlainText
                objectName: "importReplaceNote"
                leftPadding: replace.leftPadding + replace.indicator.width + replace.spacing
                text: "Borra lo actual de cada sección elegida"
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: Theme.text.bodySmall.size
            }
        }
        MorvaneDialogAction { objectName: "importCancel"; text: "Cancelar"; value: false; kind: "text" }
        MorvaneDialogAction { objectName: "importConfirm"; text: "Importar"; value: true }
        onClosed: value => {
            if (value !== true || !section || !contentItem)
                return
            const chosen = contentItem.chosen
            if (chosen.length === 0) {
                MorvaneToast.show(section, "No elegiste nada para importar", ToastType.Error)
                return
            }
            const passwords = contentItem.passwords && contentItem.linesChosen
            backup.importChosen(chosen, passwords, contentItem.replace).then(result => {
                if (section)
                    MorvaneToast.show(section, result.toast, section.toastKind(result))
            })
        }
    }

    Component {
        id: exportSheet
        JsonExportSheet { backup: section.backupModel }
    }
    Component {
        id: importSheet
        JsonImportSheet { backup: section.backupModel }
    }
}
