#pragma once

#include "app/app_identity.h"
#include "features/account/data/secret_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "vintor_namespace.h"

namespace vengine {
class BinaryMessenger;
template <typename Error> class ChannelClient;
} // namespace vengine

namespace vintor {

/// The library's side of the keychain storage channel "vintor/keychain_storage": one keychain
/// item per key, filed under a service name (the application's own unless told otherwise).
/// Failures are `SecretStoreError`s carrying the plug-in's code ("keychain_locked",
/// "keychain_unavailable", "keychain_error", "bad_args"); a missing plug-in or engine reads as
/// "keychain_unavailable".
class KeychainStorageClient
{
public:
    static constexpr auto channelName = "vintor/keychain_storage";

    /// Talks through `messenger`; without one, through the process engine's messenger,
    /// looked up at each call.
    explicit KeychainStorageClient(vengine::BinaryMessenger *messenger = nullptr,
                                   QString service = appIdentity().keychainService);

    QCoro::Task<std::optional<QString>> read(QString key) const;
    QCoro::Task<void> write(QString key, QString value) const;
    QCoro::Task<void> remove(QString key) const;
    QCoro::Task<bool> containsKey(QString key) const;

private:
    QCoro::Task<QVariant> call(QString method, QVariantMap arguments) const;

    // Shared by the copies of this client, and by its calls in flight.
    std::shared_ptr<const vengine::ChannelClient<SecretStoreError>> _channel;
    QString _service;
};

} // namespace vintor
