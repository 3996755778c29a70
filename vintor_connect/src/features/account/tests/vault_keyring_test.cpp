// The vault over the real keychain plug-in and a Secret Service of its own (with-keyring.sh).
#include "features/account/data/file_secret_store.h"
#include "features/account/data/keychain_secret_store.h"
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

using VaultKeyringTest = vintor_test::VaultKeyringFixture;

TEST_F(VaultKeyringTest, Vault_WritesThenFreshRead_PasswordsComeBackFromTheKeychain)
{
    // GIVEN two passwords written through one vault
    {
        PasswordVault writer(keychainStore(), plainStore());
        auto first = writer.writePassword(QStringLiteral("L1"), QStringLiteral("pw-uno"));
        auto second = writer.writePassword(QStringLiteral("L2"), QStringLiteral("pw-dos"));
        await(std::move(first));
        await(std::move(second));
    }

    // WHEN a new vault (a new run) reads them
    PasswordVault reader(keychainStore(), plainStore());

    // THEN both come back, from one keychain item holding the vault's JSON text
    EXPECT_EQ(await(reader.readPassword(QStringLiteral("L1"))), QStringLiteral("pw-uno"));
    EXPECT_EQ(await(reader.readPassword(QStringLiteral("L2"))), QStringLiteral("pw-dos"));
    const std::optional<QString> item = await(client().read(QStringLiteral("sip_passwords")));
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(MorvaneJson::parse(item->toStdString()),
              MorvaneJson::parse(R"({"L1":"pw-uno","L2":"pw-dos"})"));
    EXPECT_FALSE(QFile::exists(filePath()));
}

TEST_F(VaultKeyringTest, ReadPassword_LegacyKeychainItem_MigratedAndDeleted)
{
    // GIVEN a line whose password is only in its old per-line item
    await(client().write(QStringLiteral("sip_password_L7"), QStringLiteral("legacy-pw")));
    PasswordVault vault(keychainStore(), plainStore());

    // WHEN it is read THEN it comes back, moves into the vault and the old item is gone
    EXPECT_EQ(await(vault.readPassword(QStringLiteral("L7"))), QStringLiteral("legacy-pw"));
    EXPECT_FALSE(await(client().containsKey(QStringLiteral("sip_password_L7"))));
    const std::optional<QString> item = await(client().read(QStringLiteral("sip_passwords")));
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(MorvaneJson::parse(item->toStdString()), MorvaneJson::parse(R"({"L7":"legacy-pw"})"));
}

TEST_F(VaultKeyringTest, SetPlainStorage_ThereAndBack_VaultFollowsAndOldStoreIsEmptied)
{
    // GIVEN three passwords in the keychain
    PasswordVault vault(keychainStore(), plainStore());
    for (const char *id : {"L1", "L2", "L3"})
        await(vault.writePassword(QString::fromLatin1(id),
                                  QStringLiteral("pw-") + QString::fromUtf8(id)));

    // WHEN plain storage is chosen
    ASSERT_TRUE(await(vault.setPlainStorage(true)).isSuccess());

    // THEN the private file holds the vault and the keychain item goes
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(filePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_TRUE(vtest::waitUntil(
        [this] { return !await(client().containsKey(QStringLiteral("sip_passwords"))); }));
    EXPECT_EQ(MorvaneStorage::peek(QStringLiteral("vintor_password_storage")),
              MorvaneJson(R"({"plain":true})"));

    // WHEN the keychain is chosen again
    ASSERT_TRUE(await(vault.setPlainStorage(false)).isSuccess());

    // THEN the keychain holds the three again and the file is deleted
    const std::optional<QString> item = await(client().read(QStringLiteral("sip_passwords")));
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(MorvaneJson::parse(item->toStdString()),
              MorvaneJson::parse(R"({"L1":"pw-L1","L2":"pw-L2","L3":"pw-L3"})"));
    EXPECT_TRUE(vtest::waitUntil([this] { return !QFile::exists(filePath()); }));
    expectNoPasswordLogged({"pw-L1", "pw-L2", "pw-L3"});
}

} // namespace
