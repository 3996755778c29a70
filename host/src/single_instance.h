#pragma once

#include <QLocalServer>
#include <QObject>

namespace vhost {

/// Keeps one running instance per data folder: two processes must never share the databases or
/// register the same lines. The first instance holds a lock (flock) on a file in the data
/// folder for as long as it runs, listens on a local socket in the user's runtime folder and
/// writes that socket's path into the lock file. A later launch that finds the lock held asks
/// the instance, through the recorded socket, to come forward and exits; it says nothing to a
/// socket of another user. Connections to the instance from another user are ignored.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    /// `key` names the instance (the lock file and the socket), e.g. "vintor-doduror".
    explicit SingleInstance(QString key, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Role { Primary, Secondary, Failed };

    /// Becomes the primary instance, or, when one runs already on the data folder, tells it to
    /// come forward. Failed when the lock file cannot be made or opened.
    Role start();

    /// The socket's full path.
    QString serverPath() const { return _path; }
    /// The lock file's full path.
    QString lockPath() const { return _lockPath; }

Q_SIGNALS:
    /// Another launch asked this instance to show itself. `activationToken` is the one the
    /// desktop gave that launch (XDG_ACTIVATION_TOKEN on Wayland), with which a compositor lets
    /// this instance's window come to the front; empty when it had none.
    void activationRequested(const QString &activationToken);

private:
    bool notifyPrimary();
    void onNewConnection();

    QString _path;
    QString _lockPath;
    int _lockFd = -1;
    QLocalServer _server;
};

/// The per-user folder for the socket: XDG_RUNTIME_DIR when it is a private folder of ours,
/// else a private folder under the temporary folder.
QString runtimeFolder();

/// The application's data folder, the one its databases and password file live in:
/// ${XDG_DATA_HOME:-$HOME/.local/share}/vintor_connect on Linux. Not created here.
QString applicationDataFolder();

} // namespace vhost
