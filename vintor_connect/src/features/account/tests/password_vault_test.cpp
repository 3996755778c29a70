#include "features/account/data/file_secret_store.h"
#include "features/account/data/password_vault.h"
#include "features/account/data/plain_password_storage_notifier.h"
#include "scripted_secret_store.h"
#include "storage/morvane_storage.h"
#include <vtest/await.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vintor;

using vintor_test::ScriptedSecretStore;
using vtest::await;

namespace {

const QString vaultKey = QStringLiteral("sip_passwords");

MorvaneJson parsed(const std::optional<QString> &text)
{
    return text ? MorvaneJson::parse(text->toStdString()) : MorvaneJson();
}

class PasswordVaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MorvaneStorage::resetForTesting();
        ASSERT_TRUE(_dir.isValid());
        _filePath = _dir.path() + QStringLiteral("/data/passwords.json");
        _plain = std::make_shared<FileSecretStore>(_filePath);
    }
    void TearDown() override
    {
        // What the vault leaves running in the background (dropping the vault from the store
        // given up) ends within the test; a frame still suspended at exit would never be freed.
        EXPECT_TRUE(vtest::waitUntil([this] { return _keychain->running == 0; }));
        MorvaneStorage::resetForTesting();
    }

    /// A vault over the scripted keychain and the real file store, with the stored mode.
    std::shared_ptr<PasswordVault> vault()
    {
        return std::make_shared<PasswordVault>(_keychain, _plain);
    }

    std::optional<QString> keychainItem() const
    {
        const auto it = _keychain->secrets().constFind(vaultKey);
        return it == _keychain->secrets().constEnd() ? std::nullopt : std::optional(it.value());
    }

    std::optional<QString> fileItem() const
    {
        auto reading = _plain->read(vaultKey);
        return await(std::move(reading));
    }

    static void storeMode(const MorvaneJson &json)
    {
        await(MorvaneStorage::setJson(QStringLiteral("vintor_password_storage"), json));
    }

    QTemporaryDir _dir;
    QString _filePath;
    std::shared_ptr<ScriptedSecretStore> _keychain = std::make_shared<ScriptedSecretStore>();
    std::shared_ptr<FileSecretStore> _plain;
};

TEST_F(PasswordVaultTest, ReadPassword_OnlyLegacySecret_MovedIntoTheVaultAndLegacyGone)
{
    // GIVEN a line whose password sits only in its legacy keychain item
    _keychain->seed(QStringLiteral("sip_password_L1"), QStringLiteral("pw1"));
    const auto v = vault();

    // WHEN it is read
    const std::optional<QString> password = await(v->readPassword(QStringLiteral("L1")));

    // THEN it is returned, the vault holds it and the legacy item is gone
    EXPECT_EQ(password, QStringLiteral("pw1"));
    EXPECT_EQ(parsed(keychainItem()), MorvaneJson::parse(R"({"L1":"pw1"})"));
    EXPECT_FALSE(_keychain->secrets().contains(QStringLiteral("sip_password_L1")));
}

TEST_F(PasswordVaultTest, ReadPassword_LegacyEmptyOrAbsent_ReturnedAsItWasNotMoved)
{
    // GIVEN an empty legacy secret for one line and nothing for another
    _keychain->seed(QStringLiteral("sip_password_L1"), QString());
    const auto v = vault();

    // WHEN both are read THEN the empty text comes back as is, the other as nothing
    EXPECT_EQ(await(v->readPassword(QStringLiteral("L1"))), QString());
    EXPECT_EQ(await(v->readPassword(QStringLiteral("L2"))), std::nullopt);
    // AND nothing was written
    EXPECT_FALSE(keychainItem().has_value());
    EXPECT_TRUE(_keychain->secrets().contains(QStringLiteral("sip_password_L1")));
}

TEST_F(PasswordVaultTest, WritePassword_HoldingNul_RefusedWithoutTouchingAStore)
{
    // GIVEN a vault with a stored password, read once
    _keychain->seed(vaultKey, QStringLiteral(R"({"L1":"p1"})"));
    const auto v = vault();
    ASSERT_EQ(await(v->readPassword(QStringLiteral("L1"))), QStringLiteral("p1"));
    _keychain->operations.clear();
    // WHEN passwords holding NUL are written (the SIP stack would take the text before it)
    const QString nul(QChar(u'\0'));
    for (const QString &password :
         {QStringLiteral("p2") + nul, nul, QStringLiteral("a") + nul + QStringLiteral("b")}) {
        const auto refused =
            vtest::failureOf<morvane::Failure>(v->writePassword(QStringLiteral("L1"), password));
        // THEN each is refused with a clear message
        ASSERT_TRUE(refused) << password.size();
        EXPECT_TRUE(refused->isStorageFailure());
        EXPECT_EQ(refused->message(),
                  QStringLiteral("Contraseña inválida: no puede llevar el carácter nulo"));
    }
    // AND no store was touched: the stored password stays and is still the one read
    EXPECT_TRUE(_keychain->operations.isEmpty())
        << _keychain->operations.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(parsed(keychainItem()), MorvaneJson::parse(R"({"L1":"p1"})"));
    EXPECT_EQ(await(v->readPassword(QStringLiteral("L1"))), QStringLiteral("p1"));
}

TEST_F(PasswordVaultTest, WritePassword_TwoStartedTogether_BothStoredInStartOrder)
{
    // GIVEN a vault with one stored entry
    _keychain->seed(vaultKey, QStringLiteral(R"({"L0":"p0"})"));
    const auto v = vault();

    // WHEN two writes are started without waiting in between
    auto first = v->writePassword(QStringLiteral("L1"), QStringLiteral("p1"));
    auto second = v->writePassword(QStringLiteral("L2"), QStringLiteral("p2"));
    await(std::move(first));
    await(std::move(second));

    // THEN the store ends with all entries in the order they were started, written one by one
    EXPECT_EQ(*keychainItem(), QStringLiteral(R"({"L0":"p0","L1":"p1","L2":"p2"})"));
    const QStringList writes = _keychain->operations.filter(QStringLiteral("write sip_passwords"));
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(writes.last(),
              QStringLiteral(R"(write sip_passwords={"L0":"p0","L1":"p1","L2":"p2"})"));
}

TEST_F(PasswordVaultTest, WritePassword_EmptyThenLastRemoved_EntryAndThenSecretGo)
{
    // GIVEN two stored passwords
    _keychain->seed(vaultKey, QStringLiteral(R"({"L1":"p1","L2":"p2"})"));
    const auto v = vault();

    // WHEN one is written empty THEN only its entry goes
    await(v->writePassword(QStringLiteral("L1"), QString()));
    EXPECT_EQ(*keychainItem(), QStringLiteral(R"({"L2":"p2"})"));
    EXPECT_EQ(await(v->readPassword(QStringLiteral("L1"))), std::nullopt);

    // WHEN the last one is removed THEN the secret itself is deleted
    await(v->writePassword(QStringLiteral("L2"), std::nullopt));
    EXPECT_FALSE(keychainItem().has_value());
}

TEST_F(PasswordVaultTest, WritePassword_KeychainRefuses_KeychainFailureWithoutThePassword)
{
    // GIVEN a keychain that refuses writes
    _keychain->failWrites = true;
    const auto v = vault();
    const QString secret = QStringLiteral("hunter2-secret");

    // WHEN a password is written
    const std::optional<Failure> failure =
        vtest::failureOf<Failure>(v->writePassword(QStringLiteral("L1"), secret));

    // THEN the keychain failure comes, with the store's error as cause and no password in it
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->isKeychainFailure());
    EXPECT_EQ(failure->message(),
              QStringLiteral("El llavero del sistema no deja guardar la contraseña"));
    EXPECT_TRUE(failure->cause());
    EXPECT_FALSE(failure->toString().contains(secret));
    // AND the password stays readable for the rest of the run
    EXPECT_EQ(await(v->readPassword(QStringLiteral("L1"))), secret);
}

TEST_F(PasswordVaultTest, Write_VaultUnreadable_ReReadFirstAndNeverReplacesUnreadEntries)
{
    // GIVEN a stored vault that cannot be read at first (locked keychain)
    _keychain->seed(vaultKey, QStringLiteral(R"({"L0":"p0"})"));
    _keychain->failReads = true;
    const auto v = vault();
    EXPECT_EQ(await(v->readPassword(QStringLiteral("L0"))), std::nullopt);

    // WHEN a password is written while it still cannot be read
    EXPECT_THROW(await(v->writePassword(QStringLiteral("L1"), QStringLiteral("p1"))),
                 KeychainFailure);

    // THEN it fails, and the stored vault was neither written nor deleted
    EXPECT_EQ(*keychainItem(), QStringLiteral(R"({"L0":"p0"})"));
    EXPECT_TRUE(_keychain->operations.filter(QStringLiteral("write")).isEmpty());
    EXPECT_TRUE(_keychain->operations.filter(QStringLiteral("remove sip_passwords")).isEmpty());
    EXPECT_FALSE(QFile::exists(_filePath));

    // WHEN the keychain can be read again and a password is written
    _keychain->failReads = false;
    await(v->writePassword(QStringLiteral("L1"), QStringLiteral("p1")));

    // THEN the vault was read first and keeps the earlier entry
    EXPECT_EQ(*keychainItem(), QStringLiteral(R"({"L0":"p0","L1":"p1"})"));
    EXPECT_EQ(await(v->readPassword(QStringLiteral("L0"))), QStringLiteral("p0"));
}

TEST_F(PasswordVaultTest, SetPlainStorage_KeychainUnreadable_MoveRefusedEditorKeepsTheKeychainItem)
{
    // GIVEN a stored vault the keychain does not let be read (no service, or locked), and a
    // password refused by it
    _keychain->seed(vaultKey, QStringLiteral(R"({"L0":"p0"})"));
    _keychain->failReads = true;
    _keychain->failWrites = true;
    const auto v = vault();
    EXPECT_THROW(await(v->writePassword(QStringLiteral("L1"), QStringLiteral("p1"))),
                 KeychainFailure);

    // WHEN the passwords are moved to plain storage (the storage switch)
    const Result<void> refused = await(v->setPlainStorage(true));

    // THEN nothing moved and nothing changed, and the failure says why
    ASSERT_TRUE(refused.isError());
    EXPECT_EQ(refused.failure().message(),
              QStringLiteral("No se pudieron leer las contraseñas del llavero del sistema: el "
                             "llavero del sistema está bloqueado"));
    EXPECT_FALSE(await(v->plainStorage()));
    EXPECT_FALSE(MorvaneStorage::peek(QStringLiteral("vintor_password_storage")).has_value());
    EXPECT_FALSE(QFile::exists(_filePath));

    // WHEN plain storage is chosen to keep the new password (the editor's offer), and the
    // password is written again
    const Result<void> moved = await(v->setPlainStorage(true, PasswordVault::Unread::leave));
    ASSERT_TRUE(moved.isSuccess()) << moved.toString().toStdString();
    await(v->writePassword(QStringLiteral("L1"), QStringLiteral("p1")));

    // THEN the file holds it, the mode is plain, and the keychain item nobody read is untouched
    EXPECT_EQ(parsed(fileItem()), MorvaneJson::parse(R"({"L1":"p1"})"));
    EXPECT_EQ(await(v->readPassword(QStringLiteral("L1"))), QStringLiteral("p1"));
    EXPECT_EQ(await(v->readPassword(QStringLiteral("L0"))), std::nullopt);
    EXPECT_TRUE(await(v->plainStorage()));
    EXPECT_EQ(MorvaneStorage::peek(QStringLiteral("vintor_password_storage")),
              MorvaneJson(R"({"plain":true})"));
    EXPECT_EQ(*keychainItem(), QStringLiteral(R"({"L0":"p0"})"));
    EXPECT_TRUE(_keychain->operations.filter(QStringLiteral("remove sip_passwords")).isEmpty());

    // WHEN the keychain works again
    _keychain->failReads = false;
    _keychain->failWrites = false;
    // THEN the line whose password it kept reads it from there, and it is told that only the
    // keychain holds it
    EXPECT_EQ(await(v->readPassword(QStringLiteral("L0"))), QStringLiteral("p0"));
    EXPECT_EQ(await(v->tidyOtherStore()), (PasswordVault::OtherStore{1, false}));
    EXPECT_EQ(*keychainItem(), QStringLiteral(R"({"L0":"p0"})"));

    // WHEN the passwords go back to the keychain
    ASSERT_TRUE(await(v->setPlainStorage(false)).isSuccess());

    // THEN the entries it kept and the ones written meanwhile are all there, the file is gone
    EXPECT_EQ(parsed(keychainItem()), MorvaneJson::parse(R"({"L0":"p0","L1":"p1"})"));
    EXPECT_EQ(await(v->readPassword(QStringLiteral("L0"))), QStringLiteral("p0"));
    EXPECT_TRUE(vtest::waitUntil([&] { return !QFile::exists(_filePath); }));
}

TEST_F(PasswordVaultTest, SetPlainStorage_BackIntoAKeychainStillUnreadable_RefusedAndStaysPlain)
{
    // GIVEN plain storage chosen while the keychain's vault could not be read
    _keychain->seed(vaultKey, QStringLiteral(R"({"L0":"p0"})"));
    _keychain->failReads = true;
    const auto v = vault();
    ASSERT_TRUE(await(v->setPlainStorage(true, PasswordVault::Unread::leave)).isSuccess());
    await(v->writePassword(QStringLiteral("L1"), QStringLiteral("p1")));

    // WHEN the keychain is chosen again while its vault still cannot be read
    const Result<void> back = await(v->setPlainStorage(false));

    // THEN the move is refused as the keychain's, and nothing replaced what it holds
    ASSERT_TRUE(back.isError());
    EXPECT_TRUE(back.failure().isKeychainFailure());
    EXPECT_EQ(back.failure().message(), QStringLiteral("El llavero del sistema no deja guardar"));
    EXPECT_TRUE(await(v->plainStorage()));
    EXPECT_EQ(*keychainItem(), QStringLiteral(R"({"L0":"p0"})"));
    EXPECT_EQ(parsed(fileItem()), MorvaneJson::parse(R"({"L1":"p1"})"));
}

TEST_F(PasswordVaultTest, SetPlainStorage_ThreePasswords_MovedIntoThePrivateFile)
{
    // GIVEN three passwords in the keychain
    _keychain->seed(vaultKey, QStringLiteral(R"({"L1":"a","L2":"b","L3":"c"})"));
    const auto v = vault();

    // WHEN plain storage is chosen
    const Result<void> result = await(v->setPlainStorage(true));

    // THEN the file holds one member whose value is the vault's JSON text, at mode 0600
    ASSERT_TRUE(result.isSuccess()) << result.toString().toStdString();
    QFile file(_filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        MorvaneJson::parse(file.readAll().toStdString()),
        MorvaneJson::parse(R"({"sip_passwords":"{\"L1\":\"a\",\"L2\":\"b\",\"L3\":\"c\"}"})"));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(_filePath).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // AND the keychain item goes, and the mode is stored as plain
    EXPECT_TRUE(vtest::waitUntil([&] { return !keychainItem().has_value(); }));
    EXPECT_EQ(MorvaneStorage::peek(QStringLiteral("vintor_password_storage")),
              MorvaneJson(R"({"plain":true})"));
    EXPECT_TRUE(await(v->plainStorage()));
    EXPECT_EQ(await(v->readPassword(QStringLiteral("L2"))), QStringLiteral("b"));

    // WHEN the keychain is chosen again THEN the vault moves back and the file is deleted
    ASSERT_TRUE(await(v->setPlainStorage(false)).isSuccess());
    EXPECT_EQ(parsed(keychainItem()), MorvaneJson::parse(R"({"L1":"a","L2":"b","L3":"c"})"));
    EXPECT_TRUE(vtest::waitUntil([&] { return !QFile::exists(_filePath); }));
}

TEST_F(PasswordVaultTest, SetPlainStorage_CurrentMode_SucceedsWithoutTouchingStores)
{
    // GIVEN the keychain mode WHEN the keychain is chosen THEN nothing happens
    const auto v = vault();
    EXPECT_TRUE(await(v->setPlainStorage(false)).isSuccess());
    EXPECT_TRUE(_keychain->operations.isEmpty());
    EXPECT_FALSE(MorvaneStorage::peek(QStringLiteral("vintor_password_storage")).has_value());
}

TEST_F(PasswordVaultTest, PlainStorage_StoredModes_OnlyTrueMeansPlain)
{
    struct Case
    {
        const char *stored;
        bool plain;
    };
    const Case cases[] = {{R"({"plain":true})", true},
                          {R"({"plain":"true"})", false},
                          {R"({"plain":false})", false},
                          {R"({"other":true})", false},
                          {nullptr, false}};
    for (const Case &c : cases) {
        // GIVEN the stored setting WHEN a fresh vault reads its mode THEN it matches
        MorvaneStorage::resetForTesting();
        if (c.stored)
            storeMode(MorvaneJson::parse(c.stored));
        EXPECT_EQ(await(vault()->plainStorage()), c.plain) << (c.stored ? c.stored : "none");
    }
}

TEST_F(PasswordVaultTest, PlainStorage_LoaderFails_CountsAsKeychain)
{
    // GIVEN a mode loader that fails
    PasswordVault v(_keychain, _plain, []() -> QCoro::Task<bool> {
        throw std::runtime_error("settings unavailable");
        co_return true;
    });

    // WHEN the mode is read THEN it is the keychain, and writes go there
    EXPECT_FALSE(await(v.plainStorage()));
    await(v.writePassword(QStringLiteral("L1"), QStringLiteral("p")));
    EXPECT_TRUE(keychainItem().has_value());
}

TEST_F(PasswordVaultTest, SetPlainStorage_KeychainRefusesTheMove_KeychainFailureAndNothingChanges)
{
    // GIVEN plain storage with a stored password and a keychain that refuses writes
    storeMode(MorvaneJson::parse(R"({"plain":true})"));
    const auto v = vault();
    await(v->writePassword(QStringLiteral("L1"), QStringLiteral("p1")));
    _keychain->failWrites = true;

    // WHEN the keychain is chosen
    const Result<void> result = await(v->setPlainStorage(false));

    // THEN the move fails as the keychain's refusal, and mode and file are as before
    ASSERT_TRUE(result.isError());
    EXPECT_TRUE(result.failure().isKeychainFailure());
    EXPECT_EQ(result.failure().message(), QStringLiteral("El llavero del sistema no deja guardar"));
    EXPECT_TRUE(await(v->plainStorage()));
    EXPECT_EQ(parsed(fileItem()), MorvaneJson::parse(R"({"L1":"p1"})"));
}

TEST_F(PasswordVaultTest, SetPlainStorage_FileCannotBeWritten_StorageFailureAndNothingChanges)
{
    // GIVEN a stored keychain vault and a plain file whose folder cannot be created
    _keychain->seed(vaultKey, QStringLiteral(R"({"L1":"p1"})"));
    QFile blocker(_dir.path() + QStringLiteral("/data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto v = vault();

    // WHEN plain storage is chosen
    const Result<void> result = await(v->setPlainStorage(true));

    // THEN it fails as a storage failure; the keychain keeps the vault, the mode stays
    ASSERT_TRUE(result.isError());
    EXPECT_FALSE(result.failure().isKeychainFailure());
    EXPECT_TRUE(result.failure().isStorageFailure());
    EXPECT_EQ(result.failure().message(),
              QStringLiteral("No se pudo cambiar dónde se guardan las contraseñas"));
    EXPECT_EQ(*keychainItem(), QStringLiteral(R"({"L1":"p1"})"));
    EXPECT_FALSE(await(v->plainStorage()));
}

TEST_F(PasswordVaultTest, SetPlainStorage_WritesAroundTheMove_AllLandInTheNewStore)
{
    // GIVEN a keychain vault with one entry
    _keychain->seed(vaultKey, QStringLiteral(R"({"L0":"p0"})"));
    const auto v = vault();
    await(v->readPassword(QStringLiteral("L0")));

    // WHEN a write is queued, the move starts, and another write starts during the move
    auto before = v->writePassword(QStringLiteral("L1"), QStringLiteral("p1"));
    auto move = v->setPlainStorage(true);
    auto during = v->writePassword(QStringLiteral("L2"), QStringLiteral("p2"));
    await(std::move(before));
    ASSERT_TRUE(await(std::move(move)).isSuccess());
    await(std::move(during));

    // THEN the file holds all three and the keychain item is gone
    EXPECT_EQ(parsed(fileItem()), MorvaneJson::parse(R"({"L0":"p0","L1":"p1","L2":"p2"})"));
    EXPECT_TRUE(vtest::waitUntil([&] { return !keychainItem().has_value(); }));
}

TEST_F(PasswordVaultTest, Notifier_LoadAndSet_StateFollowsOnlySuccess)
{
    // GIVEN plain storage, a mode that takes a moment to read, and a notifier over the vault
    auto saved = std::make_shared<bool>(true);
    const auto v = std::make_shared<PasswordVault>(
        _keychain, _plain,
        [saved]() -> QCoro::Task<bool> {
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(5));
            co_await pause;
            co_return *saved;
        },
        [saved](bool plain) -> QCoro::Task<void> {
            *saved = plain;
            co_return;
        });
    PlainPasswordStorageNotifier notifier(v);
    QSignalSpy changes(&notifier, &PlainPasswordStorageNotifier::stateChanged);

    // THEN it starts false and takes the stored mode once read
    EXPECT_FALSE(notifier.state());
    EXPECT_TRUE(vtest::waitUntil([&] { return notifier.state(); }));
    EXPECT_EQ(changes.count(), 1);

    // WHEN a move to the keychain is refused THEN the state stays
    await(v->writePassword(QStringLiteral("L1"), QStringLiteral("p1")));
    _keychain->failWrites = true;
    EXPECT_TRUE(await(notifier.set(false)).isError());
    EXPECT_TRUE(notifier.state());

    // WHEN it is allowed THEN the state follows, with one more change signal
    _keychain->failWrites = false;
    EXPECT_TRUE(await(notifier.set(false)).isSuccess());
    EXPECT_FALSE(notifier.state());
    EXPECT_FALSE(*saved);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(PasswordVaultTest, Notifier_DestroyedDuringSet_ResultStillReturned)
{
    // GIVEN a notifier whose move is under way
    const auto v = vault();
    auto notifier = std::make_unique<PlainPasswordStorageNotifier>(v);
    auto setting = notifier->set(true);

    // WHEN the notifier goes before the move ends THEN the move completes safely
    notifier.reset();
    EXPECT_TRUE(await(std::move(setting)).isSuccess());
    EXPECT_TRUE(await(v->plainStorage()));
    // AND the store given up is still asked to drop the vault
    EXPECT_TRUE(_keychain->operations.contains(QStringLiteral("remove sip_passwords")));
}

} // namespace
