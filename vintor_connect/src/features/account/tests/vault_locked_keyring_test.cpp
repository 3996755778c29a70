// The vault against a locked Secret Service (with-keyring-locked.sh): writes are refused.
#include "features/account/data/password_vault.h"
#include "storage/morvane_storage.h"
#include "vault_keyring_fixture.h"
#include <vtest/await.h>

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vintor;

using vtest::await;

namespace {

using LockedVaultTest = vintor_test::VaultKeyringFixture;

TEST_F(LockedVaultTest, WritePassword_LockedKeychain_KeychainFailureAndNothingElseTouched)
{
    // GIVEN a locked keychain
    PasswordVault vault(keychainStore(), plainStore());
    const QString secret = QStringLiteral("locked-secret-pw");

    // WHEN a password is written
    const std::optional<Failure> failure =
        vtest::failureOf<Failure>(vault.writePassword(QStringLiteral("L1"), secret));

    // THEN the keychain's refusal comes back without the password, and no file was made
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->isKeychainFailure());
    EXPECT_EQ(failure->message(),
              QStringLiteral("El llavero del sistema no deja guardar la contraseña"));
    EXPECT_FALSE(failure->toString().contains(secret));
    ASSERT_TRUE(failure->cause());
    try {
        std::rethrow_exception(failure->cause());
    } catch (const SecretStoreError &e) {
        EXPECT_EQ(e.code(), QStringLiteral("keychain_locked"));
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(secret));
    }
    EXPECT_FALSE(QFile::exists(filePath()));
    expectNoPasswordLogged({"locked-secret-pw"});
}

TEST_F(LockedVaultTest, RefusedThenPlainStorage_PasswordSavedInThePrivateFile)
{
    // GIVEN a write refused by the locked keychain
    PasswordVault vault(keychainStore(), plainStore());
    EXPECT_THROW(await(vault.writePassword(QStringLiteral("L1"), QStringLiteral("pw1"))),
                 KeychainFailure);

    // WHEN the user turns to plain storage (as the editor offers) and saves again
    const Result<void> moved = await(vault.setPlainStorage(true));
    ASSERT_TRUE(moved.isSuccess()) << moved.toString().toStdString();
    await(vault.writePassword(QStringLiteral("L1"), QStringLiteral("pw1")));

    // THEN the password is in the file at 0600 and reads back
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(filePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(await(vault.readPassword(QStringLiteral("L1"))), QStringLiteral("pw1"));

    // WHEN a move back into the locked keychain is asked
    const Result<void> back = await(vault.setPlainStorage(false));

    // THEN it is refused as the keychain's failure and plain storage stays, file intact
    ASSERT_TRUE(back.isError());
    EXPECT_TRUE(back.failure().isKeychainFailure());
    EXPECT_EQ(back.failure().message(), QStringLiteral("El llavero del sistema no deja guardar"));
    EXPECT_TRUE(await(vault.plainStorage()));
    EXPECT_TRUE(QFile::exists(filePath()));
    EXPECT_EQ(await(vault.readPassword(QStringLiteral("L1"))), QStringLiteral("pw1"));
}

} // namespace
