// The line editor's save against a real Secret Service (gnome-keyring on a private bus):
// unlocked, the password goes to the keychain; locked, or with no keyring on the bus at all,
// the editor is told to offer plain storage, and after switching the same save stores the
// password in the private file.
#include "accounts_test_support.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/account/data/file_secret_store.h"
#include "features/account/data/keychain_secret_store.h"
#include "features/account/data/keychain_storage_client.h"
#include "features/account/presentation/account_edit_form.h"
#include "features/call/call.h"
#include "features/centrals/data/centrals_notifier.h"
#include <vtest/await.h>

#include <vengine/messenger.h>
#include <vengine/plugin_registry.h>
#include <vplugins/keychain_plugin.h>

#include <QFile>
#include <QTemporaryDir>

using namespace vintor;
using vtest::await;

namespace {

class FormKeyring : public accounts_test::ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        messenger = std::make_unique<vengine::BinaryMessenger>();
        registry = std::make_unique<vengine::PluginRegistry>(messenger.get());
        vplugins::registerKeychainStoragePlugin(
            registry->registrarForPlugin(QStringLiteral("KeychainStoragePlugin")));
        client = std::make_unique<KeychainStorageClient>(messenger.get());
        removeVaultItem();
        plainFile = dir.path() + QStringLiteral("/passwords.json");
        vault = std::make_shared<PasswordVault>(std::make_shared<KeychainSecretStore>(*client),
                                                std::make_shared<FileSecretStore>(plainFile));
        repository = std::make_unique<AccountRepository>(vault);
        controller = std::make_unique<SipController>(
            &engine, [](const QString &) { return false; },
            [](const QString &, CallDirection) { return SipController::StartMuting(); });
        centrals = std::make_unique<CentralsNotifier>();
        await(centrals->loaded());
        await(centrals->save(Central({QStringLiteral("pbx-1"),
                                      std::nullopt,
                                      QStringLiteral("pbx.example"),
                                      5060,
                                      SipTransport::udp,
                                      {}})));
        accounts =
            std::make_unique<AccountsNotifier>(repository.get(), centrals.get(), controller.get());
        plain = std::make_unique<PlainPasswordStorageNotifier>(vault);
    }
    void TearDown() override
    {
        plain.reset();
        accounts.reset();
        centrals.reset();
        controller.reset();
        repository.reset();
        vault.reset();
        if (client)
            removeVaultItem();
        client.reset();
        registry.reset();
        messenger.reset();
        ShippedConfigTest::TearDown();
    }
    /// One keyring serves every test of the program; without a Secret Service there is none.
    void removeVaultItem()
    {
        try {
            await(client->remove(QStringLiteral("sip_passwords")));
        } catch (const SecretStoreError &) {
        }
    }
    std::unique_ptr<AccountEditForm> filledForm()
    {
        auto form = std::make_unique<AccountEditForm>(accounts.get(), centrals.get());
        form->start(newSipAccount(), true);
        form->setUsername(QStringLiteral("201"));
        form->setPassword(QStringLiteral("clave-del-llavero"));
        return form;
    }

    QTemporaryDir dir;
    QString plainFile;
    FakeSipEngine engine;
    std::unique_ptr<vengine::BinaryMessenger> messenger;
    std::unique_ptr<vengine::PluginRegistry> registry;
    std::unique_ptr<KeychainStorageClient> client;
    std::shared_ptr<PasswordVault> vault;
    std::unique_ptr<AccountRepository> repository;
    std::unique_ptr<SipController> controller;
    std::unique_ptr<CentralsNotifier> centrals;
    std::unique_ptr<AccountsNotifier> accounts;
    std::unique_ptr<PlainPasswordStorageNotifier> plain;
};

} // namespace

#if !defined(VINTOR_KEYRING_LOCKED) && !defined(VINTOR_NO_KEYRING)

TEST_F(FormKeyring, Unlocked_SaveAndRegister_PasswordInTheKeychainOnly)
{
    auto form = filledForm();
    const auto outcome = await(form->save(true));
    EXPECT_EQ(outcome.toast, QStringLiteral("Registrada: 201@"));
    const std::optional<QString> item = await(client->read(QStringLiteral("sip_passwords")));
    ASSERT_TRUE(item.has_value());
    EXPECT_TRUE(item->contains(QStringLiteral("clave-del-llavero")));
    EXPECT_FALSE(QFile::exists(plainFile));
    EXPECT_EQ(engine.passwords().value(form->lineId()), QStringLiteral("clave-del-llavero"));
}

#else

// A locked keyring refuses writes; without any keyring the vault cannot even be read.
TEST_F(FormKeyring, LockedOrAbsent_KeychainRefuses_OfferThenPlainStorageSavesOnRetry)
{
    // GIVEN a locked keychain, or none, WHEN the line is saved
    auto form = filledForm();
    const auto refused = await(form->save(true));
    // THEN the editor is told to offer plain storage; nothing went to the file
    EXPECT_EQ(refused.outcome, AccountEditForm::Outcome::KeychainRefused);
    EXPECT_FALSE(QFile::exists(plainFile));

    // WHEN the user accepts plain storage (the editor's offer, which leaves what the keychain
    // cannot give in it) and the same save runs again
    ASSERT_TRUE(await(plain->set(true, PasswordVault::Unread::leave)).isSuccess());
    EXPECT_TRUE(plain->state());
    const auto saved = await(form->save(true));
    // THEN it is saved and registered, the password in the private file
    EXPECT_EQ(saved.toast, QStringLiteral("Registrada: 201@"));
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("clave-del-llavero"));
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

#endif
