// The notification settings screen's test button as a person uses it, through the host's
// notifications plug-in to a notification server on a private session bus (with-dbus.sh):
// each toast says what became of the test notification.
#include "view_test_support.h"

#include "core/morvane.h"
#include "fake_notification_server.h"
#include "notifications/morvane_system_notifications.h"
#include "storage/morvane_storage.h"
#include "toast/morvane_toast.h"

#include <vengine/messenger.h>
#include <vengine/plugin_registry.h>
#include <vplugins/notifications_plugin.h>

using namespace morvane;

namespace {

class NotificationSettingsView : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        ASSERT_TRUE(server.start()) << "the test's notification server could not take its name";
        vplugins::registerNotificationsPlugin(
            registry.registrarForPlugin(QStringLiteral("NotificationsPlugin")));
        Morvane::resetForTesting();
        MorvaneStorage::resetForTesting();
        useMessenger(&messenger);
        ASSERT_TRUE(load(R"(
import QtQuick
import Morvane.Ui
Rectangle {
    color: Theme.pageBackground
    MorvaneNotificationSettingsScreen { anchors.fill: parent }
    MorvaneToastHost { }
}
)",
                         {}, QSize(900, 640)));
    }
    void TearDown() override
    {
        ViewFixture::TearDown();
        MorvaneSystemNotifications::resetForTesting();
        MorvaneStorage::resetForTesting();
    }
    static void useMessenger(vengine::BinaryMessenger *through)
    {
        MorvaneSystemNotifications::resetForTesting(
            std::make_shared<MorvaneNativeNotificationDriver>(
                std::nullopt, std::nullopt, std::nullopt, MorvaneNotificationsClient(through)));
    }
    void click(const char *name)
    {
        QQuickItem *item = find(name);
        ASSERT_TRUE(item) << name;
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(item).center().toPoint());
        vtest::settle(*window);
    }
    [[nodiscard]] QString toast() const
    {
        MorvaneToastQueue *queue = MorvaneToast::queueOf(window.get());
        return queue ? queue->message() : QString();
    }
    [[nodiscard]] int toastType() const
    {
        MorvaneToastQueue *queue = MorvaneToast::queueOf(window.get());
        return queue ? queue->type() : -1;
    }
    /// Presses the test button and waits for the toast that answers it.
    void pressTest(const QString &expected, int type)
    {
        const QString before = toast();
        click("testNotification");
        ASSERT_TRUE(
            vtest::waitUntil([&] { return toast() != before && !toast().isEmpty(); }, 10000))
            << "no toast after " << before.toStdString();
        EXPECT_EQ(toast(), expected);
        EXPECT_EQ(toastType(), type) << expected.toStdString();
    }

    FakeNotificationServer server;
    vengine::BinaryMessenger messenger;
    vengine::PluginRegistry registry{&messenger};
};

TEST_F(NotificationSettingsView, TestButton_EachToastSaysWhatBecameOfTheNotification)
{
    // WHEN the server takes it THEN it was sent and says so
    pressTest(QStringLiteral("Notificación de prueba enviada."), ToastType::success);
    ASSERT_EQ(server.notified.size(), 1u);
    EXPECT_EQ(server.notified[0].summary, QStringLiteral("Notificación de Prueba"));

    // WHEN the global switch is off THEN it is the user's preference that kept it back
    click("masterSwitch");
    ASSERT_TRUE(vtest::waitUntil([] { return !MorvaneSystemNotifications::globalEnabled(); }));
    pressTest(QStringLiteral("La notificación fue silenciada por tus preferencias actuales."),
              ToastType::info);
    click("masterSwitch");
    ASSERT_TRUE(vtest::waitUntil([] { return MorvaneSystemNotifications::globalEnabled(); }));

    // WHEN the server refuses it THEN the toast is an error with the server's own words
    server.failNotifyWith = QStringLiteral("org.freedesktop.DBus.Error.Failed");
    click("testNotification");
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            return toast().startsWith(
                QStringLiteral("No se pudo mostrar la notificación de prueba: "));
        },
        10000))
        << toast().toStdString();
    EXPECT_GT(toast().size(),
              QStringLiteral("No se pudo mostrar la notificación de prueba: ").size());
    EXPECT_EQ(toastType(), ToastType::error);
    screenshot(QStringLiteral("notification-test-refused"));
    server.failNotifyWith.clear();

    // WHEN no notification server runs THEN nothing was refused: there is no service to show it
    server.stop();
    pressTest(QStringLiteral("No hay servicio de notificaciones"), ToastType::warning);
    screenshot(QStringLiteral("notification-test-no-service"));
    EXPECT_EQ(server.notified.size(), 1u);
}

// GIVEN a permission check that fails (no plug-in answers) WHEN the test is pressed THEN the
// check counts as granted and the test is sent: its own outcome is what the toast says, not a
// refused permission.
TEST_F(NotificationSettingsView, TestButton_PermissionCheckFails_TheTestIsSentAndItsOutcomeShown)
{
    vengine::BinaryMessenger nobody;
    useMessenger(&nobody);
    pressTest(QStringLiteral("No hay servicio de notificaciones"), ToastType::warning);
    EXPECT_NE(toast(), QStringLiteral("Permiso de notificaciones denegado en el sistema."));
}

} // namespace
