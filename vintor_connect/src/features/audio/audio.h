#pragma once

// The audio feature's public face: the audio profiles and their assignment, the ringtones, the
// call audio settings, the key-tone switch, what they resolve to per line, the engine's sound
// devices and ringtones, and the service that hands the choices to the SIP engine.

#include "features/audio/audio_types.h"
#include "features/audio/data/audio_files.h"
#include "features/audio/data/audio_settings_notifiers.h"
#include "features/audio/data/audio_source_notifiers.h"
#include "state_scope.h"

#include <memory>

#include "vintor_namespace.h"

namespace vintor {

class AudioRoutesNotifier;
class AudioRoutingService;
class FileDialogClient;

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

/// The engine's sound devices.
extern const Provider<AudioDevicesNotifier> audioDevicesProvider;
/// The engine's installed built-in ringtones.
extern const Provider<BuiltInRingtonesNotifier> builtInRingtonesProvider;
/// Each line's resolved profile and its route (it reads the configured lines); with the
/// audio routing's library.
extern const Provider<AudioRoutesNotifier> audioRoutesProvider;
/// The service keeping the engine supplied with routes, ringtones and call audio settings;
/// runs from the first read. With the audio routing's library.
extern const Provider<AudioRoutingService> audioRoutingServiceProvider;

/// The file dialogs the audio and answering-machine screens open to pick a sound file.
struct SoundFileDialogs
{
    std::shared_ptr<const FileDialogClient> client;
};
/// The program's file dialogs, the platform's: the composition says how they are made
/// (`Provider::makeWith`), a test installs its own; without either, reading them ends the
/// program with a message saying so.
extern const Provider<SoundFileDialogs> soundFileDialogsProvider;

} // namespace vintor
