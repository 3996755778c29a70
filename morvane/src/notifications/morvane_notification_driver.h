#pragma once

#include "config/system_notifications_config.h"
#include "morvane_notifications_client.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace morvane {

/// What the system says of the program's notifications.
enum class MorvaneOsNotificationStatus { enabled, silenced, blocked, noService, unknown };

/// The plug-in's status text as a status; `unknown` for any other text.
MorvaneOsNotificationStatus osNotificationStatusFromText(const QString &text);
QString memberName(MorvaneOsNotificationStatus status);

/// Why the system did not take a notification: the plug-in's code ("no_service",
/// "notification_error", "notifications_unavailable", …) and its message.
struct MorvaneNotificationFailure
{
    QString code;
    QString message;

    friend bool operator==(const MorvaneNotificationFailure &,
                           const MorvaneNotificationFailure &) = default;
};

/// Hands notifications to the system.
class MorvaneNotificationDriver
{
public:
    virtual ~MorvaneNotificationDriver() = default;

    /// Prepares the system service once; whether it is ready.
    virtual QCoro::Task<bool> initialize(std::vector<MorvaneNotificationChannel> channels) = 0;
    /// Hands the notification to the system (`channel` none: the default channel); none when
    /// the system took it, else why not.
    virtual QCoro::Task<std::optional<MorvaneNotificationFailure>>
    showNotification(qint64 id, QString title, QString body,
                     std::optional<MorvaneNotificationChannel> channel) = 0;
    virtual QCoro::Task<bool> requestPermissions() = 0;
    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<MorvaneOsNotificationStatus> osStatus() = 0;
    /// Whether the system's notification settings were opened.
    virtual QCoro::Task<bool> openSettings() = 0;
    /// From now on `changed` runs whenever the system says its status may have changed (a
    /// notification service came or went); a system that never says so never calls it.
    virtual void watchOsStatus(std::function<void()> changed) { (void)changed; }
};

/// The driver over the host's notifications plug-in.
class MorvaneNativeNotificationDriver : public MorvaneNotificationDriver
{
public:
    /// The channel used for a notification that names no registered one.
    static MorvaneNotificationChannel defaultChannel();

    /// The identifiers serve another desktop system; here only the name is passed on (as the
    /// name the notification server shows).
    explicit MorvaneNativeNotificationDriver(
        std::optional<QString> windowsAppName = {},
        std::optional<QString> windowsAppUserModelId = {}, std::optional<QString> windowsGuid = {},
        MorvaneNotificationsClient client = MorvaneNotificationsClient());

    QCoro::Task<bool> initialize(std::vector<MorvaneNotificationChannel> channels) override;
    QCoro::Task<std::optional<MorvaneNotificationFailure>>
    showNotification(qint64 id, QString title, QString body,
                     std::optional<MorvaneNotificationChannel> channel) override;
    /// Whether notifications are allowed (both): a request or check that fails counts as
    /// allowed, so that what is shown next reports its own outcome.
    QCoro::Task<bool> requestPermissions() override;
    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<MorvaneOsNotificationStatus> osStatus() override;
    QCoro::Task<bool> openSettings() override;
    void watchOsStatus(std::function<void()> changed) override;

    [[nodiscard]] bool isInitialized() const { return _initialized; }
    [[nodiscard]] const std::optional<QString> &appName() const { return _appName; }
    [[nodiscard]] const std::optional<QString> &appUserModelId() const { return _appUserModelId; }
    [[nodiscard]] const std::optional<QString> &guid() const { return _guid; }

private:
    std::optional<QString> _appName;
    std::optional<QString> _appUserModelId;
    std::optional<QString> _guid;
    MorvaneNotificationsClient _client;
    bool _initialized = false;
};

} // namespace morvane
