/*
 * Talks to the notifications plug-in over named channels: requests go out through a channel
 * client, and status changes come in through a handler on a second channel. The request methods
 * build their arguments and go through `call`; those expecting a truth value add the type check in
 * `callForTruth`. A reply of the wrong type surfaces as `MorvaneNotificationError` when the task
 * is awaited.
 */
#include "morvane_notifications_client.h"

#include <vengine/channel_client.h>

namespace morvane {

namespace {

const QString notificationError = QStringLiteral("notification_error");

} // namespace

MorvaneNotificationsClient::MorvaneNotificationsClient(vengine::BinaryMessenger *messenger)
    : _messenger(std::make_shared<const vengine::ClientMessenger>(messenger)),
      _channel(std::make_shared<const vengine::ChannelClient<MorvaneNotificationError>>(
          QString::fromLatin1(channelName), messenger,
          vengine::ChannelClient<MorvaneNotificationError>::Failures{
              QString::fromLatin1(unavailable), QStringLiteral("No notifications channel"),
              QStringLiteral("The notifications plug-in does not answer "), notificationError}))
{
}

void MorvaneNotificationsClient::watchStatus(std::function<void(QString)> changed) const
{
    vengine::BinaryMessenger *through = _messenger->get();
    // Without a messenger there is nothing to listen on, and `changed` is dropped.
    if (!through)
        return;
    const vengine::MethodChannel events(QString::fromLatin1(eventsChannelName), through);
    events.setMethodCallHandler([changed = std::move(changed)](const vengine::MethodCall &call,
                                                               vengine::MethodResult result) {
        // Both paths answer the call once: other methods get `notImplemented`, a status change
        // gets `success` after the callback has run.
        if (call.method != QLatin1String("statusChanged")) {
            result.notImplemented();
            return;
        }
        if (changed)
            changed(call.arguments.toString());
        result.success();
    });
}

QCoro::Task<QVariant> MorvaneNotificationsClient::call(QString method, QVariant arguments) const
{
    return _channel->call(std::move(method), std::move(arguments));
}

QCoro::Task<bool> MorvaneNotificationsClient::callForTruth(QString method, QVariant arguments) const
{
    // `method` is copied, not moved, because the error text below still needs it, as in
    // "initialize answered no truth value".
    auto calling = call(method, std::move(arguments));
    const QVariant value = co_await calling;
    // The type is checked since `toBool` would convert other replies: a missing value would read
    // as false, the number 1 as true.
    if (value.typeId() != QMetaType::Bool)
        throw MorvaneNotificationError(notificationError,
                                       method + QStringLiteral(" answered no truth value"));
    co_return value.toBool();
}

QCoro::Task<bool> MorvaneNotificationsClient::initialize(std::optional<QString> appName) const
{
    QVariantMap arguments;
    // With no name the key is left out altogether, unlike `channelId` in `show`, which is then
    // sent as null.
    if (appName)
        arguments.insert(QStringLiteral("appName"), *appName);
    // Returns the inner task directly; its parameters are taken by value, so the local map may go
    // out of scope.
    return callForTruth(QStringLiteral("initialize"), arguments);
}

QCoro::Task<bool> MorvaneNotificationsClient::requestPermission() const
{
    return callForTruth(QStringLiteral("requestPermission"), {});
}

QCoro::Task<QString> MorvaneNotificationsClient::checkPermission() const
{
    auto calling = call(QStringLiteral("checkPermission"), {});
    const QVariant value = co_await calling;
    // A number would otherwise be converted, 1 becoming "1", and pass for a status text.
    if (value.typeId() != QMetaType::QString)
        throw MorvaneNotificationError(notificationError,
                                       QStringLiteral("checkPermission answered no text"));
    co_return value.toString();
}

QCoro::Task<void> MorvaneNotificationsClient::show(qint64 id, QString title, QString body,
                                                   std::optional<QString> channelId,
                                                   bool playSound) const
{
    QVariantMap arguments{{QStringLiteral("id"), id},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("body"), body},
                          {QStringLiteral("playSound"), playSound}};
    arguments.insert(QStringLiteral("channelId"),
                     channelId ? QVariant(*channelId) : QVariant::fromValue(nullptr));
    auto calling = call(QStringLiteral("show"), arguments);
    // The reply's value is ignored; awaiting it lets a failure reach the caller.
    co_await calling;
}

QCoro::Task<void> MorvaneNotificationsClient::cancel(qint64 id) const
{
    // Sends the id under the same key that `show` uses.
    auto calling = call(QStringLiteral("cancel"), QVariantMap{{QStringLiteral("id"), id}});
    co_await calling;
}

QCoro::Task<void> MorvaneNotificationsClient::cancelAll() const
{
    auto calling = call(QStringLiteral("cancelAll"), {});
    co_await calling;
}

QCoro::Task<bool> MorvaneNotificationsClient::openSettings() const
{
    return callForTruth(QStringLiteral("openSettings"), {});
}

} // namespace morvane
