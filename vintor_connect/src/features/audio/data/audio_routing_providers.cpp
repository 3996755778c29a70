/*
 * Defines the providers of the audio objects that depend on the SIP engine, the accounts or the
 * contacts. Each factory reads what it needs from the scope it is given and passes it on by
 * reference. The routing service takes its routes from the routes holder, so line and profile
 * changes reach it through that holder alone.
 */
#include "features/account/account.h"
#include "features/audio/audio.h"
#include "features/audio/data/audio_routes_notifier.h"
#include "features/audio/data/audio_routing_service.h"
#include "features/call/call.h"
#include "features/contacts/contacts.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<AudioDevicesNotifier> audioDevicesProvider([](StateScope &scope) {
    return std::make_unique<AudioDevicesNotifier>(*sipEngineProvider.read(scope));
});

const Provider<BuiltInRingtonesNotifier> builtInRingtonesProvider([](StateScope &scope) {
    return std::make_unique<BuiltInRingtonesNotifier>(*sipEngineProvider.read(scope));
});

// Each pointer is dereferenced without a check, so all three reads must give an object.
const Provider<AudioRoutesNotifier> audioRoutesProvider([](StateScope &scope) {
    AudioSettingsNotifier *settings = audioSettingsProvider.read(scope);
    RingtoneSettingsNotifier *ringtones = ringtoneSettingsProvider.read(scope);
    AccountsNotifier *accounts = accountsProvider.read(scope);
    return std::make_unique<AudioRoutesNotifier>(*settings, *ringtones, *accounts);
});

const Provider<AudioRoutingService> audioRoutingServiceProvider([](StateScope &scope) {
    SipEngine *engine = sipEngineProvider.read(scope);
    AudioRoutesNotifier *routes = audioRoutesProvider.read(scope);
    CallAudioSettingsNotifier *callAudio = callAudioSettingsProvider.read(scope);
    AudioNoticeNotifier *notice = audioNoticeProvider.read(scope);
    ContactsNotifier *contacts = contactsProvider.read(scope);
    // The members of `Sources` are references and must be named in their declaration order, as C++
    // requires of designated initializers.
    return std::make_unique<AudioRoutingService>(
        AudioRoutingService::Sources{.engine = *engine,
                                     .routes = *routes,
                                     .callAudio = *callAudio,
                                     .notice = *notice,
                                     .contacts = *contacts});
});

} // namespace vintor
