/*
 * Defines the providers of the audio settings, notice and file dialog objects that need nothing
 * else from the state scope. Six factories ignore the scope and make a default-constructed holder;
 * the file dialogs one has no default and ends the program when it runs.
 */
#include "features/audio/audio.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<AudioSettingsNotifier> audioSettingsProvider([](StateScope &) {
    return std::make_unique<AudioSettingsNotifier>();
});

const Provider<RingtoneSettingsNotifier> ringtoneSettingsProvider([](StateScope &) {
    return std::make_unique<RingtoneSettingsNotifier>();
});

const Provider<CallAudioSettingsNotifier> callAudioSettingsProvider([](StateScope &) {
    return std::make_unique<CallAudioSettingsNotifier>();
});

const Provider<KeyToneNotifier> keyToneProvider([](StateScope &) {
    return std::make_unique<KeyToneNotifier>();
});

const Provider<CustomRingtonesNotifier> customRingtonesProvider([](StateScope &) {
    return std::make_unique<CustomRingtonesNotifier>();
});

const Provider<AudioNoticeNotifier> audioNoticeProvider([](StateScope &) {
    return std::make_unique<AudioNoticeNotifier>();
});

// The return type is spelled out because the body has no return statement, so the lambda would
// otherwise be deduced as returning void.
const Provider<SoundFileDialogs>
    soundFileDialogsProvider([](StateScope &) -> std::unique_ptr<SoundFileDialogs> {
        qFatal("No file dialogs in this state scope: the composition makes the platform's "
               "(soundFileDialogsProvider.makeWith), a test installs its own (overrideWith)");
    });

} // namespace vintor
