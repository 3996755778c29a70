// The answering machine's faces, and what its screens make their objects from.
#include "features/audio/audio.h"
#include "features/autoanswer/autoanswer.h"
#include "features/autoanswer/presentation/auto_answer_qml.h"
#include "features/autoanswer/presentation/auto_answer_view_sources.h"
#include "features/call/call.h"
#include "qml_face_provider.h"

#include "vintor_namespace.h"

namespace vintor {

VINTOR_LINKED_REGISTRATIONS;

namespace {

// These namespace-level constants only hand over a factory; the object itself is built when the
// factory is called with a scope. The unique_ptr gives the new object to the caller, while the
// notifier read from the scope is merely pointed to.
const QmlFaceProvider<AutoAnswerSettingsQml> autoAnswerSettingsQmlProvider([](StateScope &scope) {
    return std::make_unique<AutoAnswerSettingsQml>(autoAnswerProvider.read(scope));
});

const QmlFaceProvider<GreetingsQml> greetingsQmlProvider([](StateScope &scope) {
    // Both notifiers must come from the same scope, because GreetingsQml::forLine combines the
    // settings of one with the greetings of the other.
    GreetingsNotifier *greetings = greetingsProvider.read(scope);
    AutoAnswerNotifier *settings = autoAnswerProvider.read(scope);
    return std::make_unique<GreetingsQml>(greetings, settings);
});

const QmlFaceProvider<VoiceMessagesQml> voiceMessagesQmlProvider([](StateScope &scope) {
    return std::make_unique<VoiceMessagesQml>(voiceMessagesProvider.read(scope));
});

const QmlFaceProvider<AutoAnswerStatusQml> autoAnswerStatusQmlProvider([](StateScope &scope) {
    return std::make_unique<AutoAnswerStatusQml>(autoAnswerStatusProvider.read(scope));
});

const QmlFaceProvider<AutoAnswerViews> autoAnswerViewsProvider([](StateScope &scope) {
    // The engine and the two notifiers go into QPointers, which become null when their objects are
    // destroyed. The dialogs' client goes into a shared_ptr, so it stays alive as long as these
    // sources hold it.
    return std::make_unique<AutoAnswerViews>(
        AutoAnswerViewSources{.engine = sipEngineProvider.read(scope),
                              .settings = autoAnswerProvider.read(scope),
                              .greetings = greetingsProvider.read(scope),
                              .dialogs = soundFileDialogsProvider.read(scope)->client});
});

} // namespace

} // namespace vintor
