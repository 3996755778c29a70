// The accounts feature's faces: the lines, the call account and the account list's sources.
#include "features/account/account.h"
#include "features/account/presentation/account_list_model.h"
#include "features/account/presentation/accounts_qml.h"
#include "features/account/presentation/call_account_qml.h"
#include "features/centrals/centrals.h"
#include "qml_face_provider.h"

#include "vintor_namespace.h"

namespace vintor {

VINTOR_LINKED_REGISTRATIONS;

namespace {

// The face borrows the notifier through a QPointer, while the returned unique_ptr owns the face
// itself.
const QmlFaceProvider<AccountsQml> accountsQmlProvider([](StateScope &scope) {
    return std::make_unique<AccountsQml>(accountsProvider.read(scope));
});

// The constructor connects to all three notifiers straight away, so each is read from the scope
// before the face is made.
const QmlFaceProvider<CallAccountQml> callAccountQmlProvider([](StateScope &scope) {
    CallAccountNotifier *account = callAccountProvider.read(scope);
    SelectedCallAccountNotifier *selected = selectedCallAccountIdProvider.read(scope);
    PlainPasswordStorageNotifier *plain = plainPasswordStorageProvider.read(scope);
    return std::make_unique<CallAccountQml>(account, selected, plain);
});

// The sources are plain pointers, so the views object does not own them. Designated initializers
// must keep the field order of `AccountListSources`: accounts, centrals, filter.
const QmlFaceProvider<AccountListViews> accountListSourcesProvider([](StateScope &scope) {
    return std::make_unique<AccountListViews>(
        AccountListModel::Sources{.accounts = accountsProvider.read(scope),
                                  .centrals = centralsProvider.read(scope),
                                  .filter = centralFilterProvider.read(scope)});
});

} // namespace

} // namespace vintor
