#include "vtest/status_notifier_watcher.h"

#include "poll_until.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace vtest {

namespace {
const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
} // namespace

bool StatusNotifierWatcher::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!_process.start(QStringLiteral(VTEST_STATUS_NOTIFIER_WATCHER), {}, _log()))
        return false;
    return pollUntil(
               [&] {
                   return !_process.running() || bus.interface()->isServiceRegistered(watcherName);
               },
               10000) &&
           _process.running();
}

void StatusNotifierWatcher::stop()
{
    _process.stop();
}

QStringList StatusNotifierWatcher::items() const
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherName, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcherName << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toStringList();
}

namespace {
QDBusMessage callHost(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(watcherName, QStringLiteral("/Host"),
                                       QStringLiteral("org.vtest.StatusNotifierHost"), method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}
} // namespace

QStringList StatusNotifierWatcher::menu(const QString &item) const
{
    const QDBusMessage reply = callHost(QStringLiteral("MenuOf"), {item});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toStringList();
}

bool StatusNotifierWatcher::clickMenuEntry(const QString &item, const QString &label) const
{
    const QDBusMessage reply = callHost(QStringLiteral("Click"), {item, label});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

} // namespace vtest
