/*
 * Plays the notification server on the session bus for tests, recording what it is asked to show
 * and close. It uses a named connection of its own, so calls and signals travel over the bus as
 * with a real server. The object is exported for the fake's whole life, while start() and stop()
 * only take and release the service name.
 */
#include "fake_notification_server.h"

#include <QDBusConnectionInterface>

namespace {
const QString serverName = QStringLiteral("org.freedesktop.Notifications");
const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer()
    : _connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                QStringLiteral("fake-notification-server")))
{
    _connection.registerObject(serverPath, this,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
}

FakeNotificationServer::~FakeNotificationServer()
{
    stop();
    _connection.unregisterObject(serverPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-server"));
}

bool FakeNotificationServer::start()
{
    // False when there is no bus or the name could not be taken, for example because another
    // server holds it.
    return _connection.isConnected() && _connection.registerService(serverName);
}

void FakeNotificationServer::stop()
{
    if (_connection.isConnected())
        _connection.unregisterService(serverName);
}

void FakeNotificationServer::dismiss(uint id)
{
    // Reason 2 stands for a dismissal by the user, 3 below for a closing by call.
    Q_EMIT NotificationClosed(id, 2);
}

uint FakeNotificationServer::Notify(const QString &appName, uint replacesId,
                                    const QString & /*appIcon*/, const QString &summary,
                                    const QString &body, const QStringList & /*actions*/,
                                    const QVariantMap &hints, int expireTimeout)
{
    // A refused notification is neither recorded nor given an id.
    if (!failNotifyWith.isEmpty()) {
        sendErrorReply(failNotifyWith, QStringLiteral("the test's server refuses notifications"));
        return 0;
    }
    // A replacement keeps its id, as real servers do; only new notifications advance the counter.
    const uint id = replacesId != 0 ? replacesId : _nextId++;
    notified.push_back({appName, replacesId, summary, body, hints, expireTimeout, id});
    return id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    closed.push_back(id);
    Q_EMIT NotificationClosed(id, 3);
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return capabilities;
}
