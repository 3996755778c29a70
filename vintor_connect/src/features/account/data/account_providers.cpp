#include "features/account/data/account_providers.h"

#include "features/account/data/file_secret_store.h"
#include "features/call/data/sip_controller.h"
#include "features/centrals/data/centrals_providers.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<AccountRepository> accountRepositoryProvider([](StateScope &) {
    return std::make_unique<AccountRepository>(
        std::make_shared<PasswordVault>(SecretStore::platform(), createFileSecretStore()));
});

// Every dependency is read before the holder is made, so that it is older in the scope and
// outlives it.
const Provider<AccountsNotifier> accountsProvider([](StateScope &scope) {
    AccountRepository *repository = accountRepositoryProvider.read(scope);
    CentralsNotifier *centrals = centralsProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    return std::make_unique<AccountsNotifier>(repository, centrals, controller);
});

const Provider<SelectedCallAccountNotifier> selectedCallAccountIdProvider([](StateScope &) {
    return std::make_unique<SelectedCallAccountNotifier>();
});

const Provider<CallAccountNotifier> callAccountProvider([](StateScope &scope) {
    AccountsNotifier *accounts = accountsProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    SelectedCallAccountNotifier *selected = selectedCallAccountIdProvider.read(scope);
    return std::make_unique<CallAccountNotifier>(accounts, controller, selected);
});

const Provider<PlainPasswordStorageNotifier> plainPasswordStorageProvider([](StateScope &scope) {
    return std::make_unique<PlainPasswordStorageNotifier>(
        accountRepositoryProvider.read(scope)->vault());
});

} // namespace vintor
