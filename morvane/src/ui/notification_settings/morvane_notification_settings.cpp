#include "morvane_notification_settings.h"

#include "core/detach.h"
#include "i18n/morvane_i18n.h"
#include "notifications/morvane_system_notifications.h"

#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

namespace morvane {

MorvaneOsNotificationStatusReader::MorvaneOsNotificationStatusReader(QObject *parent)
    : QObject(parent)
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    refresh();
            });
    refresh();
}

bool MorvaneOsNotificationStatusReader::quiet() const
{
    return _status.isEmpty() || _status == QLatin1String("enabled") ||
           _status == QLatin1String("unknown");
}

void MorvaneOsNotificationStatusReader::refresh()
{
    auto reading = [](QPointer<MorvaneOsNotificationStatusReader> self) -> QCoro::Task<void> {
        auto asking = MorvaneSystemNotifications::osStatus();
        const MorvaneOsNotificationStatus status = co_await asking;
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
        const QString description = channel.description.value_or(QString());
        rows.append(QVariantMap{
            {QStringLiteral("id"), channel.id},
            {QStringLiteral("title"), MorvaneI18n::t(channel.title, channel.title)},
            {QStringLiteral("description"),
             description.isEmpty() ? QString() : MorvaneI18n::t(description, description)},
            {QStringLiteral("enabled"), own.value(channel.id, channel.defaultEnabled)}});
    }
    return rows;
}

void MorvaneNotificationSettingsModel::setGlobalEnabled(bool enabled)
{
    detach(MorvaneSystemNotifications::setGlobalEnabled(enabled),
           QStringLiteral("Interruptor de notificaciones"));
}

void MorvaneNotificationSettingsModel::setChannelEnabled(const QString &channelId, bool enabled)
{
    detach(MorvaneSystemNotifications::setChannelEnabled(channelId, enabled),
           QStringLiteral("Canal de notificaciones"));
}

QCoro::QmlTask MorvaneNotificationSettingsModel::sendTest()
{
    return []() -> QCoro::Task<QVariant> {
        auto checking = MorvaneSystemNotifications::hasPermission();
        bool allowed = co_await checking;
        if (!allowed) {
            auto asking = MorvaneSystemNotifications::requestPermission();
            allowed = co_await asking;
        }
        if (!allowed)
            co_return QStringLiteral("denied");
        const auto registered = MorvaneSystemNotifications::registeredChannels();
        std::optional<QString> channel;
        if (!registered.empty())
            channel = registered.front().id;
        auto showing = MorvaneSystemNotifications::show(
            text(QStringLiteral("notifications.test_title"),
                 QStringLiteral("Notificación de Prueba")),
            text(QStringLiteral("notifications.test_body"),
                 QStringLiteral("El sistema de notificaciones está configurado y funcionando "
                                "correctamente.")),
            channel, 99999);
        const bool shown = co_await showing;
        co_return shown ? QStringLiteral("sent") : QStringLiteral("silenced");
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
