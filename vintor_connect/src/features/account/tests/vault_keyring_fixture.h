#pragma once

#include "features/account/data/file_secret_store.h"
#include "features/account/data/keychain_secret_store.h"
#include "features/account/data/keychain_storage_client.h"
#include "storage/morvane_storage.h"
#include <vtest/await.h>

#include <vengine/messenger.h>
#include <vengine/plugin_registry.h>
#include <vplugins/keychain_plugin.h>

#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

using namespace vintor;

namespace vintor_test {

/// The keychain plug-in registered on a messenger of its own, the library's client over it,
/// a plain file in a temporary folder, and every Qt message of the test collected.
class VaultKeyringFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MorvaneStorage::resetForTesting();
        ASSERT_TRUE(_dir.isValid());
        messages().clear();
        _previousHandler = qInstallMessageHandler(&collect);
        _messenger = std::make_unique<vengine::BinaryMessenger>();
        _registry = std::make_unique<vengine::PluginRegistry>(_messenger.get());
        vplugins::registerKeychainStoragePlugin(
            _registry->registrarForPlugin(QStringLiteral("KeychainStoragePlugin")));
        _client = std::make_unique<KeychainStorageClient>(_messenger.get());
        // One keyring serves every test of the program: each starts without our items. On a
        // bus without a Secret Service there is nothing to remove.
        for (const char *key : {"sip_passwords", "sip_password_L7"}) {
            try {
                vtest::await(_client->remove(QString::fromLatin1(key)));
            } catch (const SecretStoreError &) {
            }
        }
    }

    void TearDown() override
    {
        qInstallMessageHandler(_previousHandler);
        _client.reset();
        _registry.reset();
        _messenger.reset();
        MorvaneStorage::resetForTesting();
    }

    [[nodiscard]] const KeychainStorageClient &client() const { return *_client; }
    [[nodiscard]] std::shared_ptr<SecretStore> keychainStore() const
    {
        return std::make_shared<KeychainSecretStore>(*_client);
    }
    [[nodiscard]] QString filePath() const
    {
        return _dir.path() + QStringLiteral("/data/passwords.json");
    }
    [[nodiscard]] std::shared_ptr<SecretStore> plainStore() const
    {
        return std::make_shared<FileSecretStore>(filePath());
    }

    /// No Qt message of the test so far carries one of the passwords.
    static void expectNoPasswordLogged(std::initializer_list<const char *> passwords)
    {
        const QMutexLocker lock(&mutex());
        for (const QString &message : messages()) {
            for (const char *password : passwords)
                EXPECT_FALSE(message.contains(QString::fromUtf8(password)))
                    << message.toStdString();
        }
    }

private:
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }
    static void collect(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        const QMutexLocker lock(&mutex());
        messages().append(message);
    }

    QTemporaryDir _dir;
    QtMessageHandler _previousHandler = nullptr;
    std::unique_ptr<vengine::BinaryMessenger> _messenger;
    std::unique_ptr<vengine::PluginRegistry> _registry;
    std::unique_ptr<KeychainStorageClient> _client;
};

} // namespace vintor_test
