#include "single_instance.h"

#include <vengine/user_folders.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vhost {

namespace {
constexpr int connectTimeoutMs = 1000;
/// How long a launch waits for a starting instance to record its socket.
constexpr int recordWaitMs = 2000;
constexpr qint64 maxRecordedPath = 4096;
/// "show", then the launch's activation token after a space when it has one, then a new line.
const QByteArray showMessage = QByteArrayLiteral("show");
constexpr qint64 maxMessage = 4096;

bool isPrivateFolder(const QByteArray &path)
{
    struct stat st
    {
    };
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

/// Makes each missing level of `folder` for this user only; existing ones are left alone.
bool makeFolder(const QString &folder)
{
    QString current;
    for (const QString &part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(current).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// Whether the process at the other end of the local socket `fd` runs as this user.
bool peerIsThisUser(qintptr fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return fd >= 0 && ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}

QString recordedSocket(int fd)
{
    QByteArray bytes(maxRecordedPath, Qt::Uninitialized);
    const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    return n > 0 ? QFile::decodeName(bytes.left(n)) : QString();
}
} // namespace

QString runtimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    const QString fallback =
        QDir::temp().filePath(QStringLiteral("vintor-doduror-%1").arg(::getuid()));
    const QByteArray encoded = QFile::encodeName(fallback);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Someone else's folder (or a link to one) in the shared temporary folder is never used.
    return isPrivateFolder(encoded) ? fallback : QString();
}

QString applicationDataFolder()
{
#if defined(Q_OS_MACOS)
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#else
    // The same rule as the App library's folders and the SQLite plug-in's databases.
    return QDir::cleanPath(vengine::xdgDataHome() + QStringLiteral("/vintor_connect"));
#endif
}

SingleInstance::SingleInstance(QString key, QObject *parent) : QObject(parent)
{
    if (const QString folder = runtimeFolder(); !folder.isEmpty())
        _path = QDir(folder).filePath(key + QStringLiteral(".socket"));
    if (const QString data = applicationDataFolder(); !data.isEmpty())
        _lockPath = QDir(data).filePath(key + QStringLiteral(".lock"));
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance()
{
    _server.close();
    if (_lockFd >= 0)
        ::close(_lockFd);
}

SingleInstance::Role SingleInstance::start()
{
    if (_lockPath.isEmpty() || _lockFd >= 0 || !makeFolder(QFileInfo(_lockPath).absolutePath()))
        return Role::Failed;
    // The lock, not the socket, decides: the socket's folder depends on the environment, the
    // data folder is what two instances must not share.
    const int fd = ::open(QFile::encodeName(_lockPath).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return Role::Failed;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return Role::Failed;
    }
    _lockFd = fd;
    if (::flock(_lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return Role::Failed;
        // Another instance runs on this data folder: it comes forward if it can be reached;
        // either way this launch must not run beside it.
        notifyPrimary();
        return Role::Secondary;
    }
    if (_path.isEmpty())
        return Role::Primary; // no hand-over, but still the only instance
    // A socket left by a crashed instance goes; the lock says nobody serves it.
    QLocalServer::removeServer(_path);
    if (_server.listen(_path)) {
        const QByteArray record = QFile::encodeName(_server.fullServerName());
        if (::ftruncate(_lockFd, 0) != 0 ||
            ::pwrite(_lockFd, record.constData(), size_t(record.size()), 0) != record.size())
            qWarning("Cannot record the hand-over socket in %s", qPrintable(_lockPath));
    } else {
        qWarning("Cannot listen on %s: %s", qPrintable(_path), qPrintable(_server.errorString()));
    }
    return Role::Primary;
}

bool SingleInstance::notifyPrimary()
{
    // A starting instance records its socket right after it took the lock.
    QString recorded = recordedSocket(_lockFd);
    for (int waited = 0; recorded.isEmpty() && waited < recordWaitMs; waited += 50) {
        QThread::msleep(50);
        recorded = recordedSocket(_lockFd);
    }
    if (recorded.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(recorded);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    // A socket served by another user gets nothing from us.
    if (!peerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    QByteArray message = showMessage;
    // The token is the desktop's permission to bring a window forward; it is handed to the
    // instance whose window comes forward, and this launch uses it no more.
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty() && !token.contains('\n') && token.size() < maxMessage / 2)
        message += ' ' + token;
    socket.write(message + '\n');
    socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = _server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(maxMessage).trimmed();
                if (line == showMessage)
                    Q_EMIT activationRequested(QString());
                else if (line.startsWith(showMessage + ' '))
                    Q_EMIT activationRequested(
                        QString::fromUtf8(line.mid(showMessage.size() + 1).trimmed()));
            }
            // A line longer than any message is no message.
            if (socket->bytesAvailable() > maxMessage)
                socket->abort();
        });
    }
}

} // namespace vhost
