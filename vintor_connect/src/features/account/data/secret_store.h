#pragma once

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

/// A secret store's failure. Its text never carries a secret.
class SecretStoreError : public std::runtime_error
{
public:
    /// `code` is a short machine-readable reason (e.g. "keychain_locked", "file_error").
    SecretStoreError(QString code, QString message);

    [[nodiscard]] const QString &code() const { return _code; }
    [[nodiscard]] const QString &message() const { return _message; }

private:
    QString _code;
    QString _message;
};

/// Where secrets live, one text per key. Every operation may fail with `SecretStoreError`.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    /// The secret stored under the key, or nothing.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    /// Stores or replaces the secret.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    /// Removes the secret; nothing happens when there is none.
    virtual QCoro::Task<void> remove(QString key) = 0;

    /// The system keychain, through the host's keychain storage plug-in.
    static std::shared_ptr<SecretStore> platform();
};

/// Secrets in memory for the life of the object; stands in where no other store is given.
class MemorySecretStore : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    /// What the store holds now.
    [[nodiscard]] const QHash<QString, QString> &secrets() const { return _secrets; }

private:
    QHash<QString, QString> _secrets;
};

} // namespace vintor
