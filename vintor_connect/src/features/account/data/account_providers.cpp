#include "features/account/account.h"
#include "features/account/data/file_secret_store.h"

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
    return std::make_unique<PlainPasswordStorageNotifier>(
        accountRepositoryProvider.read(scope)->vault());
});

} // namespace vintor
