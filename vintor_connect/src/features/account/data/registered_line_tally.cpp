/*
 * Keeps the registration counts up to date from the controller's touched lines. counts() returns
 * the kept figures when neither the list nor the generation moved, adjusts them through _put when
 * exactly one generation passed, and otherwise rebuilds them in _recount.
 */
#include "features/account/data/registered_line_tally.h"

#include "features/call/call.h"

#include "vintor_namespace.h"

namespace vintor {

const LineRegistrationCounts &RegisteredLineTally::counts(const QList<SipAccountModel> &lines,
                                                          const SipController &controller)
{
    // isSharedWith compares the data block, not the contents, so an equal list built separately is
    // recounted.
    const bool sameLines = _known && _lines.isSharedWith(lines);
    if (sameLines && controller.generation() == _generation)
        return _counts;
    const TouchedKeys &touched = controller.touchedLines();
    // The touched lines describe one step: with 7 stored, generation 8 can be adjusted, but 9
    // needs a recount.
    if (!sameLines || controller.generation() != _generation + 1 || touched.isAll()) {
        _recount(lines, controller);
        return _counts;
    }
    // One change since the last look: only the lines it touched can have changed.
    const SipState &state = controller.state();
    for (const QString &id : touched.keys()) {
        if (_configured.contains(id))
            _put(id, state.registrationOf(id).status());
    }
    _generation = controller.generation();
    return _counts;
}

void RegisteredLineTally::_recount(const QList<SipAccountModel> &lines,
                                   const SipController &controller)
{
    const SipState &state = controller.state();
    _lines = lines;
    _configured.clear();
    // Must be emptied along with the counts: a status left here would make _put subtract from a
    // counter already at zero.
    _statusOf.clear();
    _counts = {};
    for (const SipAccountModel &line : lines) {
        const QString &id = line.account().id();
        _configured.insert(id);
        _put(id, state.registrationOf(id).status());
    }
    _generation = controller.generation();
    _known = true;
}

void RegisteredLineTally::_put(const QString &lineId, RegistrationStatus status)
{
    const auto it = _statusOf.constFind(lineId);
    if (it != _statusOf.cend()) {
        // The line leaves its old counter before entering the new one. From registering to
        // registered, the first drops by 1 and the second rises by 1; a line going to unregistered
        // just leaves.
        if (int *before = _countOf(*it))
            --*before;
        _statusOf.erase(it);
    }
    if (int *now = _countOf(status)) {
        ++*now;
        _statusOf.insert(lineId, status);
    }
}

int *RegisteredLineTally::_countOf(RegistrationStatus status)
{
    switch (status) {
    case RegistrationStatus::registering:
        return &_counts.registering;
    case RegistrationStatus::registered:
        return &_counts.registered;
    case RegistrationStatus::failed:
        return &_counts.failed;
    case RegistrationStatus::unregistered:
        break;
    }
    return nullptr;
}

} // namespace vintor
