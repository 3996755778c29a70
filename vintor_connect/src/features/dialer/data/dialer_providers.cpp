/*
 * Defines how each shared dialer object is built: two text holders, the last-line memory and the
 * call placer, which is joined to its collaborators from the same scope.
 */
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/dialer/dialer.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<TextHolder> dialNumberProvider([](StateScope &) {
    return std::make_unique<TextHolder>();
});
const Provider<TextHolder> dialLineIdProvider([](StateScope &) {
    return std::make_unique<TextHolder>();
});
const Provider<LastLineNotifier> lastLineByNumberProvider([](StateScope &) {
    return std::make_unique<LastLineNotifier>();
});

// The placer is given plain pointers and owns none of them; it watches them through QPointer.
const Provider<CallPlacer> callPlacerProvider([](StateScope &scope) {
    SipController *controller = sipControllerProvider.read(scope);
    CallAccountNotifier *account = callAccountProvider.read(scope);
    LastLineNotifier *lastLines = lastLineByNumberProvider.read(scope);
    return std::make_unique<CallPlacer>(controller, account, lastLines);
});

} // namespace vintor
