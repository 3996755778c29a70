#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <memory>

namespace vhost {

/// Keeps one running instance per user: two processes must never share the databases or
/// register the same lines. The first instance listens on a local socket in the user's runtime
/// folder; a later launch finds it, asks it to come forward and exits.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    /// `key` names the instance (the socket and its lock), e.g. "vintor-doduror".
    explicit SingleInstance(QString key, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Role { Primary, Secondary, Failed };

    /// Becomes the primary instance, or, when one runs already, tells it to come forward.
    Role start();

    /// The socket's full path.
    QString serverPath() const { return _path; }

Q_SIGNALS:
    /// Another launch asked this instance to show itself.
    void activationRequested();

private:
    bool notifyPrimary();
    void onNewConnection();

    QString _path;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer _server;
};

/// The per-user folder for the socket: XDG_RUNTIME_DIR when it is a private folder of ours,
/// else a private folder under the temporary folder.
QString runtimeFolder();

} // namespace vhost
