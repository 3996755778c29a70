// What the settings screen reads.
#include "features/account/account.h"
#include "features/audio/audio.h"
#include "features/autoanswer/autoanswer.h"
#include "features/centrals/centrals.h"
#include "features/lines/lines.h"
#include "features/settings/presentation/settings_screen_model.h"
#include "qml_face_provider.h"

#include "vintor_namespace.h"

namespace vintor {

VINTOR_LINKED_REGISTRATIONS;

namespace {

const QmlFaceProvider<SettingsViews> settingsScreenSourcesProvider([](StateScope &scope) {
    // The holders are read from the scope the function is given, so each SettingsViews gets those
    // of its own scope. They are kept as QPointers, which own nothing and turn null when a holder
    // is destroyed. Designated initialisers must follow the order in which SettingsScreenSources
    // declares its fields.
    return std::make_unique<SettingsViews>(
        SettingsScreenModel::Sources{.accounts = accountsProvider.read(scope),
                                     .centrals = centralsProvider.read(scope),
                                     .greetings = greetingsProvider.read(scope),
                                     .lineActions = visibleLineActionsProvider.read(scope),
                                     .audio = audioSettingsProvider.read(scope),
                                     .ringtones = ringtoneSettingsProvider.read(scope)});
});

} // namespace

} // namespace vintor
