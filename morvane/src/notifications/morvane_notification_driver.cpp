/*
 * Passes notification requests to the plug-in client and turns its replies and exceptions into
 * plain results. When the client throws a standard exception, showing yields a failure value,
 * permission questions yield true, the status yields `unknown` and opening the settings yields
 * false. Status texts are matched against the names that `memberName` produces. The other methods
 * do not check whether `initialize` has run.
 */
#include "morvane_notification_driver.h"

#include <QDebug>

namespace morvane {

MorvaneOsNotificationStatus osNotificationStatusFromText(const QString &text)
{
    using S = MorvaneOsNotificationStatus;
    // Comparing with `memberName` keeps the spelling in one place: "silenced" matches on the
    // second pass, "Silenced" on none. A new status has to join this list to be recognised.
    for (const S status : {S::enabled, S::silenced, S::blocked, S::noService}) {
        if (memberName(status) == text)
            return status;
    }
    return S::unknown;
}

QString memberName(MorvaneOsNotificationStatus status)
{
    // There is no default case, so a compiler can warn when an enumerator is left out; `unknown`
    // and values outside the enum reach the last return.
    switch (status) {
    case MorvaneOsNotificationStatus::enabled:
        return QStringLiteral("enabled");
    case MorvaneOsNotificationStatus::silenced:
        return QStringLiteral("silenced");
    case MorvaneOsNotificationStatus::blocked:
        return QStringLiteral("blocked");
    case MorvaneOsNotificationStatus::noService:
        return QStringLiteral("noService");
    case MorvaneOsNotificationStatus::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

MorvaneNotificationChannel MorvaneNativeNotificationDriver::defaultChannel()
{
    MorvaneNotificationChannel channel;
    channel.id = QStringLiteral("default");
    channel.title = QStringLiteral("General");
    return channel;
}

MorvaneNativeNotificationDriver::MorvaneNativeNotificationDriver(
    std::optional<QString> windowsAppName, std::optional<QString> windowsAppUserModelId,
    std::optional<QString> windowsGuid, MorvaneNotificationsClient client)
    : _appName(std::move(windowsAppName)), _appUserModelId(std::move(windowsAppUserModelId)),
      _guid(std::move(windowsGuid)), _client(std::move(client))
{
}

QCoro::Task<bool>
MorvaneNativeNotificationDriver::initialize(std::vector<MorvaneNotificationChannel> /*channels*/)
{
    // Once an attempt has finished, later calls answer true without asking the client again, even
    // if that attempt gave false.
    if (_initialized)
        co_return true;
    bool ready = false;
    try {
        // The channel list is not used; the application name alone goes to the client.
        auto initializing = _client.initialize(_appName);
        ready = co_await initializing;
    } catch (const std::exception &error) {
        qDebug().noquote() << "MorvaneNativeNotificationDriver initialization notice:"
                           << error.what();
    }
    // Not retried: a server that appears later takes notifications all the same.
    _initialized = true;
    co_return ready;
}

QCoro::Task<std::optional<MorvaneNotificationFailure>>
MorvaneNativeNotificationDriver::showNotification(qint64 id, QString title, QString body,
                                                  std::optional<MorvaneNotificationChannel> channel)
{
    const MorvaneNotificationChannel used = channel.value_or(defaultChannel());
    std::optional<MorvaneNotificationFailure> failure;
    try {
        // Of the channel, the id and the sound flag are what the client receives.
        auto showing = _client.show(id, title, body, used.id, used.playSound);
        co_await showing;
    } catch (const MorvaneNotificationError &error) {
        // Handled before the general case so the plug-in's own code reaches the caller; other
        // standard exceptions share "notification_error".
        failure = MorvaneNotificationFailure{error.code(), error.message()};
    } catch (const std::exception &error) {
        failure = MorvaneNotificationFailure{QStringLiteral("notification_error"),
                                             QString::fromLocal8Bit(error.what())};
    }
    if (failure)
        qDebug().noquote() << "MorvaneNativeNotificationDriver showNotification error:"
                           << failure->code + QStringLiteral(": ") + failure->message;
    co_return failure;
}

QCoro::Task<bool> MorvaneNativeNotificationDriver::requestPermissions()
{
    try {
        auto requesting = _client.requestPermission();
        // A refusal is an answer and returns false; an exception falls through to true.
        const bool granted = co_await requesting;
        co_return granted;
    } catch (const std::exception &error) {
        qDebug().noquote() << "MorvaneNativeNotificationDriver requestPermissions notice:"
                           << error.what();
    }
    // The system could not be asked: what is shown next reports its own outcome.
    co_return true;
}

QCoro::Task<bool> MorvaneNativeNotificationDriver::hasPermission()
{
    try {
        auto checking = _client.checkPermission();
        const QString status = co_await checking;
        // Silenced counts as permission too; "blocked", "noService" or an unfamiliar text gives
        // false.
        co_return status == QLatin1String("enabled") || status == QLatin1String("silenced");
    } catch (const std::exception &error) {
        qDebug().noquote() << "MorvaneNativeNotificationDriver hasPermission notice:"
                           << error.what();
    }
    co_return true;
}

// Asks the same question as `hasPermission` but keeps the detail, and reports a failed check as
// `unknown` where that method says true.
QCoro::Task<MorvaneOsNotificationStatus> MorvaneNativeNotificationDriver::osStatus()
{
    try {
        auto checking = _client.checkPermission();
        const QString status = co_await checking;
        co_return osNotificationStatusFromText(status);
    } catch (const std::exception &error) {
        qDebug().noquote() << "MorvaneNativeNotificationDriver osStatus notice:" << error.what();
    }
    co_return MorvaneOsNotificationStatus::unknown;
}

QCoro::Task<bool> MorvaneNativeNotificationDriver::openSettings()
{
    try {
        auto opening = _client.openSettings();
        const bool opened = co_await opening;
        co_return opened;
    } catch (const std::exception &) {
        // The caller tells the user to open the settings by hand.
    }
    // To the caller this looks the same as a plug-in that answered false.
    co_return false;
}

void MorvaneNativeNotificationDriver::watchOsStatus(std::function<void()> changed)
{
    // The announced status is not kept: the watchers ask again, through whatever driver is
    // in use then.
    _client.watchStatus([changed = std::move(changed)](const QString &) {
        // Calling an empty `std::function` would throw `std::bad_function_call`.
        if (changed)
            changed();
    });
}

} // namespace morvane
