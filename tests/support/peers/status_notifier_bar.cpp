/*
 * Runs waybar as the desktop's tray and reports which menus it fetched from the tray items.
 * start() brings up the bar, waits until the status notifier watcher has an owner on the session
 * bus, then has dbus-monitor write that owner's menu traffic to a log. layoutsRead() and
 * revisionsAnnounced() hold no state of their own: they parse the whole log anew on each call, so
 * their lists cover everything logged so far.
 */
#include "vtest/status_notifier_bar.h"

#include "poll_until.h"
#include "status_notifier_items.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

namespace vtest {

namespace {

/// The text of a `string "..."` value on a line of dbus-monitor's output.
QString quoted(const QString &line)
{
    // Goes from the first quote to the last, so quotes inside the text survive. A line without a
    // pair of quotes gives an empty string.
    const qsizetype first = line.indexOf(QLatin1Char('"'));
    const qsizetype last = line.lastIndexOf(QLatin1Char('"'));
    return first >= 0 && last > first ? line.mid(first + 1, last - first - 1) : QString();
}

/// The value on a dbus-monitor line that holds one (after its type name).
QString valueOf(const QString &line)
{
    // A line such as "variant boolean false" has no quotes and gives its last word, "false".
    return line.contains(QLatin1Char('"')) ? quoted(line)
                                           : line.simplified().section(QLatin1Char(' '), -1);
}

} // namespace

QString StatusNotifierBar::Entry::text() const
{
    // A separator is shown as dashes whatever its label or state. A disabled "Salir" reads "Salir
    // (deshabilitado)", so a test can compare label and state in one string.
    if (separator)
        return QStringLiteral("---");
    return enabled ? label : label + QStringLiteral(" (deshabilitado)");
}

QStringList StatusNotifierBar::Layout::texts() const
{
    QStringList out;
    for (const Entry &entry : entries)
        out << entry.text();
    return out;
}

bool StatusNotifierBar::start(const QString &waylandSocket)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Serves the bar as both runtime folder and home. The mode is set on its own because mkpath
    // leaves it to the umask. The compositor's socket is not in this folder, so a bare socket name
    // would not be found from here.
    const QString runtime = _path(QStringLiteral("/waybar-runtime"));
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    {
        // The inner block closes both files, which puts their text on disk before waybar reads
        // them.
        QFile config(_path(QStringLiteral("/waybar.json")));
        QFile style(_path(QStringLiteral("/waybar.css")));
        if (!config.open(QIODevice::WriteOnly) || !style.open(QIODevice::WriteOnly))
            return false;
        config.write(R"({"layer": "top", "position": "top", "height": 30,
                         "modules-right": ["tray"], "tray": {"icon-size": 22, "spacing": 8}})");
        style.write("* { font-size: 13px; } window#waybar { background: #2b2b2b; }\n");
    }
    // The bar's own runtime folder and home; the compositor's socket by its full path.
    if (!_bar.start(QStringLiteral("timeout"),
                    {QStringLiteral("300"), QStringLiteral("waybar"), QStringLiteral("-c"),
                     _path(QStringLiteral("/waybar.json")), QStringLiteral("-s"),
                     _path(QStringLiteral("/waybar.css"))},
                    _path(QStringLiteral("/waybar.log")),
                    {QStringLiteral("WAYLAND_DISPLAY=") + waylandSocket,
                     QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
                     QStringLiteral("HOME=") + runtime, QStringLiteral("DISPLAY="),
                     QStringLiteral("XDG_CURRENT_DESKTOP=sway"),
                     // (no accessibility bus started on the test's session bus for it)
                     QStringLiteral("NO_AT_BRIDGE=1")}))
        return false;
    QString owner;
    // The wait also ends when the bar does, so an early exit is noticed without the full 15 s; the
    // check for an empty owner then tells the two outcomes apart.
    if (!pollUntil(
            [&] {
                owner = bus.interface()->serviceOwner(statusNotifierWatcherName).value();
                return !owner.isEmpty() || !_bar.running();
            },
            15000) ||
        owner.isEmpty())
        return false;
    // What waybar calls on the menus, and what comes back to it.
    const QString rules =
        QStringLiteral("type='method_call',sender='%1',interface='com.canonical.dbusmenu'")
            .arg(owner);
    // This lets through all replies to the bar, not only those about menus; layoutsRead() sorts
    // them by serial number.
    const QString returns = QStringLiteral("type='method_return',destination='%1'").arg(owner);
    // No sender is named here, since the signal comes from the program that owns the menu and not
    // from the bar.
    const QString layouts =
        QStringLiteral("type='signal',interface='com.canonical.dbusmenu',member='LayoutUpdated'");
    // Started only now because the rules need the owner's bus name. Like the bar, the monitor is
    // ended by the timeout command after 300 s, so a longer test would lose both.
    if (!_monitor.start(QStringLiteral("timeout"),
                        {QStringLiteral("300"), QStringLiteral("dbus-monitor"),
                         QStringLiteral("--session"), rules, returns, layouts},
                        _path(QStringLiteral("/waybar_dbus.log"))))
        return false;
    // Monitoring has begun once the monitor has given up its own name.
    return pollUntil(
               [&] {
                   // A monitor that ended also stops the wait, which is why both processes are
                   // checked once more afterwards.
                   return !_monitor.running() || fileText(_path(QStringLiteral("/waybar_dbus.log")))
                                                     .contains(QStringLiteral("member=NameLost"));
               },
               10000) &&
           _monitor.running() && _bar.running();
}

void StatusNotifierBar::stop()
{
    _bar.stop();
    _monitor.stop();
}

QString StatusNotifierBar::log() const
{
    return fileText(_path(QStringLiteral("/waybar.log")));
}

QStringList StatusNotifierBar::items() const
{
    return registeredStatusNotifierItems();
}

QList<StatusNotifierBar::Layout> StatusNotifierBar::layoutsRead() const
{
    // dbus-monitor's text: a header line per message, its arguments indented below it.
    static const QRegularExpression serial(QStringLiteral("\\bserial=(\\d+)"));
    // The plain serial pattern above cannot match inside "reply_serial", because an underscore is
    // a word character and leaves no word boundary before "serial".
    static const QRegularExpression replySerial(QStringLiteral("\\breply_serial=(\\d+)"));
    // Matches only a line holding nothing but an int32. The revision is a uint32 and property
    // values start with "variant", so neither is taken for an entry's id.
    static const QRegularExpression id(QStringLiteral("^\\s*int32 (-?\\d+)\\s*$"));
    const QStringList lines =
        fileText(_path(QStringLiteral("/waybar_dbus.log"))).split(QLatin1Char('\n'));
    // Serials of the GetLayout calls seen so far. They are unique per sender only, which is enough
    // because the monitor's rule admits the calls of one sender.
    QSet<QString> layoutCalls;
    QList<Layout> layouts;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.startsWith(QLatin1String("method call")) &&
            line.contains(QLatin1String("member=GetLayout"))) {
            layoutCalls.insert(serial.match(line).captured(1));
            continue;
        }
        // Replies to other calls are dropped here. A call is logged before its reply, so its
        // serial is already in the set.
        if (!line.startsWith(QLatin1String("method return")) ||
            !layoutCalls.contains(replySerial.match(line).captured(1)))
            continue;
        // (u(ia{sv}av)): a revision, the root (id 0), then each entry's id and properties.
        Layout layout;
        // The first id in a reply belongs to the root, which holds the entries and is not one
        // itself.
        bool root = true;
        // The property name waiting for its value. A line with "label" sets it, and the variant
        // line after it fills the entry's label and clears it again.
        QString key;
        // Moves the outer index through the indented argument lines, up to the next message header
        // or the end of the log.
        for (++i; i < lines.size() && lines.at(i).startsWith(QLatin1Char(' ')); ++i) {
            const QString &argument = lines.at(i);
            const QString trimmed = argument.trimmed();
            if (const auto match = id.match(argument); match.hasMatch()) {
                if (root)
                    root = false;
                else {
                    // Properties that the reply does not name keep the defaults of Entry.
                    Entry entry;
                    entry.id = match.captured(1).toInt();
                    layout.entries.append(entry);
                }
            } else if (trimmed.startsWith(QLatin1String("string ")) && key.isEmpty()) {
                key = quoted(trimmed);
            } else if (trimmed.startsWith(QLatin1String("variant")) && !key.isEmpty()) {
                // With no entry yet, the property is the root's own; its value is dropped, but the
                // key still has to be cleared below. A variant without a key merely wraps a child
                // entry.
                if (!layout.entries.isEmpty()) {
                    Entry &entry = layout.entries.last();
                    const QString value = valueOf(trimmed);
                    if (key == QLatin1String("label"))
                        entry.label = value;
                    else if (key == QLatin1String("enabled"))
                        entry.enabled = value != QLatin1String("false");
                    else if (key == QLatin1String("type"))
                        entry.separator = value == QLatin1String("separator");
                }
                key.clear();
            }
        }
        // The inner loop stopped on the next header; stepping back lets the outer loop's increment
        // land on it instead of skipping it.
        --i;
        layouts.append(layout);
    }
    return layouts;
}

QList<uint> StatusNotifierBar::revisionsAnnounced() const
{
    // LayoutUpdated(u revision, i parent): the revision on the line after the header.
    const QStringList lines =
        fileText(_path(QStringLiteral("/waybar_dbus.log"))).split(QLatin1Char('\n'));
    QList<uint> revisions;
    // Ends one line early because the revision is read from the line after the header. "uint32 7"
    // gives 7.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines.at(i).startsWith(QLatin1String("signal")) &&
            lines.at(i).contains(QLatin1String("member=LayoutUpdated")))
            revisions << lines.at(i + 1).trimmed().section(QLatin1Char(' '), 1).toUInt();
    return revisions;
}

} // namespace vtest
