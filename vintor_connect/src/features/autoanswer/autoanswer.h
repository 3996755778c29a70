#pragma once

// The answering machine's public face: the callers' voice messages.

#include "features/autoanswer/data/voice_messages_notifier.h"
#include "features/autoanswer/domain/voice_message.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// The callers' voice messages ("vintor_voice_messages"), loading from the first read.
extern const Provider<VoiceMessagesNotifier> voiceMessagesProvider;

} // namespace vintor
