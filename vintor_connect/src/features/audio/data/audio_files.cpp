#include "features/audio/data/audio_files.h"

#include "platform/app_paths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

namespace {
Q_LOGGING_CATEGORY(audioFilesLog, "vintor.audio.files")

/// Longest message name that is not a digest, in bytes: with ".wav" well under the 255 bytes
/// a file name may have.
constexpr qsizetype maxMessageName = 200;
/// How much of a long id's encoding its digested name keeps, to stay recognisable.
constexpr qsizetype digestedNameStart = 100;

bool isOrdinaryIdCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'-' || c == u'_' || c == u'.' || c == u'@' || c == u'+';
}

bool isOrdinaryCallId(const QString &callId)
{
    return !callId.isEmpty() && callId.size() <= maxMessageName &&
           !callId.startsWith(QLatin1Char('.')) &&
           std::all_of(callId.cbegin(), callId.cend(), isOrdinaryIdCharacter);
}

/// Names of the three kinds never meet: an ordinary id holds neither "~" nor "%", an encoded
/// one holds "~" only in front (the encoding escapes it), and a digested one holds a second.
QString messageName(const QString &callId)
{
    if (isOrdinaryCallId(callId))
        return callId;
    const QByteArray encoded = QUrl::toPercentEncoding(callId, QByteArray(), ".~");
    if (encoded.size() + 1 <= maxMessageName)
        return QLatin1Char('~') + QString::fromLatin1(encoded);
    qsizetype keep = digestedNameStart;
    // Whole escapes only, so the start still reads as the id's.
    if (encoded.at(keep - 1) == '%')
        keep -= 1;
    else if (encoded.at(keep - 2) == '%')
        keep -= 2;
    const QByteArray digest =
        QCryptographicHash::hash(callId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QLatin1Char('~') + QString::fromLatin1(encoded.left(keep)) + QLatin1Char('~') +
           QString::fromLatin1(digest);
}

QString readFailure(const QString &path, int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return QStringLiteral("No existe el archivo ") + path;
    return QStringLiteral("No se pudo leer ") + path;
}

QString notRegular(const QString &path)
{
    return QStringLiteral("No es un archivo común: ") + path;
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    ~FileDescriptor()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    [[nodiscard]] int get() const { return _fd; }

private:
    int _fd;
};

} // namespace

QString audioDir()
{
    return appDataDir() + QStringLiteral("/audio");
}

QString newGreetingPath()
{
    // Microseconds keep names apart; a second call within the same one moves on.
    static qint64 last = 0;
    qint64 now = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000;
    if (now <= last)
        now = last + 1;
    last = now;
    return audioDir() + QStringLiteral("/grabaciones/") + QString::number(now) +
           QStringLiteral(".wav");
}

QString voiceMessagePathFor(const QString &callId)
{
    return audioDir() + QStringLiteral("/mensajes/") + messageName(callId) + QStringLiteral(".wav");
}

QString ringtonesDir()
{
    return audioDir() + QStringLiteral("/timbres");
}

std::optional<AudioFileBytes> AudioFileBytes::open(const QString &path, QString *why)
{
    auto refuse = [why](const QString &text) -> std::optional<AudioFileBytes> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || path.contains(QChar(0)))
        return refuse(QStringLiteral("No existe el archivo ") + path);
    // Looked at before it is opened: opening a device can already do something.
    struct stat seen
    {
    };
    if (::stat(native.constData(), &seen) != 0)
        return refuse(readFailure(path, errno));
    if (!S_ISREG(seen.st_mode))
        return refuse(notRegular(path));
    // Without blocking: a FIFO put in the file's place meanwhile must not wait for a writer.
    const FileDescriptor file(
        ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return refuse(readFailure(path, errno));
    struct stat opened
    {
    };
    if (::fstat(file.get(), &opened) != 0)
        return refuse(readFailure(path, errno));
    if (!S_ISREG(opened.st_mode) || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
        return refuse(notRegular(path));
    // Copied, not mapped: a mapped file that another process shortens kills the reader
    // (SIGBUS) at the first byte past the new end.
    AudioFileBytes result;
    const qint64 size = qint64(opened.st_size);
    try {
        result._bytes.resize(size);
    } catch (const std::bad_alloc &) {
        return refuse(QStringLiteral("No se pudo leer ") + path);
    }
    qint64 done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(file.get(), result._bytes.data() + done, size_t(size - done), off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return refuse(QStringLiteral("No se pudo leer ") + path);
        }
        if (n == 0)
            break; // shortened meanwhile: what it still held
        done += n;
    }
    result._bytes.truncate(done);
    return result;
}

std::optional<AudioFileBytes> readAudioFile(const QString &path)
{
    return AudioFileBytes::open(path);
}

QString copyAudioFile(const QString &from, const QString &to)
{
    const std::optional<AudioFileBytes> source = AudioFileBytes::open(from);
    if (!source)
        throw std::runtime_error((QStringLiteral("No se pudo leer ") + from).toStdString());
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        throw std::runtime_error(
            (QStringLiteral("No se pudo crear la carpeta de ") + to).toStdString());
    // Written beside the destination first, so a failed copy never leaves half a file.
    const QString partial = to + QStringLiteral(".part");
    QFile target(partial);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error((QStringLiteral("No se pudo escribir ") + to).toStdString());
    const QByteArrayView bytes = source->bytes();
    if (target.write(bytes.data(), bytes.size()) != bytes.size() || !target.flush()) {
        target.close();
        QFile::remove(partial);
        throw std::runtime_error((QStringLiteral("No se pudo escribir ") + to).toStdString());
    }
    target.close();
    QFile::remove(to);
    if (!QFile::rename(partial, to)) {
        QFile::remove(partial);
        throw std::runtime_error((QStringLiteral("No se pudo escribir ") + to).toStdString());
    }
    return to;
}

bool isInsideAudioDir(const QString &path)
{
    const QString root = QFileInfo(audioDir()).canonicalFilePath();
    if (root.isEmpty())
        return false;
    const QFileInfo info(path);
    // The file itself may be a link: its own folder is resolved, the link is not followed.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    return folder == root || folder.startsWith(root + QLatin1Char('/'));
}

bool resolvesInsideAudioDir(const QString &path)
{
    if (!QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        return false;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return isInsideAudioDir(path);
    const QString root = QFileInfo(audioDir()).canonicalFilePath();
    // Empty for a link that leads nowhere.
    const QString target = info.canonicalFilePath();
    return !root.isEmpty() && !target.isEmpty() && target.startsWith(root + QLatin1Char('/'));
}

void deleteAudioFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    if (!isInsideAudioDir(path)) {
        qCWarning(audioFilesLog) << "not deleting a file outside the audio folder:" << path;
        return;
    }
    QFile::remove(path);
}

bool audioFileExists(const QString &path)
{
    return QFileInfo(path).isFile();
}

QStringList listAudioFiles(const QString &folder)
{
    QStringList paths;
    const QDir dir(folder);
    if (!dir.exists())
        return paths;
    const auto entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries)
        paths.append(entry.absoluteFilePath());
    paths.sort();
    return paths;
}

} // namespace vintor
