#include "features/audio/data/audio_files.h"

#include "app_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

namespace {
Q_LOGGING_CATEGORY(audioFilesLog, "vintor.audio.files")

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
    return audioDir() + QStringLiteral("/grabaciones/") + QString::number(now)
           + QStringLiteral(".wav");
}

QString voiceMessagePathFor(const QString &callId)
{
    QString name = callId;
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)))
        name = QString::fromLatin1(QUrl::toPercentEncoding(callId, {}, "."));
    return audioDir() + QStringLiteral("/mensajes/") + name + QStringLiteral(".wav");
}

QString ringtonesDir()
{
    return audioDir() + QStringLiteral("/timbres");
}

std::optional<MappedAudioFile> MappedAudioFile::open(const QString &path, QString *why)
{
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        if (why)
            *why = file->exists() ? QStringLiteral("No se pudo leer ") + path
                                  : QStringLiteral("No existe el archivo ") + path;
        return std::nullopt;
    }
    MappedAudioFile mapped;
    mapped._file = file;
    const qint64 size = file->size();
    if (size > 0) {
        uchar *data = file->map(0, size);
        if (!data) {
            if (why)
                *why = QStringLiteral("No se pudo leer ") + path;
            return std::nullopt;
        }
        mapped._bytes = QByteArrayView(reinterpret_cast<const char *>(data), size);
    }
    return mapped;
}

std::optional<MappedAudioFile> readAudioFile(const QString &path)
{
    return MappedAudioFile::open(path);
}

QString copyAudioFile(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error(("No se pudo leer " + from).toStdString());
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        throw std::runtime_error(("No se pudo crear la carpeta de " + to).toStdString());
    // Written beside the destination first, so a failed copy never leaves half a file.
    const QString partial = to + QStringLiteral(".part");
    QFile target(partial);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("No se pudo escribir " + to).toStdString());
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 16);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            break;
        if (target.write(chunk) != chunk.size()) {
            target.close();
            QFile::remove(partial);
            throw std::runtime_error(("No se pudo escribir " + to).toStdString());
        }
    }
    if (source.error() != QFileDevice::NoError) {
        target.close();
        QFile::remove(partial);
        throw std::runtime_error(("No se pudo leer " + from).toStdString());
    }
    target.close();
    QFile::remove(to);
    if (!QFile::rename(partial, to)) {
        QFile::remove(partial);
        throw std::runtime_error(("No se pudo escribir " + to).toStdString());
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
