#include "app_paths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <dirent.h>

namespace {

QString environmentValue(const char *name)
{
    return qEnvironmentVariable(name);
}

/// Makes sure `path` is a real folder (not a link) owned by this user and closed to everyone
/// else; tightens its mode when it is ours but too open.
bool ensurePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    if (ok && (info.st_mode & 07777) != 0700)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

/// The home to use when HOME is missing. Another user may have taken the well-known name in the
/// shared temporary folder; then a fresh private folder serves for the rest of the run.
QString privateTemporaryHome()
{
    static std::mutex mutex;
    static QString replacement;
    const std::lock_guard lock(mutex);
    if (!replacement.isEmpty())
        return replacement;
    const QString base =
        QDir::tempPath() + QStringLiteral("/vintor_connect-") + QString::number(::geteuid());
    if (ensurePrivateFolder(base))
        return base;
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(pattern.data()) != nullptr) {
        replacement = QFile::decodeName(pattern);
        return replacement;
    }
    return base;
}

#if !defined(Q_OS_MACOS)
/// An XDG base folder: the variable when it holds an absolute path (a relative one is invalid
/// and ignored), else the home-relative default.
QString xdgBase(const char *variable, const QString &homeRelative)
{
    const QString value = environmentValue(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return userHomeDir() + homeRelative;
}
#endif

/// Removes `name` inside the folder `parentFd`: a folder with all it holds, anything else
/// (a link included) as the entry itself.
void removeEntryAt(int parentFd, const char *name, int depth)
{
    struct stat info
    {
    };
    if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parentFd, name, 0);
        return;
    }
    constexpr int maxDepth = 64;
    if (depth < maxDepth) {
        const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            if (DIR *dir = ::fdopendir(fd)) {
                // Names first, removal after: readdir is not stable while entries go.
                std::vector<std::string> names;
                while (const dirent *entry = ::readdir(dir)) {
                    const std::string entryName = entry->d_name;
                    if (entryName != "." && entryName != "..")
                        names.push_back(entryName);
                }
                for (const std::string &entryName : names)
                    removeEntryAt(::dirfd(dir), entryName.c_str(), depth + 1);
                ::closedir(dir);
            } else {
                ::close(fd);
            }
        }
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

} // namespace

QString userHomeDir()
{
    const QString home = environmentValue("HOME");
    if (!home.isEmpty())
        return home;
    return privateTemporaryHome();
}

QString appDataDir()
{
#if defined(Q_OS_MACOS)
    return userHomeDir() + QStringLiteral("/Library/Application Support/vintor_connect");
#else
    return xdgBase("XDG_DATA_HOME", QStringLiteral("/.local/share")) +
           QStringLiteral("/vintor_connect");
#endif
}

QString sessionLogDir()
{
#if defined(Q_OS_MACOS)
    return userHomeDir() + QStringLiteral("/Library/Logs/vintor_connect");
#else
    return xdgBase("XDG_STATE_HOME", QStringLiteral("/.local/state")) +
           QStringLiteral("/vintor_connect/logs");
#endif
}

void clearSessionLogs()
{
    const QString path = QDir::cleanPath(sessionLogDir());
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    const QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QByteArray leaf = QFile::encodeName(path.mid(slash + 1));
    if (leaf.isEmpty())
        return;
    const int parentFd =
        ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    removeEntryAt(parentFd, leaf.constData(), 0);
    ::close(parentFd);
}
