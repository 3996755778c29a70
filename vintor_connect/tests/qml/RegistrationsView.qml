import QtQuick
import Vintor.Call

// What a lines screen would read of the call controller: a list of registrations and an
// action whose outcome comes back to the view.
Item {
    id: root
    width: 320
    height: 240

    property alias listView: list
    readonly property int registrationCount: SipController.registrations.count
    readonly property int ringing: SipController.ringingCount
    property string lastMessage: ""
    property bool lastOk: true
    property int answered: 0
    property int disconnected: 0

    function statusOf(lineId) {
        return SipController.registrationOf(lineId).status
    }

    function answer(callId) {
        SipController.answer(callId).then(function (result) {
            root.lastOk = result.ok
            root.lastMessage = result.message
            root.answered += 1
        })
    }

    function disconnectLine(lineId) {
        SipController.disconnectLine(lineId).then(function (result) {
            root.lastOk = result.ok
            root.lastMessage = result.message
            root.disconnected += 1
        })
    }

    ListView {
        id: list
        anchors.fill: parent
        model: SipController.registrations
        delegate: Text {
            textFormat: Text.PlainText
            required property string id
            required property string status
            text: id + ": " + status
        }
    }
}
