import QtQuick
import Vintor.Contacts
import Vintor.FeatureCodes

// The contacts' and feature codes' singletons, driven as a screen would.
Item {
    readonly property int contactCount: ContactsNotifier.contacts.count
    readonly property int codeCount: FeatureCodesNotifier.codes.count
    property var lastResult
    property int done: 0

    function finish(result) { lastResult = result; done++ }

    function saveContact(id, name, number, ringtone) {
        ContactsNotifier.save({ id: id, name: name, number: number, ringtone: ringtone })
            .then(finish)
    }
    function removeContact(id) { ContactsNotifier.remove(id).then(finish) }
    function callerName(user, uri) {
        const c = ContactsNotifier.callerContact(user, uri)
        return c === undefined ? "" : c.name
    }
    function firstContactName() { return ContactsNotifier.contacts.at(0).name }

    function saveCode(id, code, centralId) {
        FeatureCodesNotifier.save({ id: id, label: "Mío", code: code, centralId: centralId })
            .then(finish)
    }
    function hideFirstIn(centralId) {
        const first = FeatureCodesNotifier.resolved("")[0].code
        FeatureCodesNotifier.save({ id: first.id, label: first.label, code: first.code,
                                    centralId: centralId, hidden: true }).then(finish)
    }
    function originOfFirst(centralId) { return FeatureCodesNotifier.resolved(centralId)[0].origin }
    function usableCount(centralId, kind) { return FeatureCodesNotifier.usable(centralId, kind).length }
    function dial(index, argument) {
        return FeatureCodesNotifier.dialText(FeatureCodesNotifier.usable("", "")[index], argument)
    }
    function reset() { FeatureCodesNotifier.resetToDefaults().then(finish) }
}
