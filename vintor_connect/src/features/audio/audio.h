#pragma once

// The audio feature's public face: the audio profiles and their assignment, the ringtones, the
// call audio settings, the key-tone switch, what they resolve to per line, the engine's sound
// devices and ringtones, and the service that hands the choices to the SIP engine.

#include "features/audio/audio_types.h"
#include "features/audio/data/audio_files.h"
#include "features/audio/data/audio_settings_notifiers.h"
#include "features/audio/data/audio_source_notifiers.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// The audio profiles and their assignment ("vintor_audio").
extern const Provider<AudioSettingsNotifier> audioSettingsProvider;
/// The ringtone cascade ("vintor_ringtones").
extern const Provider<RingtoneSettingsNotifier> ringtoneSettingsProvider;
/// Jitter buffer and echo cancellation ("vintor_call_audio").
extern const Provider<CallAudioSettingsNotifier> callAudioSettingsProvider;
/// The dial pad's key tones ("vintor_key_tone").
extern const Provider<KeyToneNotifier> keyToneProvider;
/// The imported ringtones in the ringtones folder.
extern const Provider<CustomRingtonesNotifier> customRingtonesProvider;
/// The latest missing-device notice.
extern const Provider<AudioNoticeNotifier> audioNoticeProvider;

} // namespace vintor
