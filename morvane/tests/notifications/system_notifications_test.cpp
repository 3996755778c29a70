// The framework's notifications service posting through the host's notifications plug-in to a
// notification server that the test runs on a private session bus (with-dbus.sh).
#include "fake_notification_server.h"

#include "core/morvane.h"
#include "notifications/morvane_system_notifications.h"
#include "storage/morvane_storage.h"

#include <vengine/messenger.h>
#include <vengine/plugin_registry.h>
#include <vplugins/notifications_plugin.h>

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <vtest/await.h>

#include <algorithm>
#include <limits>

using namespace morvane;
using vtest::await;

namespace {

MorvaneNotificationChannel channel(const char *id, bool defaultEnabled, bool playSound = true)
{
    MorvaneNotificationChannel c;
    c.id = QString::fromLatin1(id);
    c.title = QString::fromLatin1(id);
    c.defaultEnabled = defaultEnabled;
    c.playSound = playSound;
    return c;
}

class SystemNotificationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_server.start()) << "the test's notification server could not take its name";
        vplugins::registerNotificationsPlugin(
            _registry.registrarForPlugin(QStringLiteral("NotificationsPlugin")));
        Morvane::resetForTesting();
        MorvaneStorage::resetForTesting();
        MorvaneSystemNotifications::resetForTesting(newDriver());
    }
    void TearDown() override
    {
        MorvaneSystemNotifications::resetForTesting();
        MorvaneStorage::resetForTesting();
    }

    std::shared_ptr<MorvaneNativeNotificationDriver> newDriver(std::optional<QString> name = {})
    {
        return std::make_shared<MorvaneNativeNotificationDriver>(
            name, std::nullopt, std::nullopt, MorvaneNotificationsClient(&_messenger));
    }

    static void store(const QString &key, const MorvaneJson &value)
    {
        await(MorvaneStorage::setValue(key, value));
    }
    static std::optional<MorvaneJson> stored(const QString &key)
    {
        return MorvaneStorage::peek(key);
    }

    FakeNotificationServer _server;
    vengine::BinaryMessenger _messenger;
    vengine::PluginRegistry _registry{&_messenger};
};

TEST_F(SystemNotificationsTest, Switches_StoredAndDefaults_DecideWhatMayShow)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<QString, MorvaneJson>> stored;
        bool global;
        bool incoming;
        bool registration;
        bool unregistered;
    };
    const QString master = QStringLiteral("morvane_notif_master_enabled");
    const QString incomingKey = QStringLiteral("morvane_notif_channel_incoming_call");
    const QString registrationKey = QStringLiteral("morvane_notif_channel_registration");
    const std::vector<Case> cases{
        {"nothing stored: defaults", {}, true, true, false, true},
        {"stored channel switches win",
         {{incomingKey, false}, {registrationKey, true}},
         true,
         false,
         true,
         true},
        {"master off silences every channel",
         {{master, false}, {registrationKey, true}},
         false,
         false,
         false,
         false},
        {"a master stored as text counts as absent", {{master, "false"}}, true, true, false, true},
        {"a channel stored as a number counts as absent",
         {{incomingKey, 0}},
         true,
         true,
         false,
         true},
    };
    for (const Case &c : cases) {
        // GIVEN the stored switches
        MorvaneStorage::resetForTesting();
        MorvaneSystemNotifications::resetForTesting(newDriver());
        for (const auto &[key, value] : c.stored)
            store(key, value);
        // WHEN the service starts with two channels, one off by default
        await(MorvaneSystemNotifications::initialize(
            {}, {channel("incoming_call", true), channel("registration", false)}));
        // THEN the switches are as stored or as the channels' defaults
        EXPECT_EQ(MorvaneSystemNotifications::globalEnabled(), c.global) << c.what;
        EXPECT_EQ(MorvaneSystemNotifications::isChannelEnabled(QStringLiteral("incoming_call")),
                  c.incoming)
            << c.what;
        EXPECT_EQ(MorvaneSystemNotifications::isChannelEnabled(QStringLiteral("registration")),
                  c.registration)
            << c.what;
        EXPECT_EQ(MorvaneSystemNotifications::isChannelEnabled(QStringLiteral("other")),
                  c.unregistered)
            << c.what;
        EXPECT_EQ(MorvaneSystemNotifications::switches()->globalEnabled(), c.global) << c.what;
    }
}

TEST_F(SystemNotificationsTest, SetSwitches_PublishAndStoreUnderTheirKeys_NoOpsDoNothing)
{
    await(MorvaneSystemNotifications::initialize({}, {channel("incoming_call", true)}));
    auto *switches = MorvaneSystemNotifications::switches();
    QSignalSpy global(switches, &MorvaneNotificationSwitches::globalEnabledChanged);
    QSignalSpy channels(switches, &MorvaneNotificationSwitches::channelPreferencesChanged);

    // WHEN a channel is set to the value it holds
    await(MorvaneSystemNotifications::setChannelEnabled(QStringLiteral("incoming_call"), true));
    // THEN nothing is published or stored
    EXPECT_EQ(channels.count(), 0);
    EXPECT_FALSE(stored(QStringLiteral("morvane_notif_channel_incoming_call")));

    // WHEN a channel without an entry is switched off
    await(MorvaneSystemNotifications::setChannelEnabled(QStringLiteral("registration"), false));
    // THEN it is set, published and stored under its key
    EXPECT_EQ(channels.count(), 1);
    EXPECT_EQ(switches->channelPreferences().value(QStringLiteral("registration"), true), false);
    EXPECT_EQ(stored(QStringLiteral("morvane_notif_channel_registration")), MorvaneJson(false));

    // WHEN the global switch goes off, off again, then on
    await(MorvaneSystemNotifications::setGlobalEnabled(false));
    await(MorvaneSystemNotifications::setGlobalEnabled(false));
    EXPECT_FALSE(MorvaneSystemNotifications::isChannelEnabled(QStringLiteral("incoming_call")));
    await(MorvaneSystemNotifications::setGlobalEnabled(true));
    // THEN it published twice (with the channels each time), stored the last value, and each
    // channel has its own state again
    EXPECT_EQ(global.count(), 2);
    EXPECT_EQ(channels.count(), 3);
    EXPECT_EQ(stored(QStringLiteral("morvane_notif_master_enabled")), MorvaneJson(true));
    EXPECT_TRUE(MorvaneSystemNotifications::isChannelEnabled(QStringLiteral("incoming_call")));
    EXPECT_FALSE(MorvaneSystemNotifications::isChannelEnabled(QStringLiteral("registration")));
}

TEST_F(SystemNotificationsTest, Show_ReachesTheServer_ReplacesAndCancels)
{
    // GIVEN a service with a silent registration channel and a driver with the app's name
    await(MorvaneSystemNotifications::initialize(
        newDriver(QStringLiteral("Vintor Doduror")),
        {channel("incoming_call", true), channel("registration", true, false)}));

    // WHEN a call notification, a registration one, one on an unknown channel and the call
    // one again are shown
    EXPECT_TRUE(await(MorvaneSystemNotifications::show(QStringLiteral("Llamada entrante"),
                                                       QStringLiteral("Ana <1001>"),
                                                       QStringLiteral("incoming_call"), 1)));
    EXPECT_TRUE(await(MorvaneSystemNotifications::show(QStringLiteral("Línea 1"),
                                                       QStringLiteral("Se perdió el registro"),
                                                       QStringLiteral("registration"), 2)));
    EXPECT_TRUE(await(MorvaneSystemNotifications::show(QStringLiteral("x"), QStringLiteral("y"),
                                                       QStringLiteral("nowhere"), 3)));
    EXPECT_TRUE(await(MorvaneSystemNotifications::show(QStringLiteral("Llamada entrante"),
                                                       QStringLiteral("Bruno <1002>"),
                                                       QStringLiteral("incoming_call"), 1)));

    // THEN the server got them under the app's name, silent only for the silent channel, the
    // unknown channel with sound, and the last one replacing the first
    ASSERT_EQ(_server.notified.size(), 4u);
    EXPECT_EQ(_server.notified[0].appName, QStringLiteral("Vintor Doduror"));
    EXPECT_EQ(_server.notified[0].body, QStringLiteral("Ana <1001>"));
    EXPECT_FALSE(_server.notified[0].hints.contains(QStringLiteral("suppress-sound")));
    EXPECT_EQ(_server.notified[1].hints.value(QStringLiteral("suppress-sound")), QVariant(true));
    EXPECT_FALSE(_server.notified[2].hints.contains(QStringLiteral("suppress-sound")));
    EXPECT_EQ(_server.notified[3].replacesId, _server.notified[0].id);

    // WHEN the call notification is withdrawn, then all
    const MorvaneNotificationsClient client(&_messenger);
    await(client.cancel(1));
    await(client.cancelAll());
    // THEN the call notification was closed first, then each other one once
    ASSERT_EQ(_server.closed.size(), 3u);
    EXPECT_EQ(_server.closed[0], _server.notified[0].id);
    std::vector<uint> rest(_server.closed.begin() + 1, _server.closed.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<uint>{_server.notified[1].id, _server.notified[2].id}));
}

TEST_F(SystemNotificationsTest, Show_SuppressedOrFailing_AnswersFalse)
{
    await(MorvaneSystemNotifications::initialize({}, {channel("registration", false)}));
    // GIVEN a channel that is off, and no channel at all with the global switch off
    EXPECT_FALSE(await(MorvaneSystemNotifications::show(QStringLiteral("a"), QStringLiteral("b"),
                                                        QStringLiteral("registration"), 1)));
    await(MorvaneSystemNotifications::setGlobalEnabled(false));
    EXPECT_FALSE(
        await(MorvaneSystemNotifications::show(QStringLiteral("a"), QStringLiteral("b"), {}, 2)));
    EXPECT_TRUE(_server.notified.empty());
    await(MorvaneSystemNotifications::setGlobalEnabled(true));
    EXPECT_TRUE(
        await(MorvaneSystemNotifications::show(QStringLiteral("a"), QStringLiteral("b"), {}, 2)));

    // WHEN the server refuses, an id does not fit 32 bits, or the server is gone
    _server.failNotifyWith = QStringLiteral("org.freedesktop.DBus.Error.Failed");
    const bool refused =
        await(MorvaneSystemNotifications::show(QStringLiteral("a"), QStringLiteral("b"), {}, 3));
    _server.failNotifyWith.clear();
    const bool tooLarge =
        await(MorvaneSystemNotifications::show(QStringLiteral("a"), QStringLiteral("b"), {},
                                               qint64(std::numeric_limits<qint32>::max()) + 1));
    _server.stop();
    const bool gone =
        await(MorvaneSystemNotifications::show(QStringLiteral("a"), QStringLiteral("b"), {}, 4));
    // THEN each is reported as not shown
    EXPECT_FALSE(refused);
    EXPECT_FALSE(tooLarge);
    EXPECT_FALSE(gone);
    EXPECT_EQ(_server.notified.size(), 1u);
}

TEST_F(SystemNotificationsTest, PermissionStatusAndSettings_MapThePluginsAnswers)
{
    // GIVEN a running server
    await(MorvaneSystemNotifications::initialize({}, {}));
    // THEN permission is granted and held, the status enabled, the settings not openable
    EXPECT_TRUE(await(MorvaneSystemNotifications::requestPermission()));
    EXPECT_TRUE(await(MorvaneSystemNotifications::hasPermission()));
    EXPECT_EQ(await(MorvaneSystemNotifications::osStatus()), MorvaneOsNotificationStatus::enabled);
    EXPECT_FALSE(await(MorvaneSystemNotifications::openOsSettings()));

    // GIVEN no server
    _server.stop();
    // THEN no permission and no service
    EXPECT_FALSE(await(MorvaneSystemNotifications::requestPermission()));
    EXPECT_FALSE(await(MorvaneSystemNotifications::hasPermission()));
    EXPECT_EQ(await(MorvaneSystemNotifications::osStatus()),
              MorvaneOsNotificationStatus::noService);

    // GIVEN no plug-in answering at all
    vengine::BinaryMessenger empty;
    MorvaneSystemNotifications::resetForTesting(std::make_shared<MorvaneNativeNotificationDriver>(
        std::nullopt, std::nullopt, std::nullopt, MorvaneNotificationsClient(&empty)));
    // THEN a permission that cannot be asked or checked counts as granted (what is shown next
    // tells its own outcome), the status is unknown and nothing is shown
    EXPECT_TRUE(await(MorvaneSystemNotifications::requestPermission()));
    EXPECT_TRUE(await(MorvaneSystemNotifications::hasPermission()));
    EXPECT_EQ(await(MorvaneSystemNotifications::osStatus()), MorvaneOsNotificationStatus::unknown);
    EXPECT_FALSE(await(MorvaneSystemNotifications::openOsSettings()));
    EXPECT_FALSE(
        await(MorvaneSystemNotifications::show(QStringLiteral("a"), QStringLiteral("b"), {}, 1)));
    const MorvaneShowOutcome unreached =
        await(MorvaneSystemNotifications::deliver(QStringLiteral("a"), QStringLiteral("b"), {}, 1));
    EXPECT_FALSE(unreached.suppressed);
    ASSERT_TRUE(unreached.failure);
    EXPECT_EQ(unreached.failure->code, QStringLiteral("notifications_unavailable"));
    auto driver = std::make_shared<MorvaneNativeNotificationDriver>(
        std::nullopt, std::nullopt, std::nullopt, MorvaneNotificationsClient(&empty));
    EXPECT_FALSE(await(driver->initialize({})));
    EXPECT_TRUE(driver->isInitialized());
    EXPECT_TRUE(await(driver->initialize({})));
}

TEST(OsNotificationStatus, PluginTexts_MapToStatuses)
{
    using S = MorvaneOsNotificationStatus;
    EXPECT_EQ(osNotificationStatusFromText(QStringLiteral("enabled")), S::enabled);
    EXPECT_EQ(osNotificationStatusFromText(QStringLiteral("silenced")), S::silenced);
    EXPECT_EQ(osNotificationStatusFromText(QStringLiteral("blocked")), S::blocked);
    EXPECT_EQ(osNotificationStatusFromText(QStringLiteral("noService")), S::noService);
    EXPECT_EQ(osNotificationStatusFromText(QStringLiteral("Enabled")), S::unknown);
}

} // namespace
