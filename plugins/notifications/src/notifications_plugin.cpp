/*
 * Answers method calls by talking D-Bus to the desktop's notification server, and reports server
 * changes on a second channel. A call's arguments are checked first: a bad call, or one with a
 * fixed answer, is settled on the spot, while the rest become operations in a serial queue, each a
 * coroutine that awaits the bus and yields the outcome. They share a table from the caller's ids
 * to the server's: a successful show fills it, cancel and the server's closing signal take entries
 * out. The coroutines are static and hold a QPointer where they need the plug-in, which may be
 * destroyed while they wait.
 */
#include "vplugins/notifications_plugin.h"

#include <vengine/method_channel.h>
#include <vengine/plugin_registry.h>
#include <vengine/serial_calls.h>

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>

#include <functional>
#include <limits>
#include <optional>

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

namespace vplugins {

namespace {

// Only warnings and worse are logged by default, so the debug lines about failed bus calls appear
// only once a logging rule enables this category.
Q_LOGGING_CATEGORY(lcNotifications, "vintor.plugins.notifications", QtWarningMsg)

const QString channelName = QStringLiteral("vintor/notifications");
const QString eventsChannelName = QStringLiteral("vintor/notifications/events");
const QString serverName = QStringLiteral("org.freedesktop.Notifications");
const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");
const QString serverInterface = QStringLiteral("org.freedesktop.Notifications");
// Limits one D-Bus call, not a whole operation: show makes two in turn, so it can wait about 20
// seconds in all. The questions to the bus daemon in serverReach() do not use it.
constexpr int callTimeoutMs = 10000;

namespace Code {
const QString badArgs = QStringLiteral("bad_args");
const QString noService = QStringLiteral("no_service");
const QString error = QStringLiteral("notification_error");
} // namespace Code

using vengine::MethodOutcome;

// Unknown means that the bus daemon gave no usable answer. status() reports it as such, while
// reachable() counts it as false.
enum class Reach { Reachable, Unreachable, Unknown };

/// Whether a notification server runs on the session bus or would be started by it.
QCoro::Task<Reach> serverReach()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return Reach::Unreachable;
    QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon)
        co_return Reach::Unknown;
    // Both questions go to the bus daemon, not to the notification server, so asking does not
    // start a server that is merely activatable.
    const QDBusPendingCall ownedCall =
        daemon->asyncCall(QStringLiteral("NameHasOwner"), serverName);
    const QDBusMessage ownedAnswer = co_await ownedCall;
    const QDBusPendingReply<bool> owned = ownedAnswer;
    if (owned.isError())
        co_return Reach::Unknown;
    if (owned.value())
        co_return Reach::Reachable;
    // Without an owner the name can still be served: the bus starts an activatable server when the
    // first call is sent to it.
    const QDBusPendingCall activatableCall =
        daemon->asyncCall(QStringLiteral("ListActivatableNames"));
    const QDBusMessage activatableAnswer = co_await activatableCall;
    const QDBusPendingReply<QStringList> activatable = activatableAnswer;
    if (activatable.isError())
        co_return Reach::Unknown;
    co_return activatable.value().contains(serverName) ? Reach::Reachable : Reach::Unreachable;
}

MethodOutcome badArgs(const QString &message)
{
    return MethodOutcome::error(Code::badArgs, message);
}

// Maps a failed bus call to the channel's error codes. Only an unknown service or a lost
// connection counts as having no server; a timeout or an error sent by the server itself becomes
// the general error, with its message kept.
MethodOutcome busFailure(const QDBusError &error)
{
    if (error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::Disconnected)
        return MethodOutcome::error(Code::noService, error.message());
    return MethodOutcome::error(Code::error, error.message());
}

/// The caller's notification id: an integer that fits a signed 32-bit integer.
std::optional<qint32> notificationId(const QVariantMap &map, QString *error)
{
    const QVariant id = map.value(QStringLiteral("id"));
    // The stored type must be exactly a 64-bit integer: a double, a numeric string or even a
    // 32-bit int is refused. A missing id gives an invalid QVariant and ends here too.
    if (id.typeId() != QMetaType::LongLong) {
        *error = QStringLiteral("\"id\" must be an integer");
        return std::nullopt;
    }
    const qint64 value = id.toLongLong();
    // Checked while still 64 bits wide, since the cast below would otherwise wrap: 2147483647
    // passes, 2147483648 is refused.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        *error = QStringLiteral("\"id\" must fit a signed 32-bit integer");
        return std::nullopt;
    }
    return static_cast<qint32>(value);
}

struct Notification
{
    qint32 id = 0;
    QString title;
    QString body;
    bool playSound = true;
};

// Checks id, title, body, channelId and playSound in that order and stops at the first fault, so
// the error names a single argument. The error text is written only when nothing is returned.
std::optional<Notification> parseNotification(const QVariant &arguments, QString *error)
{
    if (arguments.typeId() != QMetaType::QVariantMap) {
        *error = QStringLiteral("arguments must be a map");
        return std::nullopt;
    }
    const QVariantMap map = arguments.toMap();
    Notification notification;
    const std::optional<qint32> id = notificationId(map, error);
    if (!id)
        return std::nullopt;
    notification.id = *id;
    // Each name is paired with the address of the field it fills, so both texts go through the
    // same check. An empty string is accepted; a missing or null one is not.
    for (const auto &[name, target] : {std::pair{QStringLiteral("title"), &notification.title},
                                       std::pair{QStringLiteral("body"), &notification.body}}) {
        const QVariant text = map.value(name);
        if (text.typeId() != QMetaType::QString) {
            *error = QStringLiteral("\"%1\" must be a string").arg(name);
            return std::nullopt;
        }
        *target = text.toString();
    }
    const QVariant channelId = map.value(QStringLiteral("channelId"));
    // The value is checked but not kept, so a mistyped channel is still refused although it has no
    // effect on what is shown.
    if (channelId.isValid() && !channelId.isNull() && channelId.typeId() != QMetaType::QString) {
        *error = QStringLiteral("\"channelId\" must be a string or null");
        return std::nullopt;
    }
    const QVariant playSound = map.value(QStringLiteral("playSound"));
    // Missing and null both leave the default of true in place.
    if (playSound.isValid() && !playSound.isNull()) {
        if (playSound.typeId() != QMetaType::Bool) {
            *error = QStringLiteral("\"playSound\" must be a bool");
            return std::nullopt;
        }
        notification.playSound = playSound.toBool();
    }
    return notification;
}

class NotificationsPlugin : public QObject
{
    Q_OBJECT
public:
    NotificationsPlugin(vengine::BinaryMessenger *messenger, QObject *parent)
        : QObject(parent), _channel(channelName, messenger), _events(eventsChannelName, messenger),
          _appName(QCoreApplication::applicationName()),
          _serverWatch(serverName, QDBusConnection::sessionBus(),
                       QDBusServiceWatcher::WatchForOwnerChange)
    {
        // The callbacks below capture this guarded pointer instead of the bare object, so one that
        // runs after the plug-in's destruction does nothing.
        QPointer<NotificationsPlugin> self(this);
        _channel.setMethodCallHandler(
            [self](const vengine::MethodCall &call, vengine::MethodResult result) {
                if (self)
                    self->handle(call, std::move(result));
            });
        // The server's own closing (expiry, the user's dismissal) frees the caller's id, so a
        // later show of it is new instead of replacing a notification that is gone.
        QDBusConnection::sessionBus().connect(QString(), serverPath, serverInterface,
                                              QStringLiteral("NotificationClosed"), this,
                                              SLOT(onNotificationClosed(uint, uint)));
        // A notification server that starts or ends after the program did changes the status
        // the settings show: the App hears it on the events channel, without asking.
        connect(&_serverWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [self](const QString &, const QString &, const QString &) {
                    if (self)
                        self->announceStatus();
                });
    }

    ~NotificationsPlugin() override { _channel.setMethodCallHandler({}); }

private Q_SLOTS:
    // The table is keyed by the caller's id, so the server's id has to be searched for among the
    // values. An id that is not found is ignored, as when cancel has already removed the entry.
    // The loop must end after the erase, which invalidates the iterator.
    void onNotificationClosed(uint serverId, uint /*reason*/)
    {
        for (auto it = _shown.begin(); it != _shown.end(); ++it) {
            if (it.value() == serverId) {
                _shown.erase(it);
                return;
            }
        }
    }

private:
    using Operation = vengine::SerialCalls::Operation;

    /// Sends the status as "checkPermission" answers it, as "statusChanged" on the events
    /// channel (a status read after the change: an activatable server counts as reachable).
    void announceStatus()
    {
        // The pointer is a parameter, not a capture: parameters are copied into the coroutine's
        // frame, whereas captures live in the lambda object, which is gone once announceStatus()
        // returns while the coroutine may still be waiting.
        auto announcing = [](QPointer<NotificationsPlugin> self) -> QCoro::Task<void> {
            auto reading = status();
            const MethodOutcome outcome = co_await reading;
            if (self)
                self->_events.invokeMethod(QStringLiteral("statusChanged"), outcome.value,
                                           [](const MethodOutcome &) {});
        };
        // The returned task is dropped on purpose. A QCoro task starts running when called and
        // carries on after its handle is destroyed.
        announcing(this);
    }

    // Each call is answered by one side only: either operationFor() has used the result and
    // returns nothing, or the result moves into the queue together with the operation. It is lent
    // by pointer so that it can still be moved afterwards.
    void handle(const vengine::MethodCall &call, vengine::MethodResult result)
    {
        std::optional<Operation> operation = operationFor(call, &result);
        if (!operation)
            return;
        _calls.enqueue(std::move(*operation), std::move(result));
    }

    /// The work of a call, or nothing when the call was answered at once.
    std::optional<Operation> operationFor(const vengine::MethodCall &call,
                                          vengine::MethodResult *result)
    {
        const QString &method = call.method;
        QPointer<NotificationsPlugin> self(this);
        if (method == QLatin1String("initialize")) {
            QString appName;
            // Arguments may be left out altogether, in which case the name stays as it is and only
            // reachability is answered.
            if (call.arguments.isValid() && !call.arguments.isNull()) {
                if (call.arguments.typeId() != QMetaType::QVariantMap) {
                    result->answer(badArgs(QStringLiteral("arguments must be a map")));
                    return std::nullopt;
                }
                const QVariant name = call.arguments.toMap().value(QStringLiteral("appName"));
                if (name.isValid() && !name.isNull()) {
                    if (name.typeId() != QMetaType::QString) {
                        result->answer(badArgs(QStringLiteral("\"appName\" must be a string")));
                        return std::nullopt;
                    }
                    appName = name.toString();
                }
            }
            // The name changes when the operation gets its turn, not when the call arrives, so a
            // show queued earlier still goes out under the old name. An empty name leaves the
            // current one unchanged.
            return [self, appName] {
                if (self && !appName.isEmpty())
                    self->_appName = appName;
                return reachable();
            };
        }
        if (method == QLatin1String("requestPermission"))
            return [] { return reachable(); };
        if (method == QLatin1String("checkPermission"))
            return [] { return status(); };
        if (method == QLatin1String("openSettings")) {
            result->success(false);
            return std::nullopt;
        }
        if (method == QLatin1String("show")) {
            QString error;
            std::optional<Notification> notification = parseNotification(call.arguments, &error);
            if (!notification) {
                result->answer(badArgs(error));
                return std::nullopt;
            }
            // The lambda owns a copy of the parsed notification, as the call's arguments need not
            // outlive this method while the operation waits in the queue.
            return [self, notification = *notification] { return show(self, notification); };
        }
        if (method == QLatin1String("cancel")) {
            QString error;
            std::optional<qint32> id;
            if (call.arguments.typeId() == QMetaType::QVariantMap)
                id = notificationId(call.arguments.toMap(), &error);
            else
                error = QStringLiteral("arguments must be a map");
            if (!id) {
                result->answer(badArgs(error));
                return std::nullopt;
            }
            return [self, id = *id] { return cancel(self, {id}); };
        }
        // The ids are collected when the operation runs, so notifications from shows queued before
        // this call are included. The list is a copy, which lets cancel() remove entries while it
        // walks the ids.
        if (method == QLatin1String("cancelAll"))
            return [self] { return cancel(self, self ? self->_shown.keys() : QList<qint32>()); };
        result->notImplemented();
        return std::nullopt;
    }

    static QCoro::Task<MethodOutcome> reachable()
    {
        auto serverReachTask = serverReach();
        const Reach reach = co_await serverReachTask;
        co_return MethodOutcome::success(reach == Reach::Reachable);
    }

    static QCoro::Task<MethodOutcome> status()
    {
        auto serverReachTask2 = serverReach();
        const Reach reach = co_await serverReachTask2;
        switch (reach) {
        case Reach::Reachable:
            co_return MethodOutcome::success(QStringLiteral("enabled"));
        case Reach::Unreachable:
            co_return MethodOutcome::success(QStringLiteral("noService"));
        case Reach::Unknown:
            break;
        }
        co_return MethodOutcome::success(QStringLiteral("unknown"));
    }

    // Asks for the server's capabilities, then sends the notification and stores the server's id.
    // Both parameters are taken by value because the coroutine outlives the caller's expression,
    // and the body is changed in its own copy.
    static QCoro::Task<MethodOutcome> show(QPointer<NotificationsPlugin> self,
                                           Notification notification)
    {
        if (!self)
            co_return MethodOutcome::error(Code::error, QStringLiteral("plug-in is gone"));
        // A server that renders markup in the body would take a caller's "<1001>" for a tag
        // (or worse, a link): the body is plain text, so it is escaped for such a server.
        QDBusMessage capabilitiesCall = QDBusMessage::createMethodCall(
            serverName, serverPath, serverInterface, QStringLiteral("GetCapabilities"));
        // Asked anew for each notification, since another server with other capabilities may have
        // taken over the name. If this call fails, nothing is shown.
        const QDBusPendingCall capabilitiesPending =
            QDBusConnection::sessionBus().asyncCall(capabilitiesCall, callTimeoutMs);
        const QDBusMessage capabilitiesAnswer = co_await capabilitiesPending;
        const QDBusPendingReply<QStringList> capabilities = capabilitiesAnswer;
        if (capabilities.isError()) {
            qCDebug(lcNotifications) << "GetCapabilities failed:" << capabilities.error().message();
            co_return busFailure(capabilities.error());
        }
        // The plug-in may have been destroyed during the wait, so the pointer is tested again
        // before its members are read.
        if (!self)
            co_return MethodOutcome::error(Code::error, QStringLiteral("plug-in is gone"));
        if (capabilities.value().contains(QStringLiteral("body-markup")))
            notification.body = notification.body.toHtmlEscaped();
        QVariantMap hints;
        if (!notification.playSound)
            hints.insert(QStringLiteral("suppress-sound"), true);
        QDBusMessage message = QDBusMessage::createMethodCall(
            serverName, serverPath, serverInterface, QStringLiteral("Notify"));
        // The second argument is the server id to replace, with 0 asking for a new notification.
        // Showing caller id 7 first sends 0; if the server answers 41, the next show of 7 sends
        // 41, unless a closing signal for 41 has removed the entry. The argument types must match
        // the signature of Notify, hence the explicit qint32; -1 leaves the expiry time to the
        // server.
        message << self->_appName << self->_shown.value(notification.id, 0u) << QString()
                << notification.title << notification.body << QStringList() << hints << qint32(-1);
        const QDBusPendingCall pending =
            QDBusConnection::sessionBus().asyncCall(message, callTimeoutMs);
        const QDBusMessage answer = co_await pending;
        const QDBusPendingReply<uint> reply = answer;
        if (reply.isError()) {
            qCDebug(lcNotifications) << "Notify failed:" << reply.error().message();
            co_return busFailure(reply.error());
        }
        // Stored only after success, so a failed show leaves an earlier entry for the same id
        // untouched. The server's answer is stored even for a replacement, as it decides which id
        // is valid from now on.
        if (self)
            self->_shown.insert(notification.id, reply.value());
        co_return MethodOutcome::success(QVariant::fromValue(nullptr));
    }

    // Closes the notifications one after another, for a single id as well as for all of them. Ids
    // without an entry are skipped without a bus call, and an empty list succeeds at once. An
    // error other than a vanished server ends the loop, and the ids not yet reached keep their
    // entries.
    static QCoro::Task<MethodOutcome> cancel(QPointer<NotificationsPlugin> self, QList<qint32> ids)
    {
        for (const qint32 id : ids) {
            if (!self)
                break;
            const auto it = self->_shown.constFind(id);
            if (it == self->_shown.constEnd())
                continue;
            // Copied before the removal, which invalidates the iterator. The entry goes before the
            // wait, so the closing signal that this call triggers finds nothing left to erase.
            const uint serverId = it.value();
            self->_shown.remove(id);
            QDBusMessage message = QDBusMessage::createMethodCall(
                serverName, serverPath, serverInterface, QStringLiteral("CloseNotification"));
            message << serverId;
            const QDBusPendingCall pending =
                QDBusConnection::sessionBus().asyncCall(message, callTimeoutMs);
            const QDBusMessage answer = co_await pending;
            const QDBusPendingReply<> reply = answer;
            // A server that went away has taken its notifications with it.
            if (reply.isError() && reply.error().type() != QDBusError::ServiceUnknown)
                co_return busFailure(reply.error());
        }
        co_return MethodOutcome::success(QVariant::fromValue(nullptr));
    }

    vengine::MethodChannel _channel;
    vengine::MethodChannel _events;
    QString _appName;
    // Reports the name gaining, losing or changing its owner, so a server started through
    // activation by a show also leads to a status message.
    QDBusServiceWatcher _serverWatch;
    /// The caller's id -> the server's id, for the notifications still on screen.
    QHash<qint32, uint> _shown;
    /// Calls run one at a time, in the order they arrive.
    vengine::SerialCalls _calls{Code::error,
                                [](const QString &text) {
                                    qCWarning(lcNotifications)
                                        << "notification call failed:" << text;
                                },
                                this};
};

} // namespace

void registerNotificationsPlugin(vengine::PluginRegistrar *registrar)
{
    // Not leaked: the registrar's owner becomes the QObject parent and deletes the plug-in.
    new NotificationsPlugin(registrar->messenger(), registrar->owner());
}

} // namespace vplugins

#include "notifications_plugin.moc"
