/*
 * Turns keychain operations into method calls on a messenger channel. Each public method packs its
 * arguments into a map and awaits call, which adds the service name and forwards to the shared
 * channel client. The answers of read and containsKey are checked for their type before use, and a
 * wrong one is thrown as a SecretStoreError.
 */
#include "features/account/data/keychain_storage_client.h"

#include <vengine/channel_client.h>

#include "vintor_namespace.h"

namespace vintor {

namespace {

const QString keychainUnavailable = QStringLiteral("keychain_unavailable");
const QString keychainError = QStringLiteral("keychain_error");

} // namespace

KeychainStorageClient::KeychainStorageClient(vengine::BinaryMessenger *messenger, QString service)
    : _channel(std::make_shared<const vengine::ChannelClient<SecretStoreError>>(
          QString::fromLatin1(channelName), messenger,
          vengine::ChannelClient<SecretStoreError>::Failures{
              keychainUnavailable, QStringLiteral("No keychain storage channel"),
              QStringLiteral("The keychain storage plug-in does not answer "), keychainError})),
      _service(std::move(service))
{
}

QCoro::Task<QVariant> KeychainStorageClient::call(QString method, QVariantMap arguments) const
{
    // Added here for every method, so that none can reach the channel without its service.
    arguments.insert(QStringLiteral("service"), _service);
    auto calling = _channel->call(std::move(method), std::move(arguments));
    QVariant value = co_await calling;
    co_return value;
}

QCoro::Task<std::optional<QString>> KeychainStorageClient::read(QString key) const
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("key"), key);
    auto calling = call(QStringLiteral("read"), arguments);
    const QVariant value = co_await calling;
    // A null answer means no value for the key; it is tested before the type, which would
    // otherwise turn absence into an error.
    if (value.isNull())
        co_return std::nullopt;
    // Tested explicitly because toString would convert other types, making the number 42 the
    // password "42".
    if (value.typeId() != QMetaType::QString)
        throw SecretStoreError(keychainError, QStringLiteral("The keychain answered no text"));
    co_return value.toString();
}

QCoro::Task<void> KeychainStorageClient::write(QString key, QString value) const
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("key"), key);
    arguments.insert(QStringLiteral("value"), value);
    auto calling = call(QStringLiteral("write"), arguments);
    co_await calling;
}

QCoro::Task<void> KeychainStorageClient::remove(QString key) const
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("key"), key);
    auto calling = call(QStringLiteral("delete"), arguments);
    co_await calling;
}

QCoro::Task<bool> KeychainStorageClient::containsKey(QString key) const
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("key"), key);
    auto calling = call(QStringLiteral("containsKey"), arguments);
    const QVariant value = co_await calling;
    // toBool would read an empty answer as false, which a caller would take for a missing key.
    if (value.typeId() != QMetaType::Bool)
        throw SecretStoreError(keychainError,
                               QStringLiteral("The keychain answered no truth value"));
    co_return value.toBool();
}

} // namespace vintor
