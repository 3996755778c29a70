import QtQuick
import Vintor.AutoAnswer
import Vintor.History
import Vintor.Lines

// What the history, line and answering-machine screens read of their holders, and their
// actions, each outcome kept in order as "ok|value|message".
Item {
    id: root

    readonly property int entryCount: CallHistory.entries.count
    readonly property string newestUser: entryCount > 0 ? CallHistory.entries.at(0).remoteUser : ""
    readonly property string newestOutcome: entryCount > 0 ? CallHistory.entries.at(0).outcome : ""
    readonly property var unseen: CallHistory.unseenCallIds
    readonly property bool hasUnseen: CallHistory.hasUnseen
    readonly property int badge: CallHistory.badgeCount
    readonly property string redialUser: CallHistory.lastOutgoing ? CallHistory.lastOutgoing.remoteUser : ""
    readonly property int unheard: VoiceMessages.unheardCount
    readonly property int messageCount: VoiceMessages.messages.count
    readonly property int greetingCount: Greetings.greetings.count
    readonly property string generalId: Greetings.generalId
    readonly property var modes: LineModes.effectiveModes
    readonly property var settings: AutoAnswerSettings.settings
    readonly property var statuses: AutoAnswerStatus.statuses
    readonly property bool oneAtATime: LineModes.oneAtATime
    property var results: []

    function lineMode(lineId) { return modes[lineId] ?? "normal" }
    function setting(lineId, name) { return AutoAnswerSettings.of(lineId)[name] }
    function greetingName(id) { const g = Greetings.byId(id); return g ? g.name : "" }
    function lineGreeting(lineId) { const g = Greetings.forLine(lineId); return g ? g.id : "" }
    function labelOf(mode) { return LineModes.labelOf(mode) }
    function setOneAtATime(on) { LineModes.oneAtATime = on }

    function keep(result) {
        results = results.concat([result.ok + "|" + result.value + "|" + result.message])
    }
    function act(kind, a, b, c, d) {
        let task
        switch (kind) {
        case "setLineMode": task = LineModes.setLineMode(a, b); break
        case "saveSettings": task = AutoAnswerSettings.save(a, b); break
        case "saveGreeting": task = Greetings.save(a, b, c, d); break
        case "markRead": task = CallHistory.markRead(a); break
        case "markAllRead": task = CallHistory.markAllRead(); break
        case "removeEntry": task = CallHistory.remove(a); break
        case "markHeard": task = VoiceMessages.markHeard(a); break
        }
        task.then(keep)
    }
}
