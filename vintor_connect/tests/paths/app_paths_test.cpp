#include "app/app_identity.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vintor;

namespace {

/// Sets or removes environment variables for one test and puts the old values back after it.
class EnvironmentGuard
{
public:
    ~EnvironmentGuard()
    {
        for (const auto &[name, value] : _saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }

    void set(const char *name, const std::optional<QString> &value)
    {
        save(name);
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }

private:
    void save(const char *name)
    {
        for (const auto &saved : _saved) {
            if (saved.first == name)
                return;
        }
        _saved.emplace_back(QByteArray(name), qEnvironmentVariableIsSet(name)
                                                  ? std::optional(qgetenv(name))
                                                  : std::nullopt);
    }

    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> _saved;
};

struct stat statOf(const QString &path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

QString fallbackBase(const QString &tmp)
{
    return tmp + QStringLiteral("/vintor_connect-") + QString::number(::geteuid());
}

class AppPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_tmp.isValid());
        _env.set("TMPDIR", _tmp.path());
        // As the library's entry does first: the folders below are named after the identity.
        installAppIdentity();
    }

    QTemporaryDir _tmp;
    EnvironmentGuard _env;
};

struct FolderCase
{
    const char *name;
    std::optional<QString> home, dataHome, stateHome;
    QString appData, sessionLogs;
};

TEST_F(AppPathsTest, Folders_EnvironmentCases_FollowTheBaseDirectoryRules)
{
    const QString h = QStringLiteral("/users/ana");
    const FolderCase cases[] = {
        {"home only", h, std::nullopt, std::nullopt,
         h + QStringLiteral("/.local/share/vintor_connect"),
         h + QStringLiteral("/.local/state/vintor_connect/logs")},
        {"xdg set", h, QStringLiteral("/x/data"), QStringLiteral("/x/state/"),
         QStringLiteral("/x/data/vintor_connect"), QStringLiteral("/x/state/vintor_connect/logs")},
        {"xdg empty counts as unset", h, QString(), QString(),
         h + QStringLiteral("/.local/share/vintor_connect"),
         h + QStringLiteral("/.local/state/vintor_connect/logs")},
        {"relative xdg is ignored", h, QStringLiteral("rel/data"), QStringLiteral("state"),
         h + QStringLiteral("/.local/share/vintor_connect"),
         h + QStringLiteral("/.local/state/vintor_connect/logs")},
        {"xdg without home", std::nullopt, QStringLiteral("/x/data"), QStringLiteral("/x/state"),
         QStringLiteral("/x/data/vintor_connect"), QStringLiteral("/x/state/vintor_connect/logs")},
    };
    for (const FolderCase &c : cases) {
        // GIVEN the environment of the case
        _env.set("HOME", c.home);
        _env.set("XDG_DATA_HOME", c.dataHome);
        _env.set("XDG_STATE_HOME", c.stateHome);

        // WHEN the folders are computed THEN they are the expected ones
        EXPECT_EQ(appDataDir(), c.appData) << c.name;
        EXPECT_EQ(sessionLogDir(), c.sessionLogs) << c.name;
    }
    // AND computing them created nothing
    EXPECT_FALSE(QFile::exists(fallbackBase(_tmp.path())));
}

TEST_F(AppPathsTest, Folders_HomeUnsetOrEmpty_UnderAPrivateFolderInTheTemporaryFolder)
{
    for (const std::optional<QString> &home :
         {std::optional<QString>(), std::optional(QString())}) {
        // GIVEN no usable HOME and no XDG folders
        _env.set("HOME", home);
        _env.set("XDG_DATA_HOME", std::nullopt);
        _env.set("XDG_STATE_HOME", std::nullopt);

        // WHEN the folders are computed
        const QString data = appDataDir();
        const QString logs = sessionLogDir();

        // THEN both lie in this user's private folder under the temporary folder
        const QString base = fallbackBase(_tmp.path());
        EXPECT_EQ(data, base + QStringLiteral("/.local/share/vintor_connect"));
        EXPECT_EQ(logs, base + QStringLiteral("/.local/state/vintor_connect/logs"));
        EXPECT_EQ(userHomeDir(), base);
        const struct stat info = statOf(base);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
}

TEST_F(AppPathsTest, Fallback_OwnFolderTooOpen_IsClosedToOthers)
{
    // GIVEN the user's fallback folder exists but is open to everyone
    _env.set("HOME", std::nullopt);
    const QString base = fallbackBase(_tmp.path());
    ASSERT_EQ(::mkdir(QFile::encodeName(base).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0777), 0);

    // WHEN the home is computed
    const QString home = userHomeDir();

    // THEN the folder is used and is private again
    EXPECT_EQ(home, base);
    EXPECT_EQ(statOf(base).st_mode & 07777, 0700u);
}

// The replacement folder is kept for the rest of the process, so each case runs in a child.
using AppPathsDeathTest = AppPathsTest;

TEST_F(AppPathsDeathTest, Fallback_NameTakenByALink_AFreshPrivateFolderIsUsed)
{
    // GIVEN the fallback name is a symbolic link to a folder someone else controls
    _env.set("HOME", std::nullopt);
    const QString base = fallbackBase(_tmp.path());
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), base));

    EXPECT_EXIT(
        {
            // WHEN the home is computed twice
            const QString first = userHomeDir();
            const QString second = userHomeDir();
            // THEN a fresh private folder of this user serves, the same both times
            struct stat info
            {
            };
            const bool ok = first != base && first == second &&
                            first.startsWith(base + QStringLiteral("-")) &&
                            ::lstat(QFile::encodeName(first).constData(), &info) == 0 &&
                            S_ISDIR(info.st_mode) && (info.st_mode & 07777) == 0700 &&
                            info.st_uid == ::geteuid() && QDir(elsewhere.path()).isEmpty();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(AppPathsDeathTest, Fallback_FolderOfAnotherUser_IsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another user";
    // GIVEN the fallback folder exists but belongs to another user
    _env.set("HOME", std::nullopt);
    const QString base = fallbackBase(_tmp.path());
    ASSERT_EQ(::mkdir(QFile::encodeName(base).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(base).constData(), 65534, 65534), 0);
    _env.set("XDG_DATA_HOME", std::nullopt);

    EXPECT_EXIT(
        {
            // WHEN the folders are computed THEN they lie in another, private folder
            const QString data = appDataDir();
            const QString home = userHomeDir();
            struct stat info
            {
            };
            const bool ok = home.startsWith(base + QStringLiteral("-")) &&
                            data.startsWith(home + QStringLiteral("/")) &&
                            ::lstat(QFile::encodeName(home).constData(), &info) == 0 &&
                            info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class ClearSessionLogsTest : public AppPathsTest
{
protected:
    void SetUp() override
    {
        AppPathsTest::SetUp();
        _env.set("XDG_STATE_HOME", _tmp.path() + QStringLiteral("/state"));
        _logs = sessionLogDir();
    }

    static void touch(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("x");
    }

    QString _logs;
};

TEST_F(ClearSessionLogsTest, Clear_NoFolder_DoesNothing)
{
    // GIVEN no log folder WHEN cleared THEN nothing appears and nothing fails
    clearSessionLogs();
    EXPECT_FALSE(QFile::exists(_logs));
}

TEST_F(ClearSessionLogsTest, Clear_FolderWithFilesAndLinks_RemovedWithoutFollowingLinks)
{
    // GIVEN a log folder with files, a subfolder, and links to a folder and a file outside
    QTemporaryDir outside;
    touch(outside.path() + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(QDir().mkpath(_logs + QStringLiteral("/nested/deeper")));
    touch(_logs + QStringLiteral("/linphone1.log"));
    touch(_logs + QStringLiteral("/nested/deeper/linphone2.log"));
    ASSERT_TRUE(QFile::link(outside.path(), _logs + QStringLiteral("/dir-link")));
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/keep.txt"),
                            _logs + QStringLiteral("/nested/file-link")));

    // WHEN cleared
    clearSessionLogs();

    // THEN the folder is gone, its parent stays and nothing outside was touched
    EXPECT_FALSE(QFileInfo::exists(_logs));
    EXPECT_TRUE(QDir(QFileInfo(_logs).absolutePath()).exists());
    EXPECT_TRUE(QFile::exists(outside.path() + QStringLiteral("/keep.txt")));
}

TEST_F(ClearSessionLogsTest, Clear_FolderIsALink_OnlyTheLinkGoes)
{
    // GIVEN the log folder's name is a link to a folder elsewhere
    QTemporaryDir outside;
    touch(outside.path() + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(_logs).absolutePath()));
    ASSERT_TRUE(QFile::link(outside.path(), _logs));

    // WHEN cleared
    clearSessionLogs();

    // THEN the link is gone and the folder it pointed to is intact
    struct stat info
    {
    };
    EXPECT_NE(::lstat(QFile::encodeName(_logs).constData(), &info), 0);
    EXPECT_TRUE(QFile::exists(outside.path() + QStringLiteral("/keep.txt")));
}

TEST_F(ClearSessionLogsTest, Clear_FolderCannotBeDeleted_ReturnsQuietly)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may delete anything";
    // GIVEN a log folder inside a parent that refuses deletions
    ASSERT_TRUE(QDir().mkpath(_logs));
    touch(_logs + QStringLiteral("/linphone1.log"));
    const QByteArray parent = QFile::encodeName(QFileInfo(_logs).absolutePath());
    ASSERT_EQ(::chmod(parent.constData(), 0500), 0);

    // WHEN cleared THEN the call returns and the folder is still there
    clearSessionLogs();
    EXPECT_TRUE(QFileInfo::exists(_logs));
    ::chmod(parent.constData(), 0700);
}

} // namespace
