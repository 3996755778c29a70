/*
 * Wires the accounts feature: each factory builds one holder and takes the others it needs from
 * the scope it is given. The repository is the base, with the lines' holder and the plain storage
 * switch built over it, and the outgoing call account is built over the lines. Holders receive
 * each other as raw pointers, which stay valid only while the scope keeps them.
 */
#include "features/account/account.h"
#include "features/account/data/file_secret_store.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<AccountRepository> accountRepositoryProvider([](StateScope &) {
    return std::make_unique<AccountRepository>(
        std::make_shared<PasswordVault>(SecretStore::platform(), createFileSecretStore()));
});

const Provider<SelectedCallAccountNotifier> selectedCallAccountIdProvider([](StateScope &) {
    return std::make_unique<SelectedCallAccountNotifier>();
});

const Provider<PlainPasswordStorageNotifier> plainPasswordStorageProvider([](StateScope &scope) {
    // Shares the repository's own vault, so the switch and the repository work on the same
    // passwords.
    return std::make_unique<PlainPasswordStorageNotifier>(
        accountRepositoryProvider.read(scope)->vault());
});

// Every dependency is read before the holder is made, so that it is older in the scope and
// outlives it.
const Provider<AccountsNotifier> accountsProvider([](StateScope &scope) {
    AccountRepository *repository = accountRepositoryProvider.read(scope);
    CentralsNotifier *centrals = centralsProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    return std::make_unique<AccountsNotifier>(repository, centrals, controller);
});

const Provider<CallAccountNotifier> callAccountProvider([](StateScope &scope) {
    AccountsNotifier *accounts = accountsProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    SelectedCallAccountNotifier *selected = selectedCallAccountIdProvider.read(scope);
    return std::make_unique<CallAccountNotifier>(accounts, controller, selected);
});

} // namespace vintor
