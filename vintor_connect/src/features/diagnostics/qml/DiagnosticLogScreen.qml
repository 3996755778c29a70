import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.Diagnostics

// "Log de diagnóstico": the session's log, newest first, with the report's export and copy.
MorvaneSideScreen {
    id: screen
    objectName: "diagnosticLogScreen"
    title: "Log de diagnóstico"
    Component.onCompleted: Diagnostics.watchLog(true)
    // At the exit the singleton may be gone before the screen.
    Component.onDestruction: if (Diagnostics) Diagnostics.watchLog(false)

    function copyReport() {
        Diagnostics.copyReport().then(result => {
            if (result.ok && screen.parent !== null)
                MorvaneToast.show(screen, "Log copiado", ToastType.Success)
        })
    }
    function exportReport() {
        Diagnostics.exportReport().then(result => {
            if (screen.parent === null)
                return
            if (!result.ok)
                MorvaneToast.show(screen, result.message, ToastType.Error)
            else if (result.value === "saved")
                MorvaneToast.show(screen, "Log exportado", ToastType.Success)
        })
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: "Lo que pasó desde que se abrió la app. Se borra al cerrarla. Al exportar se "
                  + "suman el estado de las líneas y el log SIP, sin contraseñas."
            wrapMode: Text.Wrap
            color: Theme.softText
            font.pixelSize: Theme.text.bodyMedium.size
        }
        Row {
            spacing: 10
            ActionButton {
                objectName: "exportLog"
                text: "Exportar"
                leadingIcon: "download"
                onClicked: screen.exportReport()
            }
            ActionButton {
                objectName: "copyLog"
                text: "Copiar"
                leadingIcon: "content_copy"
                kind: "tonal"
                onClicked: screen.copyReport()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.colors.outlineVariant
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ListView {
                id: entries
                objectName: "logEntries"
                anchors.fill: parent
                clip: true
                model: Diagnostics.logRows
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: TextEdit {
                    textFormat: Text.PlainText
                    required property string line
                    width: ListView.view.width
                    text: line
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    topPadding: 2
                    bottomPadding: 2
                    color: Theme.colors.onSurface
                    selectionColor: Theme.colors.primaryContainer
                    selectedTextColor: Theme.colors.onPrimaryContainer
                    font.family: Theme.monoFamily
                    font.pixelSize: Theme.text.bodySmall.size
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "logEmpty"
                visible: entries.count === 0
                anchors.centerIn: parent
                text: "Todavía no hay nada"
                color: Theme.softText
                font.pixelSize: Theme.text.bodyLarge.size
            }
        }
    }
}
