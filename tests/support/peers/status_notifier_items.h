#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QStringList>

namespace vtest {

/// The bus name of the StatusNotifierWatcher a bar or the test's own watcher takes.
inline const QString statusNotifierWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

/// The items the watcher on the session bus holds registered (its
/// RegisteredStatusNotifierItems); none when no watcher answers within 5 s.
inline QStringList registeredStatusNotifierItems()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        statusNotifierWatcherName, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << statusNotifierWatcherName << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toStringList();
}

} // namespace vtest
