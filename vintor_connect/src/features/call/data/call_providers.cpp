/*
 * Builds the call controller from what the scope provides: its engine, and the set of automated
 * calls, which is consulted afresh for each question.
 */
#include "features/call/call.h"

#include <QPointer>

#include "vintor_namespace.h"

namespace vintor {

const Provider<SipEngine> sipEngineProvider([](StateScope &) -> std::unique_ptr<SipEngine> {
    qFatal("No SIP engine in this state scope: the composition makes the platform's "
           "(sipEngineProvider.makeWith), a test installs its own (overrideWith)");
});

const Provider<SipController> sipControllerProvider([](StateScope &scope) {
    SipEngine *engine = sipEngineProvider.read(scope);
    // Guarded because the set may be destroyed before the controller; a call then counts as not
    // automated.
    QPointer<CallIdSet> automated = automatedCallsProvider.read(scope);
    auto isAutomated = [automated](const QString &callId) {
        return automated && automated->contains(callId);
    };
    return std::make_unique<SipController>(engine, std::move(isAutomated),
                                           SipController::MuteDefaultsLookup());
});

} // namespace vintor
