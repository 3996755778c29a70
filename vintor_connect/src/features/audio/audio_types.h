#pragma once

// The audio feature's values: the audio profiles and their assignment, what the choices resolve to
// per line, and WAV sound. Plain types and pure rules, no holder: what other features' domain code
// may include.

#include "features/audio/domain/audio_choices.h"
#include "features/audio/domain/audio_profile.h"
#include "features/audio/domain/wav.h"
