#pragma once

// The answering machine's values: its settings per line, the greetings and the callers' voice
// messages. Plain types and pure rules, no holder: what other features' domain code may include.

#include "features/autoanswer/domain/auto_answer_config.h"
#include "features/autoanswer/domain/voice_message.h"
