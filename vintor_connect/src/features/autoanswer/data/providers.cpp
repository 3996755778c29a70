#include "features/autoanswer/autoanswer.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<VoiceMessagesNotifier> voiceMessagesProvider([](StateScope &) {
    return std::make_unique<VoiceMessagesNotifier>();
});

} // namespace vintor
