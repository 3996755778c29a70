#include "features/diagnostics/data/engine_log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vintor_namespace.h"

namespace vintor {

namespace {

/// Closes a descriptor when it goes.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

/// The whole lines within the last `limit` bytes of the regular file `name` in the folder
/// `dir`, with how many bytes were left out before them; none when it is not a regular file or
/// cannot be read.
std::optional<std::pair<QByteArray, qint64>> tailOf(int dir, const QByteArray &name, qint64 limit)
{
    Descriptor file{
        ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0)
        return std::nullopt;
    struct stat info
    {
    };
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const qint64 size = info.st_size;
    const qint64 skipped = std::max<qint64>(0, size - limit);
    if (skipped > 0 && ::lseek(file.fd, off_t(skipped), SEEK_SET) < 0)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min(size, limit)));
    char buffer[65536];
    bool whole = false;
    while (bytes.size() < limit) {
        const ssize_t got =
            ::read(file.fd, buffer, size_t(std::min<qint64>(sizeof buffer, limit - bytes.size())));
        if (got < 0)
            return std::nullopt;
        if (got == 0) {
            whole = true;
            break;
        }
        bytes.append(buffer, qsizetype(got));
    }
    // Only whole lines: what is left of a line cut at the start, or at the end when the file
    // grew while it was read, could be the rest of a password that no longer reads as one.
    qint64 left = skipped;
    if (skipped > 0) {
        const qsizetype start = bytes.indexOf('\n');
        const qsizetype cut = start < 0 ? bytes.size() : start + 1;
        bytes.remove(0, cut);
        left += cut;
    }
    if (!whole) {
        const qsizetype end = bytes.lastIndexOf('\n');
        bytes.truncate(end < 0 ? 0 : end + 1);
    }
    return std::make_pair(bytes, left);
}

} // namespace

std::optional<QString> readEngineLog(const QString &folder, qint64 maxBytesPerFile, qint64 maxBytes)
{
    Descriptor dir{::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dir.fd < 0)
        return std::nullopt;
    // The names, read from the open folder itself.
    QList<QByteArray> names;
    {
        const int listed = ::dup(dir.fd);
        DIR *stream = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (!stream) {
            if (listed >= 0)
                ::close(listed);
            return std::nullopt;
        }
        while (const dirent *entry = ::readdir(stream)) {
            const QByteArray name(entry->d_name);
            if (name.contains("linphone"))
                names << name;
        }
        ::closedir(stream);
    }
    std::sort(names.begin(), names.end(), std::greater<>());
    QString text;
    bool any = false;
    qint64 left = maxBytes;
    for (const QByteArray &name : std::as_const(names)) {
        if (left <= 0)
            break;
        const auto tail = tailOf(dir.fd, name, std::min(maxBytesPerFile, left));
        if (!tail)
            continue;
        any = true;
        left -= tail->first.size();
        text += QStringLiteral("--- ") + QFile::decodeName(name) + QLatin1Char('\n');
        if (tail->second > 0)
            text += QStringLiteral("(… se omitieron los primeros ") +
                    QString::number(tail->second) + QStringLiteral(" bytes)\n");
        QStringDecoder utf8(QStringDecoder::Utf8);
        text += utf8.decode(tail->first);
    }
    if (!any)
        return std::nullopt;
    return text;
}

} // namespace vintor
