// The history's face.
#include "features/autoanswer/autoanswer.h"
#include "features/history/history.h"
#include "features/history/presentation/call_history_qml.h"
#include "qml_face_provider.h"

#include "vintor_namespace.h"

namespace vintor {

// Registers a factory that builds the call history's QML face from a scope.
VINTOR_LINKED_REGISTRATIONS;

namespace {

// The four notifiers are read from the same scope and handed over as plain pointers, so the face
// shares their state with the scope's other readers.
const QmlFaceProvider<CallHistoryQml> callHistoryQmlProvider([](StateScope &scope) {
    CallHistoryNotifier *history = callHistoryProvider.read(scope);
    HistoryReadNotifier *read = historyReadProvider.read(scope);
    VoiceMessagesNotifier *messages = voiceMessagesProvider.read(scope);
    CallsIndicator *indicator = callsIndicatorProvider.read(scope);
    return std::make_unique<CallHistoryQml>(history, read, messages, indicator);
});

} // namespace

} // namespace vintor
