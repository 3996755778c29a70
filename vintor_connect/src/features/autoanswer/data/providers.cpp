/*
 * Defines the providers that create the voice-message, settings, greeting and status holders; none
 * reads the scope, so none needs another to be created first.
 */
#include "features/autoanswer/autoanswer.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<VoiceMessagesNotifier> voiceMessagesProvider([](StateScope &) {
    return std::make_unique<VoiceMessagesNotifier>();
});

const Provider<AutoAnswerNotifier> autoAnswerProvider([](StateScope &) {
    return std::make_unique<AutoAnswerNotifier>();
});

const Provider<GreetingsNotifier> greetingsProvider([](StateScope &) {
    return std::make_unique<GreetingsNotifier>();
});

const Provider<AutoAnswerStatus> autoAnswerStatusProvider([](StateScope &) {
    return std::make_unique<AutoAnswerStatus>();
});

} // namespace vintor
