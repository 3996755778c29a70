#pragma once

#include "features/account/data/keychain_storage_client.h"
#include "features/account/data/secret_store.h"

#include "vintor_namespace.h"

namespace vintor {

/// Secrets in the system keychain, one item per key, filed under the application's keychain
/// service.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(KeychainStorageClient client = KeychainStorageClient());

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    KeychainStorageClient _client;
};

} // namespace vintor
