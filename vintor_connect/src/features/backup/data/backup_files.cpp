#include "features/backup/data/backup_files.h"

#include "features/backup/domain/backup_codec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "vintor_namespace.h"

namespace vintor {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw BackupFileError(message.toStdString());
}

} // namespace

void writeJsonFile(const QString &path, const QString &text, bool ownerOnly)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    // Narrowed before the first byte is written: the passwords are never readable by others,
    // not even while the file is being written.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fail(QStringLiteral("no se pudieron limitar los permisos del archivo"));
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size())
        fail(file.errorString());
    if (!file.commit())
        fail(file.errorString());
}

QString readJsonFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && info.size() > BackupCodec::maxDocumentBytes)
        throw BackupFormatException(BackupCodec::tooLargeMessage);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    // Read one byte past the cap: a file that grew since it was looked at is still refused.
    const QByteArray bytes = file.read(BackupCodec::maxDocumentBytes + 1);
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    if (bytes.size() > BackupCodec::maxDocumentBytes)
        throw BackupFormatException(BackupCodec::tooLargeMessage);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        fail(QStringLiteral("el archivo no es texto UTF-8"));
    return text;
}

QCoro::Task<bool> saveJsonFile(JsonFileDialogs &dialogs, QString text, QString fileName,
                               bool ownerOnly)
{
    auto asking = dialogs.saveJsonPath(std::move(fileName));
    const std::optional<QString> path = co_await asking;
    if (!path)
        co_return false;
    writeJsonFile(*path, text, ownerOnly);
    co_return true;
}

QCoro::Task<std::optional<QString>> pickJsonFile(JsonFileDialogs &dialogs)
{
    auto asking = dialogs.openJsonPath();
    const std::optional<QString> path = co_await asking;
    if (!path)
        co_return std::nullopt;
    co_return readJsonFile(*path);
}

} // namespace vintor
