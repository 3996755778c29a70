/*
 * Wires the history notifiers to their sources: the call history to the SIP engine, the read state
 * to the voice messages, and the badge count to all three notifiers. Each read is dereferenced at
 * once, so it must yield an object.
 */
#include "features/history/history.h"

#include "features/autoanswer/autoanswer.h"
#include "features/call/call.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<CallHistoryNotifier> callHistoryProvider([](StateScope &scope) {
    return std::make_unique<CallHistoryNotifier>(*sipEngineProvider.read(scope));
});

const Provider<HistoryReadNotifier> historyReadProvider([](StateScope &scope) {
    return std::make_unique<HistoryReadNotifier>(*voiceMessagesProvider.read(scope));
});

const Provider<CallsIndicator> callsIndicatorProvider([](StateScope &scope) {
    return std::make_unique<CallsIndicator>(*callHistoryProvider.read(scope),
                                            *historyReadProvider.read(scope),
                                            *voiceMessagesProvider.read(scope));
});

} // namespace vintor
