/*
 * Implements the store's error type and a store over an in-memory hash, whose operations are
 * coroutines to fit the interface but await nothing.
 */
#include "features/account/data/secret_store.h"

#include "vintor_namespace.h"

namespace vintor {

// The base is initialized before the members, so what() gets "code: message" before the two texts
// are moved away.
SecretStoreError::SecretStoreError(QString code, QString message)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()),
      _code(std::move(code)), _message(std::move(message))
{
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    const auto it = _secrets.constFind(key);
    if (it == _secrets.constEnd())
        co_return std::nullopt;
    co_return it.value();
}

QCoro::Task<void> MemorySecretStore::write(QString key, QString value)
{
    _secrets.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString key)
{
    _secrets.remove(key);
    co_return;
}

} // namespace vintor
