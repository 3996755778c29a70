#pragma once

#include <QString>
#include <QVariant>

#include <functional>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace vengine {
class BinaryMessenger;
class ClientMessenger;
template <typename Error> class ChannelClient;
} // namespace vengine

namespace morvane {

/// A call of the notifications channel that failed; `code` is the plug-in's ("no_service",
/// "notification_error", "bad_args") or "notifications_unavailable" when no plug-in answers.
class MorvaneNotificationError : public std::runtime_error
{
public:
    MorvaneNotificationError(QString code, QString message)
        : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()),
          _code(std::move(code)), _message(std::move(message))
    {
    }
    [[nodiscard]] const QString &code() const { return _code; }
    /// The plug-in's or the bus's own words.
    [[nodiscard]] const QString &message() const { return _message; }

private:
    QString _code;
    QString _message;
};

/// The library's side of the host's notifications channel "vintor/notifications".
class MorvaneNotificationsClient
{
public:
    static constexpr auto channelName = "vintor/notifications";
    /// Where the plug-in tells, unasked, of a notification service that came or went.
    static constexpr auto eventsChannelName = "vintor/notifications/events";
    static constexpr auto unavailable = "notifications_unavailable";

    /// Talks through `messenger`; without one, through the process engine's messenger, looked
    /// up at each call.
    explicit MorvaneNotificationsClient(vengine::BinaryMessenger *messenger = nullptr);

    /// Sets the name the server shows (the application's when none); whether a notification
    /// server is reachable.
    QCoro::Task<bool> initialize(std::optional<QString> appName) const;
    /// Whether notifications may be shown (on Linux: a server is reachable).
    QCoro::Task<bool> requestPermission() const;
    /// The plug-in's status text: "enabled", "silenced", "blocked", "noService" or "unknown".
    QCoro::Task<QString> checkPermission() const;
    /// Completes once the server took the notification; showing an id again replaces it.
    QCoro::Task<void> show(qint64 id, QString title, QString body, std::optional<QString> channelId,
                           bool playSound) const;
    QCoro::Task<void> cancel(qint64 id) const;
    QCoro::Task<void> cancelAll() const;
    /// Whether the system's notification settings were opened.
    QCoro::Task<bool> openSettings() const;
    /// From now on `changed` runs with the status text (as `checkPermission` answers it) each
    /// time the plug-in announces a new one; the last call replaces the one before. Nothing
    /// happens without a messenger.
    void watchStatus(std::function<void(QString)> changed) const;

private:
    QCoro::Task<QVariant> call(QString method, QVariant arguments) const;
    QCoro::Task<bool> callForTruth(QString method, QVariant arguments) const;

    std::shared_ptr<const vengine::ClientMessenger> _messenger;
    // Shared by the copies of this client, and by its calls in flight.
    std::shared_ptr<const vengine::ChannelClient<MorvaneNotificationError>> _channel;
};

} // namespace morvane
