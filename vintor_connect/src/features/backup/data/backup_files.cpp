/*
 * Moves a backup's JSON text to and from disk, either at a given path or at one the user picks.
 * Reading and writing are plain functions that throw on failure. The coroutines around them ask a
 * dialog for the path first and touch no file when the user cancels. Reading then runs on a pool
 * thread, while writing runs on the thread that resumes the coroutine.
 */
#include "features/backup/data/backup_files.h"

#include "features/backup/domain/backup_codec.h"
#include "platform/file_dialog_client.h"

#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vintor_namespace.h"

namespace vintor {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw BackupFileError(message.toStdString());
}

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

} // namespace

void writeJsonFile(const QString &path, const QString &text, bool ownerOnly)
{
    // QSaveFile writes to a temporary file that commit() renames over the target. A throw before
    // that discards it and leaves an existing file at the path untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    // Narrowed before the first byte is written: the passwords are never readable by others,
    // not even while the file is being written.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fail(QStringLiteral("no se pudieron limitar los permisos del archivo"));
    const QByteArray bytes = text.toUtf8();
    // Compared with the encoded size, since the text's length counts UTF-16 units: "ó" is one unit
    // but two bytes.
    if (file.write(bytes) != bytes.size())
        fail(file.errorString());
    if (!file.commit())
        fail(file.errorString());
}

QString readJsonFile(const QString &path)
{
    // Opened without waiting: a named pipe or a device would otherwise block the open (a pipe
    // until someone writes into it) or never end; only a plain file is read.
    const Descriptor file{
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    const int fd = file.fd;
    if (fd < 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info
    {
    };
    // Asks the open descriptor and not the path, so the file examined is the one that is read,
    // even if the path is replaced in between.
    if (::fstat(fd, &info) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    // Opening a folder for reading succeeds on POSIX systems, so folders are turned away here and
    // not by the open.
    if (!S_ISREG(info.st_mode))
        fail(QStringLiteral("no es un archivo común"));
    if (info.st_size > BackupCodec::maxDocumentBytes)
        throw BackupFormatException(BackupCodec::tooLargeMessage);
    // Read one byte past the cap: a file that grew since it was looked at is still refused.
    QByteArray bytes;
    char buffer[65536];
    // A file exactly at the cap goes round once more, gets 0 and is accepted; one more byte ends
    // the loop above the cap and is refused below.
    while (bytes.size() <= BackupCodec::maxDocumentBytes) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; that is no failure, so it is tried
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (got == 0)
            break;
        bytes.append(buffer, qsizetype(got));
    }
    if (bytes.size() > BackupCodec::maxDocumentBytes)
        throw BackupFormatException(BackupCodec::tooLargeMessage);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens on assignment to the QString, so hasError() has to be asked after it.
    // Bad bytes would otherwise pass as replacement characters.
    QString text = decoder(bytes);
    if (decoder.hasError())
        fail(QStringLiteral("el archivo no es texto UTF-8"));
    return text;
}

QCoro::Task<QString> readJsonFileOffTheLoop(QString path)
{
    // A QPromise cannot be copied, so the job shares it by pointer. This also keeps it alive if
    // the coroutine goes before the read ends.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> read = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path = std::move(path)] {
        try {
            promise->addResult(readJsonFile(path));
        } catch (...) {
            // An exception must not leave a pool job, so it travels through the future to the
            // waiting coroutine.
            promise->setException(std::current_exception());
        }
        // Reached after a result and after an exception alike; without it the waiting coroutine
        // would never resume.
        promise->finish();
    });
    auto waiting = qCoro(read).waitForFinished();
    co_await waiting;
    // Throws what the read threw.
    co_return read.takeResult();
}

QCoro::Task<bool> saveJsonFile(JsonFileDialogs &dialogs, QString text, QString fileName,
                               bool ownerOnly)
{
    // The dialogs are held by reference across the wait, so the caller must keep them alive until
    // the task ends.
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
    auto reading = readJsonFileOffTheLoop(*path);
    co_return co_await reading;
}

namespace {

FileDialogType jsonType()
{
    return {QStringLiteral("JSON"),
            {QStringLiteral("json"), QStringLiteral("JSON")},
            QStringLiteral("public.json")};
}

} // namespace

QCoro::Task<std::optional<QString>> HostJsonFileDialogs::saveJsonPath(QString suggestedName)
{
    return FileDialogClient().saveFile(QStringLiteral("Exportar configuración"),
                                       std::move(suggestedName), {jsonType()});
}

QCoro::Task<std::optional<QString>> HostJsonFileDialogs::openJsonPath()
{
    return FileDialogClient().openFile(QStringLiteral("Importar configuración"), {jsonType()});
}

} // namespace vintor
