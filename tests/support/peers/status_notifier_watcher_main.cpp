// The StatusNotifierItem watcher and host of a desktop's tray, for tests (see
// <vtest/status_notifier_watcher.h>). It prints each registration, each item gone and each
// menu layout it reads.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace {

const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

void print(const char *what, const QString &item)
{
    std::printf("%s %s\n", what, qPrintable(item));
    std::fflush(stdout);
}

/// One entry of a menu as the host holds it.
struct Entry
{
    int id = 0;
    QVariantMap properties;

    /// "---" for a separator, else the label with " (deshabilitado)" when disabled.
    [[nodiscard]] QString text() const
    {
        if (properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"))
            return QStringLiteral("---");
        QString label = properties.value(QStringLiteral("label")).toString();
        if (!properties.value(QStringLiteral("enabled"), true).toBool())
            label += QStringLiteral(" (deshabilitado)");
        return label;
    }
};

/// The menu of one item as the host read it and follows it.
struct Menu
{
    QString owner;
    QString path;
    uint revision = 0;
    QList<Entry> entries;
};

/// The tray's host: like a desktop's panel it reads an item's menu layout once, when the item
/// comes, and then follows what the menu says changed (a new layout to read, or properties of
/// entries it holds); a click goes to the id of the entry it holds. The test reads the menu
/// as the host holds it, and clicks its entries, through the object /Host.
class Host : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vtest.StatusNotifierHost")

public:
    explicit Host(const QDBusConnection &bus) : _bus(bus) {}

    void itemRegistered(const QString &item, const QString &owner, const QString &path)
    {
        const QDBusMessage reply = _call(
            owner, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        const QString menuPath = reply.arguments()
                                     .constFirst()
                                     .value<QDBusVariant>()
                                     .variant()
                                     .value<QDBusObjectPath>()
                                     .path();
        if (menuPath.isEmpty() || menuPath == QLatin1String("/"))
            return;
        // Signals come from the owner's unique name.
        const QString unique = _bus.interface()->serviceOwner(owner).value();
        Menu &menu = _menus[item];
        menu.owner = unique.isEmpty() ? owner : unique;
        menu.path = menuPath;
        _bus.connect(menu.owner, menuPath, menuInterface, QStringLiteral("LayoutUpdated"), this,
                     SLOT(layoutUpdated(QDBusMessage)));
        _bus.connect(menu.owner, menuPath, menuInterface, QStringLiteral("ItemsPropertiesUpdated"),
                     this, SLOT(propertiesUpdated(QDBusMessage)));
        _readLayout(item);
    }
    void itemGone(const QString &item) { _menus.remove(item); }

public Q_SLOTS:
    /// The entries of `item`'s menu as the host holds them.
    QStringList MenuOf(const QString &item) const
    {
        QStringList texts;
        for (const Entry &entry : _menus.value(item).entries)
            texts << entry.text();
        return texts;
    }
    /// A click on the entry labelled `label` of `item`'s menu, sent to the id the host holds;
    /// false when the host holds no such entry or the item does not answer.
    bool Click(const QString &item, const QString &label)
    {
        const auto found = _menus.constFind(item);
        if (found == _menus.constEnd())
            return false;
        const Menu menu = *found;
        // What a panel does as it opens the menu.
        _call(menu.owner, menu.path, menuInterface, QStringLiteral("AboutToShow"), {0});
        for (const Entry &entry : menu.entries) {
            if (entry.properties.value(QStringLiteral("label")).toString() != label)
                continue;
            print("click", QStringLiteral("%1 %2").arg(item).arg(entry.id));
            return _call(menu.owner, menu.path, menuInterface, QStringLiteral("Event"),
                         {entry.id, QStringLiteral("clicked"),
                          QVariant::fromValue(QDBusVariant(QVariant(0))), 0u})
                       .type() == QDBusMessage::ReplyMessage;
        }
        return false;
    }

private Q_SLOTS:
    void layoutUpdated(const QDBusMessage &signal)
    {
        const QString item = _itemOf(signal);
        if (!item.isEmpty())
            _readLayout(item);
    }
    void propertiesUpdated(const QDBusMessage &signal)
    {
        const QString item = _itemOf(signal);
        if (item.isEmpty() || signal.arguments().size() != 2)
            return;
        Menu &menu = _menus[item];
        const auto updated = signal.arguments().at(0).value<QDBusArgument>();
        updated.beginArray();
        while (!updated.atEnd()) {
            int id = 0;
            QVariantMap properties;
            updated.beginStructure();
            updated >> id >> properties;
            updated.endStructure();
            for (Entry &entry : menu.entries)
                if (entry.id == id)
                    entry.properties.insert(properties);
        }
        updated.endArray();
        const auto removed = signal.arguments().at(1).value<QDBusArgument>();
        removed.beginArray();
        while (!removed.atEnd()) {
            int id = 0;
            QStringList keys;
            removed.beginStructure();
            removed >> id >> keys;
            removed.endStructure();
            for (Entry &entry : menu.entries)
                if (entry.id == id)
                    for (const QString &key : keys)
                        entry.properties.remove(key);
        }
        removed.endArray();
        print("properties", item + QLatin1Char(' ') + MenuOf(item).join(QLatin1Char('|')));
    }

private:
    [[nodiscard]] QString _itemOf(const QDBusMessage &signal) const
    {
        for (auto it = _menus.cbegin(); it != _menus.cend(); ++it)
            if (it->owner == signal.service() && it->path == signal.path())
                return it.key();
        return {};
    }
    void _readLayout(const QString &item)
    {
        Menu &menu = _menus[item];
        const QDBusMessage reply = _call(menu.owner, menu.path, menuInterface,
                                         QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return;
        menu.revision = reply.arguments().at(0).toUInt();
        menu.entries.clear();
        // (ia{sv}av): the root, its entries in the array of variants.
        const auto root = reply.arguments().at(1).value<QDBusArgument>();
        int rootId = 0;
        QVariantMap rootProperties;
        root.beginStructure();
        root >> rootId >> rootProperties;
        root.beginArray();
        while (!root.atEnd()) {
            QDBusVariant child;
            root >> child;
            const auto layout = child.variant().value<QDBusArgument>();
            Entry entry;
            layout.beginStructure();
            layout >> entry.id >> entry.properties;
            layout.endStructure();
            menu.entries.append(entry);
        }
        root.endArray();
        root.endStructure();
        print("layout", QStringLiteral("%1 revision %2 %3")
                            .arg(item)
                            .arg(menu.revision)
                            .arg(MenuOf(item).join(QLatin1Char('|'))));
    }
    QDBusMessage _call(const QString &service, const QString &path, const QString &interface,
                       const QString &method, const QVariantList &arguments) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return _bus.call(message, QDBus::Block, 5000);
    }

    QDBusConnection _bus;
    QHash<QString, Menu> _menus;
};

class Watcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    Watcher(const QDBusConnection &bus, Host *host)
        : _owners(QString(), bus, QDBusServiceWatcher::WatchForUnregistration), _host(host)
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
        // The host reads the item once the registration has been answered.
        const QString path = isPath ? service : QStringLiteral("/StatusNotifierItem");
        QTimer::singleShot(0, _host, [host = _host, item, owner, path] {
            host->itemRegistered(item, owner, path);
        });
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
            _host->itemGone(item);
            print("unregistered", item);
            Q_EMIT StatusNotifierItemUnregistered(item);
        }
    }
    QDBusServiceWatcher _owners;
    Host *_host;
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
    Host tray(bus);
    Watcher watcher(bus, &tray);
    // The objects first, so that they answer as soon as the name has an owner.
    if (!bus.registerObject(QStringLiteral("/Host"), &tray, QDBusConnection::ExportAllSlots) ||
        !bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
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
