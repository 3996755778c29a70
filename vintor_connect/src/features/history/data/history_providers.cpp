/*
 * Builds the history feature's notifiers, each from the objects it observes. Dependencies come out
 * of the same scope, so reading the badge count also reads the call history, the read state and
 * the voice messages.
 */
#include "features/autoanswer/autoanswer.h"
#include "features/call/call.h"
#include "features/history/history.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<CallHistoryNotifier> callHistoryProvider([](StateScope &scope) {
    return std::make_unique<CallHistoryNotifier>(*sipEngineProvider.read(scope));
});

const Provider<HistoryReadNotifier> historyReadProvider([](StateScope &scope) {
    return std::make_unique<HistoryReadNotifier>(*voiceMessagesProvider.read(scope));
});

const Provider<CallsIndicator> callsIndicatorProvider([](StateScope &scope) {
    CallHistoryNotifier *history = callHistoryProvider.read(scope);
    HistoryReadNotifier *read = historyReadProvider.read(scope);
    VoiceMessagesNotifier *messages = voiceMessagesProvider.read(scope);
    return std::make_unique<CallsIndicator>(*history, *read, *messages);
});

// Starts as a default-constructed holder and reads no other provider.
const Provider<ValueHolder<bool>> historyUnseenRequestProvider([](StateScope &) {
    return std::make_unique<ValueHolder<bool>>();
});

} // namespace vintor
