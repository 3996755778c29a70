// The audio feature's faces, and what the audio screens and fields make their objects from.
#include "features/audio/audio.h"
#include "features/audio/presentation/audio_qml.h"
#include "features/audio/presentation/audio_view_sources.h"
#include "features/call/call.h"
#include "qml_face_provider.h"

#include "vintor_namespace.h"

namespace vintor {

VINTOR_LINKED_REGISTRATIONS;

namespace {

// The unnamed namespace keeps these constants private, and each lambda reads its holders only when
// it is given a scope. Reading into locals fixes the order, settings before routes, which the
// evaluation of function arguments would not guarantee.
const QmlFaceProvider<AudioSettingsQml> audioSettingsQmlProvider([](StateScope &scope) {
    AudioSettingsNotifier *settings = audioSettingsProvider.read(scope);
    AudioRoutesNotifier *routes = audioRoutesProvider.read(scope);
    return std::make_unique<AudioSettingsQml>(settings, routes);
});

// The built-in and imported lists come from separate holders, so a change in either must reach
// this face through its own pointer. The face itself leaves the lambda as a unique_ptr, which
// passes its ownership to the caller.
const QmlFaceProvider<RingtonesQml> ringtonesQmlProvider([](StateScope &scope) {
    RingtoneSettingsNotifier *ringtones = ringtoneSettingsProvider.read(scope);
    BuiltInRingtonesNotifier *builtIns = builtInRingtonesProvider.read(scope);
    CustomRingtonesNotifier *custom = customRingtonesProvider.read(scope);
    return std::make_unique<RingtonesQml>(ringtones, builtIns, custom);
});

// With a single holder there is no order of reads to fix, so the result goes straight to the
// constructor.
const QmlFaceProvider<AudioDevicesQml> audioDevicesQmlProvider([](StateScope &scope) {
    return std::make_unique<AudioDevicesQml>(audioDevicesProvider.read(scope));
});

const QmlFaceProvider<CallAudioQml> callAudioQmlProvider([](StateScope &scope) {
    return std::make_unique<CallAudioQml>(callAudioSettingsProvider.read(scope));
});

const QmlFaceProvider<KeyToneQml> keyToneQmlProvider([](StateScope &scope) {
    return std::make_unique<KeyToneQml>(keyToneProvider.read(scope));
});

const QmlFaceProvider<AudioNoticeQml> audioNoticeQmlProvider([](StateScope &scope) {
    return std::make_unique<AudioNoticeQml>(audioNoticeProvider.read(scope));
});

// The engine's real devices and local playback, the audio holders and the host's file dialogs.
const QmlFaceProvider<AudioViews> audioViewsProvider([](StateScope &scope) {
    // Designated initialisers must keep the field order of AudioViewSources, and braces evaluate
    // them in that order, engine first and dialogs last. The QPointer fields do not keep their
    // objects alive and turn null when these go. The dialogs holder is dereferenced at once, so it
    // must exist even if its client is empty.
    return std::make_unique<AudioViews>(
        AudioViewSources{.engine = sipEngineProvider.read(scope),
                         .settings = audioSettingsProvider.read(scope),
                         .ringtones = ringtoneSettingsProvider.read(scope),
                         .devices = audioDevicesProvider.read(scope),
                         .builtInRingtones = builtInRingtonesProvider.read(scope),
                         .customRingtones = customRingtonesProvider.read(scope),
                         .dialogs = soundFileDialogsProvider.read(scope)->client});
});

} // namespace

} // namespace vintor
