/*
 * Keeps one process-wide record of notification channels, user switches and the driver, and sends
 * a notification to the driver only when the switches allow it. Initialisation registers the
 * channels, then reads the stored switches into the record, then starts the driver; until then the
 * defaults apply. A switch change goes to the record first, then to the object that screens watch,
 * and last to the settings store. Decisions are taken from the record, never from the watched
 * object, which holds just a copy.
 */
#include "morvane_system_notifications.h"

#include "storage/morvane_storage.h"

#include <QDebug>

#include <limits>

namespace morvane {

namespace {

struct ServiceState
{
    std::shared_ptr<MorvaneNotificationDriver> driver;
    std::vector<MorvaneNotificationChannel> channels;
    // Holds a channel's switch once it was loaded or set. A missing entry does not mean off:
    // `isChannelEnabled` then falls back to the channel's default.
    QMap<QString, bool> channelPreferences;
    bool globalEnabled = true;
};

ServiceState &state()
{
    // Built on first use and guarded by no lock afterwards, so the calls that touch it belong on
    // one thread.
    static ServiceState s;
    return s;
}

// The pointer leads into the channel vector, and a later `registerChannel` may move the elements.
// Copy the channel before any `co_await`, as `deliver` does.
const MorvaneNotificationChannel *findChannel(const QString &id)
{
    for (const MorvaneNotificationChannel &channel : state().channels) {
        if (channel.id == id)
            return &channel;
    }
    return nullptr;
}

void registerChannel(const MorvaneNotificationChannel &channel)
{
    for (MorvaneNotificationChannel &existing : state().channels) {
        if (existing.id == channel.id) {
            // Replacing in place keeps ids unique and the channel's position unchanged.
            existing = channel;
            return;
        }
    }
    state().channels.push_back(channel);
}

} // namespace

QVariantMap MorvaneNotificationSwitches::channelPreferencesMap() const
{
    QVariantMap map;
    for (auto it = _channelPreferences.constBegin(); it != _channelPreferences.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

void MorvaneNotificationSwitches::publishGlobalEnabled(bool enabled)
{
    if (enabled == _globalEnabled)
        return;
    _globalEnabled = enabled;
    Q_EMIT globalEnabledChanged();
}

void MorvaneNotificationSwitches::publishChannelPreferences(QMap<QString, bool> preferences)
{
    _channelPreferences = std::move(preferences);
    Q_EMIT channelPreferencesChanged();
}

MorvaneNotificationSwitches *MorvaneSystemNotifications::switches()
{
    // Never deleted, so the pointer stays valid for connected screens until the process ends.
    static auto *switches = new MorvaneNotificationSwitches;
    return switches;
}

MorvaneOsNotificationStatusChanges *MorvaneSystemNotifications::osStatusChanges()
{
    static auto *changes = new MorvaneOsNotificationStatusChanges;
    return changes;
}

std::shared_ptr<MorvaneNotificationDriver> MorvaneSystemNotifications::driver()
{
    // The native driver is made only if none was given before the first use.
    if (!state().driver)
        state().driver = std::make_shared<MorvaneNativeNotificationDriver>();
    return state().driver;
}

QString MorvaneSystemNotifications::channelStorageKey(const QString &channelId)
{
    // The id "chat" gives the key "morvane_notif_channel_chat". Changing an id or the prefix
    // leaves the user's stored choice behind under the old key.
    return QString::fromLatin1(channelKeyPrefix) + channelId;
}

QCoro::Task<void>
MorvaneSystemNotifications::initialize(std::shared_ptr<MorvaneNotificationDriver> newDriver,
                                       std::vector<MorvaneNotificationChannel> channels)
{
    // A null driver keeps the one in use. Channels add to those of earlier calls rather than
    // replacing the whole list.
    if (newDriver)
        state().driver = std::move(newDriver);
    for (const MorvaneNotificationChannel &channel : channels)
        registerChannel(channel);
    // A failed read ends the loading but not the initialisation: what was read so far stays in the
    // record, and the driver is still started below.
    try {
        auto masterRead = MorvaneStorage::get<bool>(QString::fromLatin1(masterKey));
        const std::optional<bool> master = co_await masterRead;
        if (master) {
            state().globalEnabled = *master;
            switches()->publishGlobalEnabled(*master);
        }
        // Iterates over a copy, because another call may register a channel while a read is
        // suspended and so invalidate iterators into the shared vector.
        const std::vector<MorvaneNotificationChannel> registered = state().channels;
        for (const MorvaneNotificationChannel &channel : registered) {
            auto channelRead = MorvaneStorage::get<bool>(channelStorageKey(channel.id));
            const std::optional<bool> stored = co_await channelRead;
            // With nothing stored, a channel whose default is off gets the entry false; a stored
            // true would win over that default.
            state().channelPreferences[channel.id] = stored.value_or(channel.defaultEnabled);
        }
        switches()->publishChannelPreferences(state().channelPreferences);
    } catch (const std::exception &error) {
        qDebug().noquote() << "MorvaneSystemNotifications storage load notice:" << error.what();
    }
    // The local pointer keeps this driver alive across the `co_await`, even if another call
    // replaces the shared one meanwhile.
    const auto current = driver();
    current->watchOsStatus([] { osStatusChanges()->announce(); });
    auto initializing = current->initialize(state().channels);
    co_await initializing;
}

bool MorvaneSystemNotifications::isChannelEnabled(const QString &channelId)
{
    // The global switch outranks the channels: when it is off, a channel with a stored true still
    // counts as off.
    if (!state().globalEnabled)
        return false;
    const auto it = state().channelPreferences.constFind(channelId);
    if (it != state().channelPreferences.constEnd())
        return it.value();
    if (const MorvaneNotificationChannel *channel = findChannel(channelId))
        return channel->defaultEnabled;
    // An id with neither an entry nor a registration is allowed.
    return true;
}

QCoro::Task<bool> MorvaneSystemNotifications::show(QString title, QString body,
                                                   std::optional<QString> channelId, qint64 id)
{
    auto delivering = deliver(std::move(title), std::move(body), std::move(channelId), id);
    const MorvaneShowOutcome outcome = co_await delivering;
    co_return outcome.shown();
}

QCoro::Task<MorvaneShowOutcome>
MorvaneSystemNotifications::deliver(QString title, QString body, std::optional<QString> channelId,
                                    qint64 id)
{
    if (!state().globalEnabled || (channelId && !isChannelEnabled(*channelId)))
        co_return MorvaneShowOutcome{.suppressed = true, .failure = std::nullopt};
    // Stays empty for an unregistered id, so the driver still gets the notification, just without
    // a channel.
    std::optional<MorvaneNotificationChannel> channel;
    if (channelId) {
        if (const MorvaneNotificationChannel *found = findChannel(*channelId))
            channel = *found;
    }
    const auto current = driver();
    auto showing = current->showNotification(id, title, body, channel);
    std::optional<MorvaneNotificationFailure> failure = co_await showing;
    co_return MorvaneShowOutcome{.suppressed = false, .failure = std::move(failure)};
}

std::vector<MorvaneNotificationChannel> MorvaneSystemNotifications::registeredChannels()
{
    return state().channels;
}

bool MorvaneSystemNotifications::globalEnabled()
{
    return state().globalEnabled;
}

QCoro::Task<void> MorvaneSystemNotifications::setGlobalEnabled(bool enabled)
{
    if (enabled == state().globalEnabled)
        co_return;
    // Set before the write is awaited, so a notification delivered while the write is pending
    // already obeys the new value.
    state().globalEnabled = enabled;
    switches()->publishGlobalEnabled(enabled);
    // The channel views show the global switch too.
    switches()->publishChannelPreferences(state().channelPreferences);
    try {
        auto writing = MorvaneStorage::set(QString::fromLatin1(masterKey), enabled);
        co_await writing;
    } catch (const std::exception &) {
        // The switch keeps its new value for this run.
    }
}

QCoro::Task<void> MorvaneSystemNotifications::setChannelEnabled(QString channelId, bool enabled)
{
    const auto it = state().channelPreferences.constFind(channelId);
    // Compares with the entry alone, not with the channel's default: setting true without an entry
    // still stores true, even if the default is true.
    if (it != state().channelPreferences.constEnd() && it.value() == enabled)
        co_return;
    state().channelPreferences[channelId] = enabled;
    switches()->publishChannelPreferences(state().channelPreferences);
    try {
        auto writing = MorvaneStorage::set(channelStorageKey(channelId), enabled);
        co_await writing;
    } catch (const std::exception &) {
        // The switch keeps its new value for this run.
    }
}

QCoro::Task<bool> MorvaneSystemNotifications::requestPermission()
{
    const auto current = driver();
    auto requesting = current->requestPermissions();
    const bool granted = co_await requesting;
    co_return granted;
}

QCoro::Task<bool> MorvaneSystemNotifications::hasPermission()
{
    const auto current = driver();
    auto checking = current->hasPermission();
    const bool allowed = co_await checking;
    co_return allowed;
}

QCoro::Task<MorvaneOsNotificationStatus> MorvaneSystemNotifications::osStatus()
{
    const auto current = driver();
    auto checking = current->osStatus();
    const MorvaneOsNotificationStatus status = co_await checking;
    co_return status;
}

QCoro::Task<bool> MorvaneSystemNotifications::openOsSettings()
{
    const auto current = driver();
    auto opening = current->openSettings();
    const bool opened = co_await opening;
    co_return opened;
}

void MorvaneSystemNotifications::resetForTesting(std::shared_ptr<MorvaneNotificationDriver> driver)
{
    state() = ServiceState{};
    state().driver = std::move(driver);
    // The watched object outlives the reset, so the defaults are published to it; the settings
    // store is left untouched.
    switches()->publishGlobalEnabled(true);
    switches()->publishChannelPreferences({});
}

} // namespace morvane
