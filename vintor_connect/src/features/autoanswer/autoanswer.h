#pragma once

// The answering machine's public face: its settings per line, the greetings, the callers'
// voice messages and the status texts of the calls it works on.

#include "features/autoanswer/autoanswer_types.h"
#include "features/autoanswer/data/auto_answer_notifiers.h"
#include "features/autoanswer/data/auto_answer_status.h"
#include "features/autoanswer/data/voice_messages_notifier.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

class AutoAnswerService;

/// The callers' voice messages ("vintor_voice_messages"), loading from the first read.
extern const Provider<VoiceMessagesNotifier> voiceMessagesProvider;
/// The lines' answering-machine settings ("vintor_auto_answer").
extern const Provider<AutoAnswerNotifier> autoAnswerProvider;
/// The greeting library ("vintor_greetings").
extern const Provider<GreetingsNotifier> greetingsProvider;
/// The answering machine's status text per call, watched by the active call card.
extern const Provider<AutoAnswerStatus> autoAnswerStatusProvider;
/// The answering machine; runs from the first read. With the answering-machine service's
/// library.
extern const Provider<AutoAnswerService> autoAnswerServiceProvider;

} // namespace vintor
