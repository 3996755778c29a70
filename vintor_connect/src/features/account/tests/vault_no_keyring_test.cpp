// The vault on a session bus without a Secret Service (with-dbus.sh): the keychain answers
// every operation with an error, as on a desktop that has no keyring.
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

using NoKeyringVaultTest = vintor_test::VaultKeyringFixture;

TEST_F(NoKeyringVaultTest, RefusedThenPlainStorage_PasswordInThePrivateFileAndReadAfterRestart)
{
    // GIVEN no keychain service: the vault cannot be read and a password is refused
    const QString secret = QStringLiteral("no-keyring-secret-pw");
    {
        PasswordVault vault(keychainStore(), plainStore());
        EXPECT_EQ(await(vault.readPassword(QStringLiteral("L1"))), std::nullopt);
        const std::optional<Failure> refused =
            vtest::failureOf<Failure>(vault.writePassword(QStringLiteral("L1"), secret));
        ASSERT_TRUE(refused.has_value());
        EXPECT_TRUE(refused->isKeychainFailure());

        // WHEN the passwords are moved to plain storage (the storage switch)
        const Result<void> switched = await(vault.setPlainStorage(true));
        // THEN the move is refused with why, the mode unchanged and no file made
        ASSERT_TRUE(switched.isError());
        EXPECT_EQ(switched.failure().message(),
                  QStringLiteral("No se pudieron leer las contraseñas del llavero del sistema: no "
                                 "hay llavero del sistema en esta sesión"));
        EXPECT_FALSE(await(vault.plainStorage()));
        EXPECT_FALSE(QFile::exists(filePath()));

        // WHEN the user keeps the new password in plain storage (as the editor offers) and
        // saves again
        const Result<void> moved = await(vault.setPlainStorage(true, PasswordVault::Unread::leave));
        ASSERT_TRUE(moved.isSuccess()) << moved.toString().toStdString();
        await(vault.writePassword(QStringLiteral("L1"), secret));

        // THEN the password is in the file, readable by its owner only
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(filePath()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(await(vault.readPassword(QStringLiteral("L1"))), secret);
    }

    // WHEN the program starts again (a fresh vault over the same stored mode and file)
    PasswordVault again(keychainStore(), plainStore());

    // THEN plain storage is the mode and the password reads back from the file
    EXPECT_TRUE(await(again.plainStorage()));
    EXPECT_EQ(await(again.readPassword(QStringLiteral("L1"))), secret);
    expectNoPasswordLogged({"no-keyring-secret-pw"});
}

} // namespace
