#include "vengine/user_folders.h"

#include "vengine/application_identity.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vengine {

namespace {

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

QString privateTemporaryHome()
{
    static std::mutex mutex;
    static QString replacement;
    const std::lock_guard lock(mutex);
    if (!replacement.isEmpty())
        return replacement;
    // Named after the application (it is set before any folder is asked for); a generic
    // name serves a process that has none.
    QString name = applicationIdentity().dataFolderName;
    if (name.isEmpty())
        name = QStringLiteral("vengine");
    const QString base = QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-') +
                         QString::number(::geteuid());
    if (ensurePrivateFolder(base))
        return base;
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(pattern.data()) != nullptr) {
        replacement = QFile::decodeName(pattern);
        return replacement;
    }
    return base;
}

QString xdgBase(const char *variable, const QString &homeRelative)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value is invalid under the base-directory rules and counts as unset.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return userHomeDir() + homeRelative;
}

} // namespace

QString userHomeDir()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    return privateTemporaryHome();
}

QString xdgDataHome()
{
    return xdgBase("XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

QString xdgStateHome()
{
    return xdgBase("XDG_STATE_HOME", QStringLiteral("/.local/state"));
}

} // namespace vengine
