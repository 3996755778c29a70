pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Morvane.Ui
import Vintor.Audio

// The audio profiles with the global profile and ringtone; a tap edits a profile.
MorvaneSideScreen {
    id: screen
    objectName: "audioProfilesScreen"
    title: "Perfiles de audio"

    AudioProfileListModel { id: profiles; sources: AudioViews }
    Component {
        id: editor
        AudioProfileEditScreen {}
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
            spacing: 16
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: "Qué micrófono, qué salida y dónde suena el timbre, y qué timbre suena. Cada línea usa el perfil y el timbre que tenga asignados; si no tiene, los de su central, y si tampoco, los generales. Se asignan en la edición de la cuenta o de la central; el timbre de un contacto de la agenda gana sobre todos."
                wrapMode: Text.Wrap
                color: Theme.softText
                font.pixelSize: Theme.text.bodySmall.size
            }
            MorvaneCard {
                Layout.fillWidth: true
                implicitHeight: globals.implicitHeight + 2 * padding
                Column {
                    id: globals
                    width: parent.width
                    spacing: 18
                    AudioProfileField {
                        objectName: "globalProfile"
                        width: parent.width
                        level: "global"
                    }
                    CascadeRingtoneField {
                        objectName: "globalRingtone"
                        width: parent.width
                        level: "global"
                    }
                }
            }
            ActionButton {
                objectName: "newProfile"
                Layout.alignment: Qt.AlignRight
                text: "Nuevo perfil"
                leadingIcon: "add"
                onClicked: MorvaneNav.openSubscreen(screen, editor, {})
            }
            MorvaneCard {
                Layout.fillWidth: true
                padding: 0
                implicitHeight: list.implicitHeight
                Column {
                    id: list
                    width: parent.width
                    Repeater {
                        model: profiles.rows
                        delegate: ItemDelegate {
                            id: row
                            required property int index
                            required property string profileId
                            required property string title
                            required property string subtitle
                            required property bool automatic
                            objectName: "profileRow"
                            width: list.width
                            // From the content's implicit height (its texts'), which the row's
                            // layout does not size: the laid-out content item's height would feed
                            // back into its own.
                            height: Math.max(64, implicitContentHeight + 20)
                            hoverEnabled: !automatic
                            onClicked: {
                                if (!row.automatic)
                                    MorvaneNav.openSubscreen(screen, editor, { profileId: row.profileId })
                            }
                            background: Rectangle {
                                color: row.hovered ? Theme.colors.surfaceContainer
                                                   : MorvaneUi.withAlpha(Theme.colors.surface, 0)
                                Rectangle {
                                    visible: row.index > 0
                                    width: parent.width - 32
                                    x: 16
                                    height: 1
                                    color: Theme.colors.outlineVariant
                                }
                            }
                            contentItem: RowLayout {
                                spacing: 14
                                MorvaneIcon {
                                    icon: row.automatic ? "auto_mode" : "headset_mic"
                                    size: 24
                                    Layout.leftMargin: 4
                                }
                                Column {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Text {
                                        textFormat: Text.PlainText
                                        objectName: "profileRowTitle"
                                        width: parent.width
                                        text: row.title
                                        elide: Text.ElideRight
                                        color: Theme.colors.onSurface
                                        font.pixelSize: Theme.text.titleMedium.size
                                        font.weight: Font.DemiBold
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        objectName: "profileRowSubtitle"
                                        width: parent.width
                                        text: row.subtitle
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                        color: Theme.colors.onSurfaceVariant
                                        font.pixelSize: Theme.text.bodyMedium.size
                                    }
                                }
                                MorvaneIcon {
                                    visible: !row.automatic
                                    icon: "chevron_right"
                                    size: 22
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
