/*
 * Keeps a status text per call id and emits stateChanged only when a set really alters the map.
 */
#include "features/autoanswer/data/auto_answer_status.h"

#include "vintor_namespace.h"

namespace vintor {

void AutoAnswerStatus::set(const QString &callId, const std::optional<QString> &text)
{
    // No text removes the entry; an empty text is a value and stays in the map.
    if (!text) {
        if (!_state.contains(callId))
            return;
        State next = _state;
        next.remove(callId);
        _state = std::move(next);
    } else {
        // value() gives an empty string for an absent id, so contains() tells a first empty text
        // from a repeated one.
        if (_state.value(callId) == *text && _state.contains(callId))
            return;
        State next = _state;
        next.insert(callId, *text);
        _state = std::move(next);
    }
    Q_EMIT stateChanged();
}

} // namespace vintor
