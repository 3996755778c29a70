/*
 * Backs the notification settings view with two QML objects. The status reader asks the system in
 * a detached coroutine and keeps only the name of the answer, signalling when that name changes.
 * The settings model holds no state: its getters read through to `MorvaneSystemNotifications`, its
 * setters start detached tasks there, and the switches' own signals come back as `changed`, which
 * makes the view read again. The test notification and the system's settings run as tasks that the
 * view can await for a result.
 */
#include "morvane_notification_settings.h"

#include "core/detach.h"
#include "i18n/morvane_i18n.h"
#include "notifications/morvane_system_notifications.h"
#include "toast/morvane_toast.h"

#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

namespace morvane {

MorvaneOsNotificationStatusReader::MorvaneOsNotificationStatusReader(QObject *parent)
    : QObject(parent)
{
    // The user may have changed the system's settings while another program was in front, so
    // coming back is a reason to ask again.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    refresh();
            });
    // A notification service started or ended while the program runs.
    connect(MorvaneSystemNotifications::osStatusChanges(),
            &MorvaneOsNotificationStatusChanges::changed, this,
            &MorvaneOsNotificationStatusReader::refresh);
    // The answer can arrive after construction, so `_status` may still be empty when the first
    // binding reads it.
    refresh();
}

// Compares against the names that `memberName` gives the enumerators, so renaming an enumerator
// means changing these strings too. "silenced", "blocked" and "noService" come out as not quiet.
bool MorvaneOsNotificationStatusReader::quiet() const
{
    return _status.isEmpty() || _status == QLatin1String("enabled") ||
           _status == QLatin1String("unknown");
}

void MorvaneOsNotificationStatusReader::refresh()
{
    // The lambda captures nothing and takes the reader as a parameter, because parameters are
    // copied into the coroutine's frame while captures would die with the lambda when `refresh`
    // returns.
    auto reading = [](QPointer<MorvaneOsNotificationStatusReader> self) -> QCoro::Task<void> {
        auto asking = MorvaneSystemNotifications::osStatus();
        const MorvaneOsNotificationStatus status = co_await asking;
        // The reader can be destroyed while the question is pending; the `QPointer` is then null
        // and nothing may be written.
        if (!self)
            co_return;
        const QString name = memberName(status);
        if (name != self->_status) {
            self->_status = name;
            Q_EMIT self->statusChanged();
        }
    };
    detach(reading(this), QStringLiteral("Estado de las notificaciones del sistema"));
}

MorvaneNotificationSettingsModel::MorvaneNotificationSettingsModel(QObject *parent)
    : QObject(parent)
{
    // Both signals feed the one `changed`, so a change of either the global switch or a channel
    // makes the view read both properties again.
    MorvaneNotificationSwitches *switches = MorvaneSystemNotifications::switches();
    connect(switches, &MorvaneNotificationSwitches::globalEnabledChanged, this,
            &MorvaneNotificationSettingsModel::changed);
    connect(switches, &MorvaneNotificationSwitches::channelPreferencesChanged, this,
            &MorvaneNotificationSettingsModel::changed);
}

bool MorvaneNotificationSettingsModel::globalEnabled() const
{
    return MorvaneSystemNotifications::globalEnabled();
}

QVariantList MorvaneNotificationSettingsModel::channels() const
{
    const QMap<QString, bool> &own = MorvaneSystemNotifications::switches()->channelPreferences();
    QVariantList rows;
    for (const MorvaneNotificationChannel &channel :
         MorvaneSystemNotifications::registeredChannels()) {
        // A missing description and an empty one are treated alike: the row carries an empty
        // string and no translation is looked up.
        const QString description = channel.description.value_or(QString());
        // The title serves as both key and fallback, so one without a translation appears as it
        // was registered. A channel with no stored preference shows its `defaultEnabled`; the
        // global switch is not mixed in, so a row can be enabled while notifications as a whole
        // are off.
        rows.append(QVariantMap{
            {QStringLiteral("id"), channel.id},
            {QStringLiteral("title"), MorvaneI18n::t(channel.title, channel.title)},
            {QStringLiteral("description"),
             description.isEmpty() ? QString() : MorvaneI18n::t(description, description)},
            {QStringLiteral("enabled"), own.value(channel.id, channel.defaultEnabled)}});
    }
    return rows;
}

// Emits nothing itself: the view learns of the new value through the switches' signal connected in
// the constructor.
void MorvaneNotificationSettingsModel::setGlobalEnabled(bool enabled)
{
    detach(MorvaneSystemNotifications::setGlobalEnabled(enabled),
           QStringLiteral("Interruptor de notificaciones"));
}

void MorvaneNotificationSettingsModel::setChannelEnabled(const QString &channelId, bool enabled)
{
    // The id is passed on without being checked against the registered channels.
    detach(MorvaneSystemNotifications::setChannelEnabled(channelId, enabled),
           QStringLiteral("Canal de notificaciones"));
}

// Goes through permission, system status and delivery in that order, and leaves at the first step
// that settles the outcome.
QCoro::QmlTask MorvaneNotificationSettingsModel::sendTest()
{
    // Captures nothing and calls only static functions, so the coroutine can outlive the model
    // that started it.
    return []() -> QCoro::Task<QVariant> {
        // Derives the toast type from the outcome's name: "silenced" gives `info`, while "denied"
        // and "noService" match no case and end as `warning`.
        const auto outcome = [](const char *name, const QString &message) {
            const QString outcomeName = QString::fromLatin1(name);
            const int type = outcomeName == QLatin1String("sent")       ? ToastType::success
                             : outcomeName == QLatin1String("silenced") ? ToastType::info
                             : outcomeName == QLatin1String("failed")   ? ToastType::error
                                                                        : ToastType::warning;
            return QVariantMap{{QStringLiteral("outcome"), outcomeName},
                               {QStringLiteral("message"), message},
                               {QStringLiteral("type"), type}};
        };
        const QString noService = text(QStringLiteral("notifications.os_no_service_title"),
                                       QStringLiteral("No hay servicio de notificaciones"));
        auto checking = MorvaneSystemNotifications::hasPermission();
        bool allowed = co_await checking;
        // The user is asked only when permission is not already there.
        if (!allowed) {
            auto asking = MorvaneSystemNotifications::requestPermission();
            allowed = co_await asking;
        }
        if (!allowed) {
            // On a desktop without a notification server nothing was refused: there is nobody
            // to show it. When the system does not say, the test goes and tells its own outcome.
            auto reading = MorvaneSystemNotifications::osStatus();
            const MorvaneOsNotificationStatus status = co_await reading;
            if (status == MorvaneOsNotificationStatus::noService)
                co_return outcome("noService", noService);
            // Every status other than `noService` and `unknown` ends here as a denial, since
            // permission was already refused above.
            if (status != MorvaneOsNotificationStatus::unknown)
                co_return outcome("denied",
                                  text(QStringLiteral("notifications.permission_denied"),
                                       QStringLiteral("Permiso de notificaciones denegado en el "
                                                      "sistema.")));
        }
        const auto registered = MorvaneSystemNotifications::registeredChannels();
        // Stays empty when no channel is registered; the test is then delivered without one.
        std::optional<QString> channel;
        if (!registered.empty())
            channel = registered.front().id;
        auto delivering = MorvaneSystemNotifications::deliver(
            text(QStringLiteral("notifications.test_title"),
                 QStringLiteral("Notificación de Prueba")),
            text(QStringLiteral("notifications.test_body"),
                 QStringLiteral("El sistema de notificaciones está configurado y funcionando "
                                "correctamente.")),
            channel, 99999);
        const MorvaneShowOutcome shown = co_await delivering;
        // Checked before `failure`, so a result that carries both is reported as silenced.
        if (shown.suppressed)
            co_return outcome("silenced",
                              text(QStringLiteral("notifications.test_silenced"),
                                   QStringLiteral("La notificación fue silenciada por tus "
                                                  "preferencias actuales.")));
        // No server on the bus, or no plug-in to reach one: the same for the user.
        if (shown.failure &&
            (shown.failure->code == QLatin1String("no_service") ||
             shown.failure->code == QLatin1String(MorvaneNotificationsClient::unavailable)))
            co_return outcome("noService", noService);
        // The failure's message is appended directly, so a translation has to bring its own
        // closing separator, as the fallback does with ": ".
        if (shown.failure)
            co_return outcome("failed", text(QStringLiteral("notifications.test_failed"),
                                             QStringLiteral("No se pudo mostrar la notificación de "
                                                            "prueba: ")) +
                                            shown.failure->message);
        co_return outcome("sent", text(QStringLiteral("notifications.test_sent"),
                                       QStringLiteral("Notificación de prueba enviada.")));
    }();
}

QCoro::QmlTask MorvaneNotificationSettingsModel::openOsSettings()
{
    return []() -> QCoro::Task<QVariant> {
        auto opening = MorvaneSystemNotifications::openOsSettings();
        const bool opened = co_await opening;
        co_return opened;
    }();
}

QString MorvaneNotificationSettingsModel::text(const QString &key, const QString &fallback)
{
    return MorvaneI18n::t(key, fallback);
}

} // namespace morvane
