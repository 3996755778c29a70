/*
 * Computes the per-user folders afresh on each call and deletes the session log folder. The paths
 * join a base folder from the vengine library with the identity's data folder name. Deletion opens
 * the parent of the log folder and then works by entry names relative to open folder descriptors,
 * one recursion per level, ignoring errors on the way.
 */
#include "platform/app_paths.h"

#include "app/app_identity.h"

#include <vengine/user_folders.h>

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

namespace vintor {

namespace {

/// Removes `name` inside the folder `parentFd`: a folder with all it holds, anything else
/// (a link included) as the entry itself.
void removeEntryAt(int parentFd, const char *name, int depth)
{
    struct stat info
    {
    };
    // The entry itself is examined, so a link to a folder does not count as a folder and is
    // unlinked below, leaving its target alone.
    if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parentFd, name, 0);
        return;
    }
    constexpr int maxDepth = 64;
    // Each level keeps a descriptor open, so the depth is bounded: a folder at depth 64 is not
    // entered, and if it holds anything, it and the folders above it stay.
    if (depth < maxDepth) {
        const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            // On success the DIR owns the descriptor and closedir closes it; a separate close is
            // due only when fdopendir fails.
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
    return vengine::userHomeDir();
}

QString appDataDir()
{
    const QString name = appIdentity().dataFolderName;
#if defined(Q_OS_MACOS)
    return userHomeDir() + QStringLiteral("/Library/Application Support/") + name;
#else
    return vengine::xdgDataHome() + QLatin1Char('/') + name;
#endif
}

QString sessionLogDir()
{
    const QString name = appIdentity().dataFolderName;
#if defined(Q_OS_MACOS)
    return userHomeDir() + QStringLiteral("/Library/Logs/") + name;
#else
    return vengine::xdgStateHome() + QLatin1Char('/') + name + QStringLiteral("/logs");
#endif
}

void clearSessionLogs()
{
    // Cleaning drops a trailing slash, so the leaf is a real name: "/home/u/.local/state/app/logs"
    // splits into "/home/u/.local/state/app" and "logs", and the "app" folder stays.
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

} // namespace vintor
