pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.FeatureCodes

// The general feature codes, or those that apply to one central, by group; for a central each
// row offers to personalise, hide, show again or go back to the general code.
MorvaneSideScreen {
    id: screen
    objectName: "featureCodesScreen"
    // The central to show first; empty for the general codes.
    property string centralId
    title: "Códigos de la central"
    readonly property alias model: codesModel

    FeatureCodesScreenModel {
        id: codesModel
        sources: FeatureCodeViews
        Component.onCompleted: centralId = screen.centralId
        onFailed: message => MorvaneToast.show(screen, message, ToastType.Error)
    }
    Component {
        id: editor
        FeatureCodeEditScreen {}
    }
    function openEditor(key) {
        MorvaneNav.openSubscreen(screen, editor, codesModel.editorProperties(key))
    }
    function runOption(key, option) {
        if (option === "Personalizar" || option === "Editar") {
            openEditor(key)
            return
        }
        codesModel.runOption(key, option)
    }
    function askReset() {
        resetDialog.open().then(ok => { if (ok === true) codesModel.reset() })
    }
    MorvaneDialog {
        id: resetDialog
        title: codesModel.resetText
        icon: "restore"
        text: codesModel.resetDialogText
        MorvaneDialogAction { objectName: "keepCodes"; text: "No"; value: false }
        MorvaneDialogAction {
            objectName: "confirmReset"
            text: codesModel.resetConfirmText
            value: true
            kind: "danger"
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }
    FeatureCodeGroupHeadings { id: headings }
    ListView {
        id: list
        objectName: "featureCodeList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: codesModel.rows
        // A row's menu may still be closing when its row changes: rows are kept for reuse
        // rather than destroyed under it.
        reuseItems: true
        readonly property real columnWidth: Math.min(width - 48, 620)
        readonly property real columnX: (width - columnWidth) / 2
        // The room of the heading above the first row, and of the margin under the last.
        topMargin: heading.height
        bottomMargin: 32

        section.property: "group"
        section.delegate: headings.screenHeading

        // Above the first row, scrolling with the rows.
        ColumnLayout {
            id: heading
            parent: list.contentItem
            x: list.columnX
            y: list.originY - height
            width: list.columnWidth
            spacing: 12
            // The list keeps its first row where it is as the heading's texts take their lines
            // once the screen has its width: a list left at its top shows the heading whole.
            property real laidOut: 0
            onHeightChanged: {
                const atTop = list.contentY < list.originY - laidOut + 1
                laidOut = height
                if (atTop)
                    list.contentY = list.originY - height
            }
            Item { implicitHeight: 12 }
            Text {
                textFormat: Text.PlainText
                objectName: "featureCodesFor"
                text: "Códigos de"
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: Theme.text.labelLarge.size
                font.weight: Font.Medium
            }
            PlainComboBox {
                id: chooser
                objectName: "featureCodesCentral"
                Layout.fillWidth: true
                implicitHeight: 44
                model: codesModel.choices
                currentIndex: codesModel.centralIndex
                onActivated: index => codesModel.centralIndex = index
                font.pixelSize: Theme.text.bodyLarge.size
                delegate: DropdownItem { combo: chooser }
                // Cut with an ellipsis short of the arrows (the box keeps their room), not under them.
                contentItem: Text {
                    textFormat: Text.PlainText
                    objectName: "featureCodesCentralText"
                    leftPadding: Math.max(0, 12 - chooser.leftPadding)
                    rightPadding: 0
                    text: chooser.displayText
                    font: chooser.font
                    color: Theme.colors.onSurface
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    radius: 10
                    color: Theme.colors.surfaceContainerLowest
                    border.width: chooser.activeFocus ? 2 : 1
                    border.color: chooser.activeFocus ? Theme.inputFocusedBorder : Theme.inputBorder
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "featureCodesExplanation"
                Layout.fillWidth: true
                text: codesModel.explanation
                wrapMode: Text.Wrap
                color: Theme.softText
                font.pixelSize: Theme.text.bodySmall.size
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                ActionButton {
                    objectName: "addFeatureCode"
                    text: codesModel.addText
                    leadingIcon: "add"
                    onClicked: screen.openEditor("")
                }
                ActionButton {
                    objectName: "resetFeatureCodes"
                    text: codesModel.resetText
                    leadingIcon: "restore"
                    kind: "outlined"
                    onClicked: screen.askReset()
                }
            }
            Item { implicitHeight: 4 }
        }

        delegate: ItemDelegate {
            id: row
            required property string key
            required property string code
            required property string label
            required property string subtitle
            required property bool hidden
            required property list<string> options
            objectName: "featureCodeRow"
            x: list.columnX
            width: list.columnWidth
            height: Math.max(60, implicitContentHeight + 16)
            // A hidden row does nothing when tapped; its menu still shows the code again.
            onClicked: if (!hidden) screen.openEditor(key)
            background: Rectangle {
                color: row.hovered ? Theme.colors.surfaceContainer : Theme.colors.surfaceContainerLow
                border.width: 1
                border.color: MorvaneUi.withAlpha(Theme.colors.outlineVariant, 90)
                radius: 8
            }
            contentItem: CodeRowContent {
                code: row.code
                label: row.label
                subtitle: row.subtitle
                hidden: row.hidden
                options: row.options
                onOptionChosen: option => screen.runOption(row.key, option)
            }
        }
    }

    // A row's code, texts and options menu.
    component CodeRowContent: RowLayout {
        id: content
        property string code
        property string label
        property string subtitle
        property bool hidden
        property list<string> options
        signal optionChosen(string option)
        spacing: 14
        opacity: hidden ? 0.5 : 1
        Text {
            textFormat: Text.PlainText
            objectName: "featureCodeValue"
            Layout.preferredWidth: 72
            text: content.code
            font.family: Theme.monoFamily
            font.pixelSize: Theme.text.bodyLarge.size
            color: Theme.colors.onSurface
            elide: Text.ElideRight
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                textFormat: Text.PlainText
                objectName: "featureCodeLabel"
                width: parent.width
                text: content.label
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.pixelSize: Theme.text.titleSmall.size
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                objectName: "featureCodeSubtitle"
                width: parent.width
                text: content.subtitle
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: Theme.text.bodySmall.size
            }
        }
        RoundIconButton {
            id: optionsButton
            objectName: "featureCodeOptions"
            visible: content.options.length > 0
            buttonIcon: "more_vert"
            tooltip: "Opciones en esta central"
            onClicked: optionsMenu.popup(optionsButton, 0, optionsButton.height)
            Menu {
                id: optionsMenu
                objectName: "featureCodeMenu"
                Repeater {
                    model: content.options
                    PlainMenuItem {
                        required property string modelData
                        objectName: "featureCodeOption"
                        text: modelData
                        onTriggered: content.optionChosen(modelData)
                    }
                }
            }
        }
    }
}
