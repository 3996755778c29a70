#pragma once

#include "config/system_notifications_config.h"
#include "morvane_notification_driver.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace morvane {

/// The user's notification switches, as screens watch them: the global switch and a fresh
/// copy of the per-channel switches on each publication.
class MorvaneNotificationSwitches : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool globalEnabled READ globalEnabled NOTIFY globalEnabledChanged)
    Q_PROPERTY(
        QVariantMap channelPreferences READ channelPreferencesMap NOTIFY channelPreferencesChanged)
public:
    [[nodiscard]] bool globalEnabled() const { return _globalEnabled; }
    [[nodiscard]] const QMap<QString, bool> &channelPreferences() const
    {
        return _channelPreferences;
    }
    [[nodiscard]] QVariantMap channelPreferencesMap() const;

    /// Signals only when the value differs.
    void publishGlobalEnabled(bool enabled);
    /// Always signals: a new copy for the views of the channels.
    void publishChannelPreferences(QMap<QString, bool> preferences);

Q_SIGNALS:
    void globalEnabledChanged();
    void channelPreferencesChanged();

private:
    bool _globalEnabled = true;
    QMap<QString, bool> _channelPreferences;
};

/// Says that the system's notification status may have changed (a notification service came or
/// went), for the screens that show it to ask again.
class MorvaneOsNotificationStatusChanges : public QObject
{
    Q_OBJECT
public:
    void announce() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

/// What became of a notification handed to the service.
struct MorvaneShowOutcome
{
    /// The global switch or the channel's is off: nothing reached the system.
    bool suppressed = false;
    /// Why the system did not take it, when it did not.
    std::optional<MorvaneNotificationFailure> failure;

    [[nodiscard]] bool shown() const { return !suppressed && !failure; }
};

/// The framework's one service for the system's notifications: the configured channels, the
/// user's global and per-channel switches (stored in the settings store) and the driver.
class MorvaneSystemNotifications
{
public:
    static constexpr auto masterKey = "morvane_notif_master_enabled";
    static constexpr auto channelKeyPrefix = "morvane_notif_channel_";

    MorvaneSystemNotifications() = delete;

    /// Replaces the driver when one is given, registers the channels, loads the stored
    /// switches and initialises the driver.
    static QCoro::Task<void> initialize(std::shared_ptr<MorvaneNotificationDriver> driver,
                                        std::vector<MorvaneNotificationChannel> channels);

    /// True when the system took the notification; false when the switches suppressed it or
    /// the system failed to take it.
    static QCoro::Task<bool> show(QString title, QString body, std::optional<QString> channelId,
                                  qint64 id);
    /// As `show`, telling the outcome apart: suppressed by the switches, or why the system did
    /// not take it.
    static QCoro::Task<MorvaneShowOutcome> deliver(QString title, QString body,
                                                   std::optional<QString> channelId, qint64 id);

    [[nodiscard]] static bool isChannelEnabled(const QString &channelId);
    [[nodiscard]] static std::vector<MorvaneNotificationChannel> registeredChannels();
    [[nodiscard]] static bool globalEnabled();

    static QCoro::Task<void> setGlobalEnabled(bool enabled);
    static QCoro::Task<void> setChannelEnabled(QString channelId, bool enabled);

    static QCoro::Task<bool> requestPermission();
    static QCoro::Task<bool> hasPermission();
    static QCoro::Task<MorvaneOsNotificationStatus> osStatus();
    /// False when the settings could not be opened (the caller tells the user to open them).
    static QCoro::Task<bool> openOsSettings();

    [[nodiscard]] static MorvaneNotificationSwitches *switches();
    /// Signals when the driver says the system's status may have changed (from `initialize`).
    [[nodiscard]] static MorvaneOsNotificationStatusChanges *osStatusChanges();
    /// The driver in use (the default one is made on first use).
    [[nodiscard]] static std::shared_ptr<MorvaneNotificationDriver> driver();

    [[nodiscard]] static QString channelStorageKey(const QString &channelId);

    /// Tests only: the state of a new process, with `driver` as the default one (a new native
    /// driver when none).
    static void resetForTesting(std::shared_ptr<MorvaneNotificationDriver> driver = {});
};

} // namespace morvane
