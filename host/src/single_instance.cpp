#include "single_instance.h"

#include <QDir>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace vhost {

namespace {
constexpr int kConnectTimeoutMs = 1000;
const QByteArray kShowMessage = QByteArrayLiteral("show\n");

bool isPrivateFolder(const QByteArray &path)
{
    struct stat st{};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 077) == 0;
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

SingleInstance::SingleInstance(QString key, QObject *parent) : QObject(parent)
{
    const QString folder = runtimeFolder();
    if (!folder.isEmpty()) {
        _path = QDir(folder).filePath(key + QStringLiteral(".socket"));
        _lock = std::make_unique<QLockFile>(QDir(folder).filePath(key + QStringLiteral(".lock")));
    }
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::start()
{
    if (_path.isEmpty())
        return Role::Failed;
    // The lock serialises two launches that start at the same moment.
    _lock->setStaleLockTime(10'000);
    if (!_lock->tryLock(5'000))
        return notifyPrimary() ? Role::Secondary : Role::Failed;
    Role role = Role::Primary;
    if (notifyPrimary()) {
        role = Role::Secondary;
    } else {
        // Nobody answers: a socket left by a crashed instance goes.
        QLocalServer::removeServer(_path);
        if (!_server.listen(_path))
            role = Role::Failed;
    }
    _lock->unlock();
    return role;
}

bool SingleInstance::notifyPrimary()
{
    QLocalSocket socket;
    socket.connectToServer(_path);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kShowMessage);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = _server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains(kShowMessage))
                Q_EMIT activationRequested();
        });
    }
}

} // namespace vhost
