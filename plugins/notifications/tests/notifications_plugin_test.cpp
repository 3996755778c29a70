// The notifications plug-in posting to a notification server that the test runs on a private
// session bus (with-dbus.sh).
#include "fake_notification_server.h"
#include <vtest/await.h>
#include <vtest/plugin_channel_fixture.h>

#include <vplugins/notifications_plugin.h>

#include <limits>

using vengine::MethodOutcome;
using vplugins::testing::isNullValue;
using Kind = MethodOutcome::Kind;

namespace {

QVariantMap notification(qint64 id, const QString &title, const QString &body,
                         const QVariant &channelId = {})
{
    QVariantMap map{{QStringLiteral("id"), id},
                    {QStringLiteral("title"), title},
                    {QStringLiteral("body"), body}};
    if (channelId.isValid())
        map.insert(QStringLiteral("channelId"), channelId);
    return map;
}

QVariantMap withId(qint64 id)
{
    return {{QStringLiteral("id"), id}};
}

class NotificationsPluginTest : public vplugins::testing::ChannelFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_server.start()) << "the test's notification server could not take its name";
        setUpPlugin(QStringLiteral("NotificationsPlugin"), &vplugins::registerNotificationsPlugin,
                    QStringLiteral("vintor/notifications"));
    }

    FakeNotificationServer _server;
};

TEST_F(NotificationsPluginTest, Show_IncomingCallAndRegistration_ReachTheServer)
{
    // GIVEN an initialised plug-in
    ASSERT_EQ(call(QStringLiteral("initialize"),
                   QVariantMap{{QStringLiteral("appName"), QStringLiteral("Vintor Doduror")}}),
              MethodOutcome::success(true));

    // WHEN a call notification and a silent registration notification are shown
    QVariantMap silent =
        notification(2, QStringLiteral("Línea 1"), QStringLiteral("Se perdió el registro"),
                     QStringLiteral("registration"));
    silent.insert(QStringLiteral("playSound"), false);
    const auto answers =
        callAll({{QStringLiteral("show"),
                  notification(1, QStringLiteral("Llamada entrante"), QStringLiteral("Ana <1001>"),
                               QStringLiteral("incoming_call"))},
                 {QStringLiteral("show"), silent}});

    // THEN the server got both, under the application's name, with the server's own timeout,
    // and only the silent one asks for no sound
    EXPECT_TRUE(isNullValue(answers[0])) << ::testing::PrintToString(answers[0]);
    EXPECT_TRUE(isNullValue(answers[1])) << ::testing::PrintToString(answers[1]);
    ASSERT_EQ(_server.notified.size(), 2u);
    const auto &ringing = _server.notified[0];
    EXPECT_EQ(ringing.appName, QStringLiteral("Vintor Doduror"));
    EXPECT_EQ(ringing.summary, QStringLiteral("Llamada entrante"));
    EXPECT_EQ(ringing.body, QStringLiteral("Ana <1001>"));
    EXPECT_EQ(ringing.replacesId, 0u);
    EXPECT_EQ(ringing.expireTimeout, -1);
    EXPECT_FALSE(ringing.hints.contains(QStringLiteral("suppress-sound")));
    EXPECT_EQ(_server.notified[1].summary, QStringLiteral("Línea 1"));
    EXPECT_EQ(_server.notified[1].hints.value(QStringLiteral("suppress-sound")), QVariant(true));
}

TEST_F(NotificationsPluginTest, Show_ServerRendersMarkup_GetsTheBodyEscaped)
{
    // GIVEN a server that renders markup in bodies
    _server.capabilities << QStringLiteral("body-markup");

    // WHEN a caller's display name with markup characters is shown
    const MethodOutcome answer = call(
        QStringLiteral("show"), notification(1, QStringLiteral("Llamada entrante"),
                                             QStringLiteral("<a href=\"x\">Ana</a> & <1001>")));

    // THEN the server gets it as text, escaped, and the title untouched
    ASSERT_TRUE(isNullValue(answer)) << ::testing::PrintToString(answer);
    ASSERT_EQ(_server.notified.size(), 1u);
    EXPECT_EQ(_server.notified[0].body,
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;Ana&lt;/a&gt; &amp; &lt;1001&gt;"));
    EXPECT_EQ(_server.notified[0].summary, QStringLiteral("Llamada entrante"));
}

TEST_F(NotificationsPluginTest, Show_ServerRefuses_AnswersTheServersError)
{
    // GIVEN a server that refuses to show notifications
    _server.failNotifyWith = QStringLiteral("org.freedesktop.DBus.Error.Failed");

    // WHEN a notification is shown
    const MethodOutcome answer =
        call(QStringLiteral("show"), notification(1, QStringLiteral("a"), QStringLiteral("b")));

    // THEN the caller gets the failure, not a success
    EXPECT_EQ(answer.kind, Kind::Error) << ::testing::PrintToString(answer);
    EXPECT_EQ(answer.code, QStringLiteral("notification_error"));
}

TEST_F(NotificationsPluginTest, Show_SameIdAgain_ReplacesTheShownNotification)
{
    // GIVEN a notification shown under id 5
    ASSERT_TRUE(isNullValue(
        call(QStringLiteral("show"), notification(5, QStringLiteral("a"), QStringLiteral("1")))));

    // WHEN id 5 is shown again and then another id
    const auto answers = callAll(
        {{QStringLiteral("show"), notification(5, QStringLiteral("b"), QStringLiteral("2"))},
         {QStringLiteral("show"), notification(6, QStringLiteral("c"), QStringLiteral("3"))}});

    // THEN the second post replaces the first one at the server; the other id is new
    ASSERT_TRUE(isNullValue(answers[0]) && isNullValue(answers[1]));
    ASSERT_EQ(_server.notified.size(), 3u);
    EXPECT_EQ(_server.notified[1].replacesId, _server.notified[0].id);
    EXPECT_EQ(_server.notified[2].replacesId, 0u);
}

TEST_F(NotificationsPluginTest, Cancel_ShownUnknownAndAll_ClosesOnlyWhatIsShown)
{
    // GIVEN two shown notifications
    const auto shown = callAll(
        {{QStringLiteral("show"), notification(1, QStringLiteral("a"), QStringLiteral("1"))},
         {QStringLiteral("show"), notification(2, QStringLiteral("b"), QStringLiteral("2"))}});
    ASSERT_TRUE(isNullValue(shown[0]) && isNullValue(shown[1]));
    const uint first = _server.notified[0].id;
    const uint second = _server.notified[1].id;

    // WHEN the first is cancelled, then an id never shown, then all, then the first again
    const auto answers = callAll({{QStringLiteral("cancel"), withId(1)},
                                  {QStringLiteral("cancel"), withId(99)},
                                  {QStringLiteral("cancelAll"), {}},
                                  {QStringLiteral("cancel"), withId(1)}});

    // THEN every call succeeds and each notification was closed exactly once
    for (const auto &answer : answers)
        EXPECT_TRUE(isNullValue(answer)) << ::testing::PrintToString(answer);
    EXPECT_EQ(_server.closed, (std::vector<uint>{first, second}));
}

TEST_F(NotificationsPluginTest, Show_AfterServerClosedIt_PostsANewNotification)
{
    // GIVEN a notification that the server then closes itself (the user dismissed it)
    ASSERT_TRUE(isNullValue(
        call(QStringLiteral("show"), notification(3, QStringLiteral("a"), QStringLiteral("1")))));
    _server.dismiss(_server.notified[0].id);
    // A round trip to the server: its signal travels before its later answers.
    ASSERT_TRUE(isNullValue(
        call(QStringLiteral("show"), notification(4, QStringLiteral("x"), QStringLiteral("x")))));

    // WHEN the id is shown again and cancelled
    const auto answers = callAll(
        {{QStringLiteral("show"), notification(3, QStringLiteral("b"), QStringLiteral("2"))}});

    // THEN it is a new notification, not a replacement of the closed one
    ASSERT_TRUE(isNullValue(answers[0])) << ::testing::PrintToString(answers[0]);
    ASSERT_EQ(_server.notified.size(), 3u);
    EXPECT_EQ(_server.notified[2].replacesId, 0u);
}

TEST_F(NotificationsPluginTest, PermissionAndSettings_WithAndWithoutServer_AnswerReachability)
{
    // GIVEN a running notification server
    // WHEN the permission, status and settings are asked
    const auto withServer = callAll({{QStringLiteral("initialize"), {}},
                                     {QStringLiteral("requestPermission"), {}},
                                     {QStringLiteral("checkPermission"), {}},
                                     {QStringLiteral("openSettings"), {}}});

    // THEN there is nothing to grant: allowed and enabled; no settings link exists
    EXPECT_EQ(withServer[0], MethodOutcome::success(true));
    EXPECT_EQ(withServer[1], MethodOutcome::success(true));
    EXPECT_EQ(withServer[2], MethodOutcome::success(QStringLiteral("enabled")));
    EXPECT_EQ(withServer[3], MethodOutcome::success(false));

    // GIVEN the server gone from the bus (and nothing activatable)
    _server.stop();

    // WHEN the same is asked and a notification is shown
    const auto without = callAll(
        {{QStringLiteral("initialize"), {}},
         {QStringLiteral("requestPermission"), {}},
         {QStringLiteral("checkPermission"), {}},
         {QStringLiteral("openSettings"), {}},
         {QStringLiteral("show"), notification(1, QStringLiteral("a"), QStringLiteral("b"))}});

    // THEN the answers say there is no service and the post fails as such
    EXPECT_EQ(without[0], MethodOutcome::success(false));
    EXPECT_EQ(without[1], MethodOutcome::success(false));
    EXPECT_EQ(without[2], MethodOutcome::success(QStringLiteral("noService")));
    EXPECT_EQ(without[3], MethodOutcome::success(false));
    EXPECT_EQ(without[4].kind, Kind::Error) << ::testing::PrintToString(without[4]);
    EXPECT_EQ(without[4].code, QStringLiteral("no_service"));
    EXPECT_TRUE(_server.notified.empty());
}

TEST_F(NotificationsPluginTest, Arguments_MissingOrMistyped_AnswerBadArgsAndPostNothing)
{
    struct Case
    {
        const char *method;
        QVariant arguments;
    };
    QVariantMap noTitle = notification(1, QStringLiteral("t"), QStringLiteral("b"));
    noTitle.remove(QStringLiteral("title"));
    QVariantMap textId = notification(1, QStringLiteral("t"), QStringLiteral("b"));
    textId.insert(QStringLiteral("id"), QStringLiteral("1"));
    QVariantMap bytesBody = notification(1, QStringLiteral("t"), QStringLiteral("b"));
    bytesBody.insert(QStringLiteral("body"), QByteArray("b"));
    QVariantMap soundText = notification(1, QStringLiteral("t"), QStringLiteral("b"));
    soundText.insert(QStringLiteral("playSound"), QStringLiteral("true"));
    const qint64 int32Max = std::numeric_limits<qint32>::max();
    const qint64 int32Min = std::numeric_limits<qint32>::min();
    const std::vector<Case> cases{
        {"show", {}},
        {"show", QVariantList{1, QStringLiteral("t"), QStringLiteral("b")}},
        {"show", noTitle},
        {"show", textId},
        {"show", notification(int32Max + 1, QStringLiteral("t"), QStringLiteral("b"))},
        {"show", notification(int32Min - 1, QStringLiteral("t"), QStringLiteral("b"))},
        {"show", bytesBody},
        {"show", notification(1, QStringLiteral("t"), QStringLiteral("b"), 3)},
        {"show", soundText},
        {"cancel", {}},
        {"cancel", withId(int32Max + 1)},
        {"cancel", QVariantMap{{QStringLiteral("id"), 1.5}}},
        {"initialize", QVariantList{}},
        {"initialize", QVariantMap{{QStringLiteral("appName"), 5}}},
    };
    for (const Case &c : cases) {
        // GIVEN a call whose arguments break the protocol
        // WHEN it is sent
        const MethodOutcome answer = call(QString::fromLatin1(c.method), c.arguments);

        // THEN it is refused as bad arguments
        EXPECT_EQ(answer.kind, Kind::Error) << c.method << ::testing::PrintToString(answer);
        EXPECT_EQ(answer.code, QStringLiteral("bad_args")) << c.method;
    }
    // AND nothing reached the server, while the extreme ids that fit are accepted
    EXPECT_TRUE(_server.notified.empty());
    EXPECT_TRUE(isNullValue(call(QStringLiteral("show"),
                                 notification(int32Min, QStringLiteral("t"), QStringLiteral("b"),
                                              QVariant::fromValue(nullptr)))));
    EXPECT_TRUE(isNullValue(call(
        QStringLiteral("show"), notification(int32Max, QStringLiteral("t"), QStringLiteral("b")))));
    EXPECT_EQ(_server.notified.size(), 2u);
}

TEST_F(NotificationsPluginTest, UnknownMethod_AnswersNotImplemented)
{
    // GIVEN the channel
    // WHEN a method outside the protocol is called
    // THEN the caller sees the missing-handler answer
    EXPECT_EQ(call(QStringLiteral("getActiveNotifications")).kind, Kind::NotImplemented);
    EXPECT_EQ(
        call(QStringLiteral("Show"), notification(1, QStringLiteral("t"), QStringLiteral("b")))
            .kind,
        Kind::NotImplemented);
}

} // namespace

TEST_F(NotificationsPluginTest, ServerAppearingAndLeaving_AnnouncesTheNewStatus)
{
    QStringList announced;
    const vengine::MethodChannel events(QStringLiteral("vintor/notifications/events"),
                                        _messenger.get());
    events.setMethodCallHandler([&](const vengine::MethodCall &call, vengine::MethodResult result) {
        if (call.method == QLatin1String("statusChanged"))
            announced << call.arguments.toString();
        result.success();
    });
    // GIVEN the plug-in running once the notification server has left the bus (the bus tells
    // of it a moment later: its own "noService" is waited for, so it is not taken for a later
    // one)
    _server.stop();
    ASSERT_TRUE(vtest::waitUntil([&] { return !announced.isEmpty(); }, 5000));
    EXPECT_EQ(announced, QStringList{QStringLiteral("noService")});
    EXPECT_EQ(callAll({{QStringLiteral("checkPermission"), {}}})[0],
              MethodOutcome::success(QStringLiteral("noService")));
    announced.clear();

    // WHEN a server takes the name THEN "enabled" is announced, unasked
    FakeNotificationServer later;
    ASSERT_TRUE(later.start());
    ASSERT_TRUE(vtest::waitUntil([&] { return !announced.isEmpty(); }, 5000));
    EXPECT_EQ(announced, QStringList{QStringLiteral("enabled")});

    // WHEN it leaves the bus THEN "noService"
    later.stop();
    ASSERT_TRUE(vtest::waitUntil([&] { return announced.size() == 2; }, 5000));
    EXPECT_EQ(announced.last(), QStringLiteral("noService"));
    events.setMethodCallHandler({});
}
