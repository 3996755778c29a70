// The window's two tray switches as the settings screen reads them.
#include "features/tray/presentation/tray_settings_qml.h"
#include "features/tray/tray.h"
#include "qml_face_provider.h"

#include "vintor_namespace.h"

namespace vintor {

VINTOR_LINKED_REGISTRATIONS;

namespace {

// Whether there is a tray is known from the tray service, asked only once a view wants to know,
// and again as the tray comes and goes.
const QmlFaceProvider<TraySettingsQml> traySettingsQmlProvider([](StateScope &scope) {
    return std::make_unique<TraySettingsQml>(
        closeToTrayProvider.read(scope), minimizeToTrayProvider.read(scope),
        [&scope] {
            return trayServiceProvider.read(scope) != nullptr &&
                   trayAvailabilityProvider.read(scope)->state();
        },
        trayAvailabilityProvider.read(scope));
});

} // namespace

} // namespace vintor
