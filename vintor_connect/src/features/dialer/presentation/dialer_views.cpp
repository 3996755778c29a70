// What the dialer's screens read and act through, and the call placement's face over them.
#include "features/account/account.h"
#include "features/audio/audio.h"
#include "features/dialer/dialer.h"
#include "features/dialer/presentation/dialer_controller.h"
#include "features/dialer/presentation/dialer_qml.h"
#include "features/history/history.h"
#include "features/shortcuts/shortcuts.h"
#include "qml_face_provider.h"

#include <QPointer>

#include "vintor_namespace.h"

namespace vintor {

VINTOR_LINKED_REGISTRATIONS;

namespace {

const QmlFaceProvider<DialerViews> dialerSourcesProvider([](StateScope &scope) {
    // The `keyTonesOn` function below outlives this factory call, so it holds the notifier through
    // a QPointer. Once the notifier is destroyed, the pointer reads null and tones count as on.
    QPointer<KeyToneNotifier> tone = keyToneProvider.read(scope);
    return std::make_unique<DialerViews>(
        DialerSources{.placer = callPlacerProvider.read(scope),
                      .controller = sipControllerProvider.read(scope),
                      .callAccount = callAccountProvider.read(scope),
                      .lastLines = lastLineByNumberProvider.read(scope),
                      .accounts = accountsProvider.read(scope),
                      .history = callHistoryProvider.read(scope),
                      .shortcuts = keyboardShortcutsProvider.read(scope),
                      .number = dialNumberProvider.read(scope),
                      .line = dialLineIdProvider.read(scope),
                      .keyTonesOn = [tone] { return !tone || tone->state(); }});
});

// Takes its sources from the `DialerViews` face instead of reading each provider again, so both
// faces are given the same placer, controller and notifiers. The constructor takes `DialerSources`
// by value, so the placement keeps its own copy of the struct and not this reference.
const QmlFaceProvider<CallPlacementQml> callPlacementQmlProvider([](StateScope &scope) {
    const DialerSources &sources = dialerSourcesProvider.read(scope)->sources();
    return std::make_unique<CallPlacementQml>(sources);
});

} // namespace

} // namespace vintor
