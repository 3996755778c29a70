// The lines feature's faces: the lines' call mute defaults and their modes.
#include "features/lines/lines.h"
#include "features/lines/presentation/call_mute_defaults_qml.h"
#include "features/lines/presentation/line_modes_qml.h"
#include "qml_face_provider.h"

#include "vintor_namespace.h"

namespace vintor {

// Tells the QML side how to build the lines' two faces, each from state holders read out of the
// given scope.
VINTOR_LINKED_REGISTRATIONS;

namespace {

const QmlFaceProvider<CallMuteDefaultsQml> callMuteDefaultsQmlProvider([](StateScope &scope) {
    // Repeated reads of one scope give the same holder, so the face shares its state.
    return std::make_unique<CallMuteDefaultsQml>(callMuteDefaultsProvider.read(scope));
});

const QmlFaceProvider<LineModesQml> lineModesQmlProvider([](StateScope &scope) {
    LineModeSources sources = lineModeSources(scope);
    // Read separately because the sources carry just modes, answering settings and greetings.
    AutoAnswerOneAtATimeNotifier *oneAtATime = autoAnswerOneAtATimeProvider.read(scope);
    return std::make_unique<LineModesQml>(sources, oneAtATime);
});

} // namespace

} // namespace vintor
