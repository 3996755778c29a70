// The StatusNotifierItem watcher of a desktop's tray, for tests (see
// <vtest/status_notifier_watcher.h>). It prints each registration and each item gone.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>

#include <cstdio>

namespace {

const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

class Watcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit Watcher(const QDBusConnection &bus)
        : _owners(QString(), bus, QDBusServiceWatcher::WatchForUnregistration)
    {
        connect(&_owners, &QDBusServiceWatcher::serviceUnregistered, this, &Watcher::ownerGone);
    }

    [[nodiscard]] QStringList registeredItems() const { return _items; }
    [[nodiscard]] bool isHostRegistered() const { return true; }
    [[nodiscard]] int protocolVersion() const { return 0; }

public Q_SLOTS:
    /// `service` is the item's bus name (its object then is /StatusNotifierItem) or its object
    /// path on the caller's connection.
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        const bool isPath = service.startsWith(QLatin1Char('/'));
        const QString owner = isPath ? message.service() : service;
        const QString item = owner + (isPath ? service : QStringLiteral("/StatusNotifierItem"));
        if (_items.contains(item))
            return;
        _items.append(item);
        _owners.addWatchedService(owner);
        print("registered", item);
        Q_EMIT StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString &service) { print("host", service); }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    void ownerGone(const QString &owner)
    {
        _owners.removeWatchedService(owner);
        for (qsizetype i = _items.size() - 1; i >= 0; --i) {
            const QString item = _items.at(i);
            if (item.section(QLatin1Char('/'), 0, 0) != owner)
                continue;
            _items.removeAt(i);
            print("unregistered", item);
            Q_EMIT StatusNotifierItemUnregistered(item);
        }
    }
    static void print(const char *what, const QString &item)
    {
        std::printf("%s %s\n", what, qPrintable(item));
        std::fflush(stdout);
    }

    QDBusServiceWatcher _owners;
    QStringList _items;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    Watcher watcher(bus);
    // The object first, so that it answers as soon as the name has an owner.
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(watcherName)) {
        std::fprintf(stderr, "cannot own %s: %s\n", qPrintable(watcherName),
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    // The host beside it, under the name a desktop's host takes.
    const QString host =
        QStringLiteral("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid());
    bus.registerService(host);
    watcher.RegisterStatusNotifierHost(host);
    return app.exec();
}

#include "status_notifier_watcher_main.moc"
