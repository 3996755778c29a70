import QtQuick
import Vintor.Contacts
import Vintor.FeatureCodes

// The contacts' and feature codes' singletons, driven as a screen would.
Item {
    readonly property int contactCount: Contacts.contacts.count
    readonly property int codeCount: FeatureCodes.codes.count
    property var lastResult
    property int done: 0

    function finish(result) { lastResult = result; done++ }

    function saveContact(id, name, number, ringtone) {
        Contacts.save({ id: id, name: name, number: number, ringtone: ringtone })
            .then(finish)
    }
    function removeContact(id) { Contacts.remove(id).then(finish) }
    function callerName(user, uri) {
        const c = Contacts.callerContact(user, uri)
        return c === undefined ? "" : c.name
    }
    function firstContactName() { return Contacts.contacts.at(0).name }

    function saveCode(id, code, centralId) {
        FeatureCodes.save({ id: id, label: "Mío", code: code, centralId: centralId })
            .then(finish)
    }
    function hideFirstIn(centralId) {
        const first = FeatureCodes.resolved("")[0].code
        FeatureCodes.save({ id: first.id, label: first.label, code: first.code,
                                    centralId: centralId, hidden: true }).then(finish)
    }
    function originOfFirst(centralId) { return FeatureCodes.resolved(centralId)[0].origin }
    function usableCount(centralId, kind) { return FeatureCodes.usable(centralId, kind).length }
    function dial(index, argument) {
        return FeatureCodes.dialText(FeatureCodes.usable("", "")[index], argument)
    }
    function reset() { FeatureCodes.resetToDefaults().then(finish) }
}
