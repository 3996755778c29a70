/*
 * Keeps a set of call ids whose signal means a real difference: add and remove build a changed
 * copy and hand it to set, which stores and announces it only when it is not equal.
 */
#include "features/call/data/call_id_set.h"
#include "features/call/call.h"

#include "vintor_namespace.h"

namespace vintor {

void CallIdSet::set(QSet<QString> ids)
{
    if (ids == _ids)
        return;
    _ids = std::move(ids);
    Q_EMIT stateChanged();
}

void CallIdSet::add(const QString &callId)
{
    if (_ids.contains(callId))
        return;
    // Works on a copy, because set would find no difference after an edit in place.
    QSet<QString> next = _ids;
    next.insert(callId);
    set(std::move(next));
}

void CallIdSet::remove(const QString &callId)
{
    if (!_ids.contains(callId))
        return;
    QSet<QString> next = _ids;
    next.remove(callId);
    set(std::move(next));
}

const Provider<CallIdSet> automatedCallsProvider([](StateScope &) {
    return std::make_unique<CallIdSet>();
});
const Provider<CallIdSet> silentCallsProvider([](StateScope &) {
    return std::make_unique<CallIdSet>();
});
const Provider<ValueHolder<bool>> callsPanelOpenProvider([](StateScope &) {
    return std::make_unique<ValueHolder<bool>>();
});

} // namespace vintor
