// The call feature's faces: the controller's, and what the calls panel, its bar and overlay and
// the in-call keypad read and act through.
#include "features/account/account.h"
#include "features/autoanswer/autoanswer.h"
#include "features/call/call.h"
#include "features/call/presentation/calls_panel_model.h"
#include "features/call/presentation/sip_controller_qml.h"
#include "features/contacts/contacts.h"
#include "features/lines/lines.h"
#include "qml_face_provider.h"

#include "vintor_namespace.h"

namespace vintor {

VINTOR_LINKED_REGISTRATIONS;

namespace {

const QmlFaceProvider<SipControllerQml> sipControllerQmlProvider([](StateScope &scope) {
    return std::make_unique<SipControllerQml>(sipControllerProvider.read(scope));
});

const QmlFaceProvider<CallsPanelViews> callsPanelViewsProvider([](StateScope &scope) {
    return std::make_unique<CallsPanelViews>(
        CallsPanelSources{.controller = sipControllerProvider.read(scope),
                          .accounts = accountsProvider.read(scope),
                          .contacts = contactsProvider.read(scope),
                          .silent = silentCallsProvider.read(scope),
                          .autoAnswerStatus = autoAnswerStatusProvider.read(scope),
                          .lineModes = lineModesServiceProvider.read(scope),
                          .panelOpen = callsPanelOpenProvider.read(scope)});
});

} // namespace

} // namespace vintor
