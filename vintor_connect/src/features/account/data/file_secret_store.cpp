/*
 * Stores secrets in one JSON file that is read afresh for each operation and replaced whole on
 * each change. write and remove load the object through readAll, alter it and pass it to writeAll,
 * which closes the folder to others, fills a temporary file beside the target and renames it into
 * place. The operations contain no co_await, so on one thread no other can slip in between the
 * read and the write. Failures are thrown as SecretStoreError, and a failed read stops the
 * operation before anything is written.
 */
#include "features/account/data/file_secret_store.h"

#include "config/config_json.h"
#include "platform/app_paths.h"
#include "storage/json_text.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "vintor_namespace.h"

namespace vintor {

namespace {

const QString fileError = QStringLiteral("file_error");

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void failWith(const QString &what, int error)
{
    throw SecretStoreError(fileError, what + QStringLiteral(": ") + systemError(error));
}

MorvaneJson readAll(const QString &path)
{
    // Only a regular file of this user is the password file. A link is not followed (its target
    // could be anyone's) and a FIFO is not waited on; such an entry holds none of our secrets,
    // and the next write replaces it.
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ENOENT means no file yet, ELOOP is how O_NOFOLLOW refuses a link, and ENXIO is what
        // opening a socket gives. All three count as holding no secrets.
        if (errno == ENOENT || errno == ELOOP || errno == ENXIO)
            return MorvaneJson::object();
        failWith(QStringLiteral("Cannot read %1").arg(path), errno);
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        failWith(QStringLiteral("Cannot inspect %1").arg(path), error);
    }
    // Judged on the open descriptor, not the path, so the entry checked is the one read below.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return MorvaneJson::object();
    }
    QByteArray text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            failWith(QStringLiteral("Cannot read %1").arg(path), error);
        }
        if (n == 0)
            break;
        text.append(buffer, n);
    }
    ::close(fd);
    // Parsed without exceptions: a parser message could quote the file's bytes, secrets included.
    const MorvaneJson json = parseJsonText(std::string_view(text.constData(), text.size()));
    if (json.is_discarded())
        throw SecretStoreError(fileError, QStringLiteral("%1 is not readable JSON").arg(path));
    MorvaneJson secrets = MorvaneJson::object();
    if (!json.is_object())
        return secrets;
    // A member that is not a string is kept as its JSON text: 42 becomes "42". Every value in the
    // result is thus a string, which FileSecretStore::read relies on.
    for (const auto &[key, value] : json.items())
        secrets[key] = value.is_string() ? value.get<std::string>() : value.dump();
    return secrets;
}

/// Creates the folder (and missing parents) at 0700 and makes sure it is the user's own and
/// closed to others.
void ensurePrivateFolder(const QString &folder)
{
    // Grows the path one part at a time: for /home/u/app it tries /home, /home/u and /home/u/app.
    // EEXIST is the usual answer for the upper ones.
    QString current;
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            failWith(QStringLiteral("Cannot create %1").arg(current), errno);
    }
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        failWith(QStringLiteral("Cannot open %1").arg(folder), errno);
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        failWith(QStringLiteral("Cannot inspect %1").arg(folder), error);
    }
    if (info.st_uid != ::geteuid()) {
        ::close(fd);
        throw SecretStoreError(fileError, QStringLiteral("%1 belongs to another user").arg(folder));
    }
    // Only drops the bits of group and others: 0755 becomes 0700. A folder that is already private
    // is not touched.
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0) {
        const int error = errno;
        ::close(fd);
        failWith(QStringLiteral("Cannot make %1 private").arg(folder), error);
    }
    ::close(fd);
}

// A single write may take only part of the text, so it repeats from where the last one stopped. On
// failure it throws and leaves closing fd to the caller.
void writeFully(int fd, const std::string &text, const QString &path)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failWith(QStringLiteral("Cannot write %1").arg(path), errno);
        }
        written += static_cast<size_t>(n);
    }
}

void writeAll(const QString &path, const MorvaneJson &secrets)
{
    const QByteArray nativePath = QFile::encodeName(path);
    // With no secrets left the file is deleted, and one that is already absent counts as success.
    if (secrets.empty()) {
        if (::unlink(nativePath.constData()) != 0 && errno != ENOENT)
            failWith(QStringLiteral("Cannot delete %1").arg(path), errno);
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    ensurePrivateFolder(folder);

    // Created in the target's own folder, since rename replaces atomically only within one file
    // system. mkostemp fills in the six X characters, a pattern removeStaleTemporaries depends on.
    QByteArray temporary = QFile::encodeName(
        folder + QStringLiteral("/.") + QFileInfo(path).fileName() + QStringLiteral(".XXXXXX"));
    // mkostemp creates the file exclusively (O_EXCL) at 0600 less the umask; fchmod then sets
    // exactly 0600 whatever the umask was.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        failWith(QStringLiteral("Cannot create a file in %1").arg(folder), errno);
    // Takes the error by value, so the close and unlink cannot change it. It always throws through
    // failWith, so the code after each use runs only on success.
    const auto abandon = [&](const QString &what, int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        failWith(what, error);
    };
    struct stat info
    {
    };
    if (::fchmod(fd, 0600) != 0)
        abandon(QStringLiteral("Cannot restrict %1 to its owner").arg(path), errno);
    if (::fstat(fd, &info) != 0)
        abandon(QStringLiteral("Cannot inspect %1").arg(path), errno);
    // Checks the mode actually in force, since a file system without Unix modes may accept fchmod
    // without applying it. This comes before any secret is written.
    if ((info.st_mode & 07777) != 0600 || info.st_uid != ::geteuid())
        abandon(QStringLiteral("Cannot restrict %1 to its owner").arg(path), EPERM);
    try {
        writeFully(fd, secrets.dump(), path);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    if (::fsync(fd) != 0)
        abandon(QStringLiteral("Cannot write %1").arg(path), errno);
    // abandon is not used here, because it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        failWith(QStringLiteral("Cannot write %1").arg(path), error);
    }
    // Replaces the directory entry itself, so a link at this path is replaced and its target left
    // alone.
    if (::rename(temporary.constData(), nativePath.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        failWith(QStringLiteral("Cannot replace %1").arg(path), error);
    }
    // The new name must survive a crash too.
    if (const int dirFd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

/// Removes the temporary copies (".passwords.json.XXXXXX") that writers killed mid-write left
/// behind: each holds every secret. Only regular files of this user are removed, links never
/// followed. None is being written now: writes run whole on the thread that uses the store,
/// and a second process on the data folder is kept out by the single-instance lock.
void removeStaleTemporaries(const QString &path)
{
    const QFileInfo file(path);
    const QString prefix = QLatin1Char('.') + file.fileName() + QLatin1Char('.');
    const QByteArray folder = QFile::encodeName(file.absolutePath());
    DIR *dir = ::opendir(folder.constData());
    // The folder does not exist before the first write, so there is nothing to clean.
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        // The length must fit exactly: ".passwords.json." has 16 characters, so only names of 22
        // go on.
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
            continue;
        const QStringView suffix = QStringView(name).mid(prefix.size());
        // The ASCII test comes first because isalnum is undefined for values beyond unsigned char.
        if (!std::all_of(suffix.begin(), suffix.end(),
                         [](QChar c) { return c.unicode() < 128 && std::isalnum(c.unicode()); }))
            continue;
        struct stat info
        {
        };
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

FileSecretStore::FileSecretStore(QString path) : _path(std::move(path))
{
    removeStaleTemporaries(_path);
}

QCoro::Task<std::optional<QString>> FileSecretStore::read(QString key)
{
    const MorvaneJson secrets = readAll(_path);
    const auto it = secrets.find(key.toStdString());
    if (it == secrets.end())
        co_return std::nullopt;
    co_return QString::fromStdString(it->get<std::string>());
}

QCoro::Task<void> FileSecretStore::write(QString key, QString value)
{
    MorvaneJson secrets = readAll(_path);
    secrets[key.toStdString()] = value.toStdString();
    writeAll(_path, secrets);
    co_return;
}

QCoro::Task<void> FileSecretStore::remove(QString key)
{
    MorvaneJson secrets = readAll(_path);
    // An unknown key ends here, without rewriting the file.
    if (secrets.erase(key.toStdString()) == 0)
        co_return;
    writeAll(_path, secrets);
}

std::shared_ptr<SecretStore> createFileSecretStore()
{
    return std::make_shared<FileSecretStore>(appDataDir() + QLatin1Char('/') +
                                             QLatin1String(FileSecretStore::fileName));
}

} // namespace vintor
