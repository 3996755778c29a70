#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

/// A small org.freedesktop.Notifications server on its own connection to the session bus,
/// recording every call it gets.
class FakeNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notified
    {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; ///< The id this server gave.
    };

    FakeNotificationServer();
    ~FakeNotificationServer() override;

    /// Takes the well-known name; false when the bus refused.
    bool start();
    /// Gives the name up (the object stays registered, unreachable by name).
    void stop();

    /// Closes a notification on the server's own initiative, as when the user dismisses it.
    void dismiss(uint id);

    std::vector<Notified> notified;
    /// What GetCapabilities answers.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("sound")};
    /// When set, Notify fails with this D-Bus error name.
    QString failNotifyWith;
    std::vector<uint> closed;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();

Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection _connection;
    uint _nextId = 100;
};
