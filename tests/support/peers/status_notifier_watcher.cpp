/*
 * Runs a StatusNotifierWatcher as a child process and queries it over the session bus. start()
 * launches it and waits for its bus name; afterwards items() reads the registered items, while
 * menu() and clickMenuEntry() send blocking calls to the /Host object through callHost(). A call
 * that fails or times out gives an empty list or false.
 */
#include "vtest/status_notifier_watcher.h"

#include "poll_until.h"
#include "status_notifier_items.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace vtest {

bool StatusNotifierWatcher::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!_process.start(QStringLiteral(VTEST_STATUS_NOTIFIER_WATCHER), {}, _log()))
        return false;
    return pollUntil(
               [&] {
                   // A child that ends also stops the wait, so running() is asked again after the
                   // poll to tell that from a registered name.
                   return !_process.running() ||
                          bus.interface()->isServiceRegistered(statusNotifierWatcherName);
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
    return registeredStatusNotifierItems();
}

namespace {
QDBusMessage callHost(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(statusNotifierWatcherName, QStringLiteral("/Host"),
                                       QStringLiteral("org.vtest.StatusNotifierHost"), method);
    message.setArguments(arguments);
    // A Click can itself wait on two calls of up to 5 s each in the host before it answers.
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
