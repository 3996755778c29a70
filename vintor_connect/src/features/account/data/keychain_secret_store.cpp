/*
 * Adapts the keychain channel client to the SecretStore interface: each operation moves its
 * arguments into the matching client call and returns that call's task directly, and
 * SecretStore::platform supplies such a store with the default client.
 */
#include "features/account/data/keychain_secret_store.h"

#include "vintor_namespace.h"

namespace vintor {

KeychainSecretStore::KeychainSecretStore(KeychainStorageClient client) : _client(std::move(client))
{
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    return _client.read(std::move(key));
}

QCoro::Task<void> KeychainSecretStore::write(QString key, QString value)
{
    return _client.write(std::move(key), std::move(value));
}

QCoro::Task<void> KeychainSecretStore::remove(QString key)
{
    return _client.remove(std::move(key));
}

std::shared_ptr<SecretStore> SecretStore::platform()
{
    return std::make_shared<KeychainSecretStore>();
}

} // namespace vintor
