#include "features/account/data/registered_line_tally.h"

#include "features/call/call.h"

#include "vintor_namespace.h"

namespace vintor {

int RegisteredLineTally::count(const QList<SipAccountModel> &lines, const SipController &controller)
{
    const bool sameLines = _known && _lines.isSharedWith(lines);
    if (sameLines && controller.generation() == _generation)
        return int(_registered.size());
    const TouchedKeys &touched = controller.touchedLines();
    if (!sameLines || controller.generation() != _generation + 1 || touched.isAll()) {
        _recount(lines, controller);
        return int(_registered.size());
    }
    // One change since the last look: only the lines it touched can have come or gone.
    const SipState &state = controller.state();
    for (const QString &id : touched.keys()) {
        if (_configured.contains(id) && state.isRegistered(id))
            _registered.insert(id);
        else
            _registered.remove(id);
    }
    _generation = controller.generation();
    return int(_registered.size());
}

void RegisteredLineTally::_recount(const QList<SipAccountModel> &lines,
                                   const SipController &controller)
{
    const SipState &state = controller.state();
    _lines = lines;
    _configured.clear();
    _registered.clear();
    for (const SipAccountModel &line : lines) {
        const QString &id = line.account().id();
        _configured.insert(id);
        if (state.isRegistered(id))
            _registered.insert(id);
    }
    _generation = controller.generation();
    _known = true;
}

} // namespace vintor
