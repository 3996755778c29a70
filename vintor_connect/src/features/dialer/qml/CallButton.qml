import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
import Vintor.Dialer

// The call button of a list row: calls the number on the line it resolves to (the preferred
// line, else the line last used for the number, else the default one); with more than one
// registered line a second button picks the line first.
Row {
    id: button
    objectName: "callButton"
    property string number
    property string preferredLineId
    readonly property int registered: target.registeredCount
    readonly property string line: target.line
    readonly property bool canCall: target.canCall
    spacing: 2

    CallButtonModel {
        id: target
        placement: CallPlacement
        number: button.number
        preferredLineId: button.preferredLineId
    }

    function report(result) {
        if (!result.ok)
            MorvaneToast.show(button, result.message, ToastType.Error)
    }

    RoundButton {
        id: main
        objectName: "callButtonMain"
        width: 40
        height: 40
        focusPolicy: Qt.NoFocus
        enabled: button.canCall
        readonly property string tip: target.tooltip
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: tip
        Accessible.name: tip
        contentItem: MorvaneIcon {
            icon: "call"
            size: 20
            color: main.enabled ? Theme.colors.primary : Theme.colors.outline
        }
        background: Rectangle {
            radius: 20
            color: MorvaneUi.withAlpha(Theme.colors.primary, main.down ? 40 : main.hovered ? 20 : 0)
        }
        onClicked: CallPlacement.placeCall(button.number, button.line).then(button.report)
    }
    // Made only while there is a line to choose: most call buttons never show it.
    Loader {
        id: chooser
        active: button.registered > 1
        visible: active
        sourceComponent: chooseButton
    }
    Connections {
        target: chooser.item
        function onClicked() {
            button.picker().pick(button.line).then(value => {
                if (value !== undefined && value !== null && String(value).length > 0)
                    CallPlacement.placeCall(button.number, String(value)).then(button.report)
            })
        }
    }
    Component {
        id: chooseButton
        RoundButton {
            id: choose
            objectName: "callButtonChoose"
            width: 28
            height: 40
            focusPolicy: Qt.NoFocus
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: "Elegir línea"
            Accessible.name: "Elegir línea"
            contentItem: MorvaneIcon { icon: "arrow_drop_down"; size: 18 }
            background: Rectangle {
                radius: 14
                color: MorvaneUi.withAlpha(Theme.colors.onSurface, choose.down ? 30 : choose.hovered ? 14 : 0)
            }
        }
    }
    // Made on the first pick: a long list holds many call buttons, few of them ever pick.
    property LinePickerDialog linePicker: null
    Component {
        id: linePickerDialog
        LinePickerDialog {}
    }
    function picker() {
        if (!linePicker)
            linePicker = linePickerDialog.createObject(button)
        return linePicker
    }
}
