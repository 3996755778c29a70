#include "features/account/data/file_secret_store.h"
#include "features/account/data/password_vault.h"
#include "platform/app_paths.h"
#include <vtest/await.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vintor;

using vtest::await;

namespace {

struct stat statOf(const QString &path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class FileSecretStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        _folder = _dir.path() + QStringLiteral("/a/vintor_connect");
        _path = _folder + QStringLiteral("/passwords.json");
    }

    void TearDown() override { ::umask(_oldUmask); }

    QTemporaryDir _dir;
    QString _folder;
    QString _path;
    mode_t _oldUmask = ::umask(022);
};

TEST_F(FileSecretStoreTest, Write_AnyUmask_FolderIs0700AndFile0600)
{
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        // GIVEN no folder yet and the process's umask
        QDir(_dir.path() + QStringLiteral("/a")).removeRecursively();
        ::umask(mask);
        FileSecretStore store(_path);

        // WHEN a secret is written
        await(store.write(QStringLiteral("sip_passwords"), QStringLiteral("v")));

        // THEN the folders made are 0700, the file 0600, and it holds the secret
        EXPECT_EQ(statOf(_dir.path() + QStringLiteral("/a")).st_mode & 07777, 0700u) << mask;
        EXPECT_EQ(statOf(_folder).st_mode & 07777, 0700u) << mask;
        const struct stat file = statOf(_path);
        EXPECT_TRUE(S_ISREG(file.st_mode));
        EXPECT_EQ(file.st_mode & 07777, 0600u) << mask;
        EXPECT_EQ(file.st_uid, ::geteuid());
        EXPECT_EQ(contents(_path), QByteArray(R"({"sip_passwords":"v"})"));
    }
}

TEST_F(FileSecretStoreTest, Write_ExistingOpenFolderAndFile_BothMadePrivateNoLeftovers)
{
    // GIVEN a folder at 0755 and a file at 0644 holding one secret
    ASSERT_TRUE(QDir().mkpath(_folder));
    ASSERT_EQ(::chmod(QFile::encodeName(_folder).constData(), 0755), 0);
    writeFile(_path, R"({"a":"1"})");
    ASSERT_EQ(::chmod(QFile::encodeName(_path).constData(), 0644), 0);
    FileSecretStore store(_path);

    // WHEN another secret is written
    await(store.write(QStringLiteral("b"), QStringLiteral("2")));

    // THEN both are there, folder 0700, file 0600, and no temporary file is left
    EXPECT_EQ(contents(_path), QByteArray(R"({"a":"1","b":"2"})"));
    EXPECT_EQ(statOf(_folder).st_mode & 07777, 0700u);
    EXPECT_EQ(statOf(_path).st_mode & 07777, 0600u);
    EXPECT_EQ(QDir(_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("passwords.json")});
}

TEST_F(FileSecretStoreTest, Write_FileIsALink_LinkReplacedTargetUntouched)
{
    // GIVEN passwords.json is a link to a file elsewhere
    ASSERT_TRUE(QDir().mkpath(_folder));
    const QString target = _dir.path() + QStringLiteral("/elsewhere.json");
    writeFile(target, "{}");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(target, _path));
    FileSecretStore store(_path);

    // WHEN a secret is written
    await(store.write(QStringLiteral("k"), QStringLiteral("secret")));

    // THEN passwords.json is a private regular file and the link's target never saw the secret
    const struct stat info = statOf(_path);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(contents(target), QByteArray("{}"));
}

TEST_F(FileSecretStoreTest, Write_FolderOfAnotherUser_FailsAndWritesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another user";
    // GIVEN the folder belongs to another user
    ASSERT_TRUE(QDir().mkpath(_folder));
    ASSERT_EQ(::chown(QFile::encodeName(_folder).constData(), 65534, 65534), 0);
    FileSecretStore store(_path);

    // WHEN a secret is written THEN it fails and no file appears
    EXPECT_THROW(await(store.write(QStringLiteral("k"), QStringLiteral("v"))), SecretStoreError);
    EXPECT_FALSE(QFile::exists(_path));
}

TEST_F(FileSecretStoreTest, Remove_LastAndMissingKeys_FileDeletedOrLeftAlone)
{
    // GIVEN a file with one secret
    FileSecretStore store(_path);
    await(store.write(QStringLiteral("k"), QStringLiteral("v")));

    // WHEN a missing key is removed THEN the file is unchanged
    await(store.remove(QStringLiteral("other")));
    EXPECT_EQ(contents(_path), QByteArray(R"({"k":"v"})"));

    // WHEN the last key is removed THEN the file is deleted; removing again creates nothing
    await(store.remove(QStringLiteral("k")));
    EXPECT_FALSE(QFile::exists(_path));
    await(store.remove(QStringLiteral("k")));
    EXPECT_FALSE(QFile::exists(_path));
    EXPECT_EQ(await(store.read(QStringLiteral("k"))), std::nullopt);
}

TEST_F(FileSecretStoreTest, Operations_FileNotJson_FailWithoutItsContentsAndKeepIt)
{
    // GIVEN a file that is not valid JSON and holds a password-like text
    ASSERT_TRUE(QDir().mkpath(_folder));
    const QByteArray broken = R"({"sip_passwords": hunter2-secret)";
    writeFile(_path, broken);
    FileSecretStore store(_path);

    // WHEN it is read or written THEN each fails, never quoting the file, which is kept
    for (int op = 0; op < 3; ++op) {
        try {
            if (op == 0)
                (void)await(store.read(QStringLiteral("sip_passwords")));
            else if (op == 1)
                await(store.write(QStringLiteral("k"), QStringLiteral("v")));
            else
                await(store.remove(QStringLiteral("sip_passwords")));
            ADD_FAILURE() << "operation " << op << " succeeded";
        } catch (const SecretStoreError &e) {
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("hunter2")));
        }
    }
    EXPECT_EQ(contents(_path), broken);
}

TEST_F(FileSecretStoreTest, Read_JsonNotAnObject_NoSecrets)
{
    // GIVEN a file holding a JSON list WHEN read THEN it holds nothing
    ASSERT_TRUE(QDir().mkpath(_folder));
    writeFile(_path, R"(["sip_passwords"])");
    FileSecretStore store(_path);
    EXPECT_EQ(await(store.read(QStringLiteral("sip_passwords"))), std::nullopt);
}

/// The vault in plain mode over the password file at `path`.
PasswordVault plainVault(const QString &path)
{
    return PasswordVault(
        std::make_shared<MemorySecretStore>(), std::make_shared<FileSecretStore>(path),
        []() -> QCoro::Task<bool> { co_return true; },
        [](bool) -> QCoro::Task<void> { co_return; });
}

TEST_F(FileSecretStoreTest, Vault_PasswordsFileNotARegularFileOfOurs_ServesNothingAndIsReplaced)
{
    // A vault planted elsewhere whose password must never reach a line.
    const QByteArray planted = R"({"sip_passwords":"{\"L1\":\"planted\"}"})";
    struct Case
    {
        const char *name;
        bool link; ///< else the file itself, given to another user
    };
    for (const Case c : {Case{"link", true}, Case{"foreign owner", false}}) {
        SCOPED_TRACE(c.name);
        if (!c.link && ::geteuid() != 0)
            continue; // needs root to give the file away
        // GIVEN passwords.json is a link to that vault, or a file of another user
        QDir(_folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(_folder));
        const QString target = _dir.path() + QStringLiteral("/planted.json");
        writeFile(c.link ? target : _path, planted);
        if (c.link)
            ASSERT_TRUE(QFile::link(target, _path));
        else
            ASSERT_EQ(::chown(QFile::encodeName(_path).constData(), 65534, 65534), 0);
        PasswordVault vault = plainVault(_path);
        // WHEN the line's password is read THEN there is none
        EXPECT_EQ(await(vault.readPassword(QStringLiteral("L1"))), std::nullopt);
        // WHEN one is stored THEN it goes into a private file of ours; a link's target is kept
        await(vault.writePassword(QStringLiteral("L2"), QStringLiteral("mine")));
        const struct stat info = statOf(_path);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(await(vault.readPassword(QStringLiteral("L2"))), QStringLiteral("mine"));
        if (c.link) {
            EXPECT_EQ(contents(target), planted);
        }
    }
}

TEST_F(FileSecretStoreTest, Vault_PasswordsFileIsAFifo_ReadAnswersAtOnce)
{
    // GIVEN passwords.json is a FIFO nobody writes to
    ASSERT_TRUE(QDir().mkpath(_folder));
    const QByteArray fifo = QFile::encodeName(_path);
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // After a while a helper keeps opening the FIFO's other end, so that reads stuck on it end
    // and the test can fail instead of hanging.
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread unblocker([&] {
        std::unique_lock lock(mutex);
        auto pause = std::chrono::milliseconds(2500);
        while (!wake.wait_for(lock, pause, [&] { return done; })) {
            pause = std::chrono::milliseconds(100);
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    PasswordVault vault = plainVault(_path);
    // WHEN the line's password is read
    QElapsedTimer timer;
    timer.start();
    const std::optional<QString> password = await(vault.readPassword(QStringLiteral("L1")));
    const qint64 elapsed = timer.elapsed();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_one();
    unblocker.join();
    // THEN it answers at once, with nothing
    EXPECT_LT(elapsed, 2000);
    EXPECT_EQ(password, std::nullopt);
}

TEST_F(FileSecretStoreTest, Start_StaleTemporaryCopiesOfOurs_RemovedOthersKept)
{
    // GIVEN temporary copies left by writers killed mid-write, beside files that are not ours
    ASSERT_TRUE(QDir().mkpath(_folder));
    const QByteArray secrets = R"({"sip_passwords":"{\"L1\":\"p\"}"})";
    writeFile(_path, secrets);
    const QStringList stale{QStringLiteral(".passwords.json.Ab12Cd"),
                            QStringLiteral(".passwords.json.zzzzzz")};
    for (const QString &name : stale)
        writeFile(_folder + QLatin1Char('/') + name, secrets);
    const QString target = _dir.path() + QStringLiteral("/kept.json");
    writeFile(target, "{}");
    ASSERT_TRUE(QFile::link(target, _folder + QStringLiteral("/.passwords.json.Link00")));
    const QStringList kept{QStringLiteral(".passwords.json.Link00"),
                           QStringLiteral(".passwords.json.long123"), QStringLiteral("notes.txt"),
                           QStringLiteral("passwords.json")};
    for (const QString &name : {kept.at(1), kept.at(2)})
        writeFile(_folder + QLatin1Char('/') + name, "x");
    // WHEN the program starts with the vault over the file
    PasswordVault vault = plainVault(_path);
    EXPECT_EQ(await(vault.readPassword(QStringLiteral("L1"))), QStringLiteral("p"));
    // THEN only our stale copies are gone; the link and its target stay
    QStringList left = QDir(_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left.join(QStringLiteral(", ")).toStdString(),
              kept.join(QStringLiteral(", ")).toStdString());
    EXPECT_EQ(contents(target), QByteArray("{}"));
}

TEST(CreateFileSecretStoreTest, Path_IsPasswordsJsonInTheDataFolder)
{
    const auto store = std::dynamic_pointer_cast<FileSecretStore>(createFileSecretStore());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->path(), appDataDir() + QStringLiteral("/passwords.json"));
}

} // namespace
