pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.AutoAnswer

// The greeting library: play, make general, delete, and open one to edit it.
MorvaneSideScreen {
    id: screen
    objectName: "greetingsScreen"
    title: "Grabaciones del contestador"
    // The player of a greeting (`AudioPlayButton`, a view of a module built after this one),
    // given by the composition and handed on to the greeting editor; without one the cards
    // leave the player out.
    property Component playButton: null

    GreetingListModel { id: library; sources: AutoAnswerViews }
    Component {
        id: editor
        GreetingEditScreen {}
    }
    function askDelete(greetingId) {
        deleteDialog.text = library.deleteQuestion(greetingId)
        deleteDialog.open().then(ok => {
            if (ok === true)
                library.remove(greetingId)
        })
    }
    MorvaneDialog {
        id: deleteDialog
        title: "Borrar grabación"
        icon: "delete"
        MorvaneDialogAction { objectName: "keepGreeting"; text: "No"; value: false }
        MorvaneDialogAction {
            objectName: "confirmDeleteGreeting"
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
            spacing: 14
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: "Lo que escucha quien llama cuando atiende el contestador. La general la usan todas las líneas, salvo las que eligen una propia en su contestador."
                wrapMode: Text.Wrap
                color: Theme.softText
                font.pixelSize: Theme.text.bodySmall.size
            }
            ActionButton {
                objectName: "newGreeting"
                Layout.alignment: Qt.AlignRight
                text: "Nueva grabación"
                leadingIcon: "add"
                onClicked: MorvaneNav.openSubscreen(screen, editor, { playButton: screen.playButton })
            }
            Text {
                textFormat: Text.PlainText
                objectName: "noGreetings"
                visible: library.rows.count === 0
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Todavía no hay grabaciones."
                color: Theme.softText
                font.pixelSize: Theme.text.bodyLarge.size
            }
            Repeater {
                model: library.rows
                delegate: MorvaneCard {
                    id: card
                    required property string greetingId
                    required property string name
                    required property string path
                    required property string detail
                    required property bool general
                    objectName: "greetingCard"
                    Layout.fillWidth: true
                    implicitHeight: cardRow.implicitHeight + 2 * padding
                    TapHandler {
                        onTapped: MorvaneNav.openSubscreen(screen, editor, {
                            greetingId: card.greetingId,
                            playButton: screen.playButton
                        })
                    }
                    RowLayout {
                        id: cardRow
                        anchors.fill: parent
                        spacing: 12
                        Loader {
                            sourceComponent: screen.playButton
                            onLoaded: item.path = Qt.binding(() => card.path)
                        }
                        Column {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                textFormat: Text.PlainText
                                objectName: "greetingTitle"
                                width: parent.width
                                text: card.name
                                elide: Text.ElideRight
                                color: Theme.colors.onSurface
                                font.pixelSize: Theme.text.titleMedium.size
                                font.weight: Font.DemiBold
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "greetingDetail"
                                width: parent.width
                                text: card.detail
                                elide: Text.ElideRight
                                color: Theme.colors.onSurfaceVariant
                                font.pixelSize: Theme.text.bodyMedium.size
                            }
                        }
                        MorvaneIcon {
                            visible: card.general
                            icon: "star"
                            size: 22
                            color: Theme.colors.primary
                            ToolTip.visible: generalHover.hovered
                            ToolTip.text: "Es la general"
                            HoverHandler { id: generalHover }
                        }
                        RoundIconButton {
                            objectName: "makeGeneral"
                            visible: !card.general
                            buttonIcon: "star"
                            tooltip: "Usar como general"
                            onClicked: library.setGeneral(card.greetingId)
                        }
                        RoundIconButton {
                            objectName: "deleteGreeting"
                            buttonIcon: "delete"
                            tooltip: "Borrar"
                            onClicked: screen.askDelete(card.greetingId)
                        }
                    }
                }
            }
        }
    }
}
