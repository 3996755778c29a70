#include "features/account/data/keychain_storage_client.h"

#include <vengine/engine.h>
#include <vengine/method_channel.h>

#include "vintor_namespace.h"

namespace vintor {

namespace {

const QString keychainUnavailable = QStringLiteral("keychain_unavailable");
const QString keychainError = QStringLiteral("keychain_error");

} // namespace

KeychainStorageClient::KeychainStorageClient(vengine::BinaryMessenger *messenger, QString service)
    : _ownMessenger(messenger != nullptr), _messenger(messenger), _service(std::move(service))
{
}

QCoro::Task<QVariant> KeychainStorageClient::call(QString method, QVariantMap arguments) const
{
    vengine::BinaryMessenger *messenger = _messenger;
    if (!_ownMessenger) {
        vengine::Engine *engine = vengine::Engine::instance();
        messenger = engine ? engine->messenger() : nullptr;
    }
    if (!messenger)
        throw SecretStoreError(keychainUnavailable, QStringLiteral("No keychain storage channel"));
    arguments.insert(QStringLiteral("service"), _service);
    const vengine::MethodChannel channel(QString::fromLatin1(channelName), messenger);
    auto invoking = channel.invoke(method, arguments);
    const vengine::MethodOutcome outcome = co_await invoking;
    switch (outcome.kind) {
    case vengine::MethodOutcome::Kind::Success:
        co_return outcome.value;
    case vengine::MethodOutcome::Kind::Error:
        throw SecretStoreError(outcome.code.isEmpty() ? keychainError : outcome.code,
                               outcome.message);
    case vengine::MethodOutcome::Kind::NotImplemented:
        break;
    }
    throw SecretStoreError(keychainUnavailable,
                           QStringLiteral("The keychain storage plug-in does not answer ") +
                               method);
}

QCoro::Task<std::optional<QString>> KeychainStorageClient::read(QString key) const
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("key"), key);
    auto calling = call(QStringLiteral("read"), arguments);
    const QVariant value = co_await calling;
    if (value.isNull())
        co_return std::nullopt;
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
    if (value.typeId() != QMetaType::Bool)
        throw SecretStoreError(keychainError,
                               QStringLiteral("The keychain answered no truth value"));
    co_return value.toBool();
}

} // namespace vintor
