#pragma once

// What the shell's tests start from: the application over the shared fake engine and passwords
// kept in memory, posting its notifications through the host's notifications plug-in to a
// notification server on the test's private session bus; and a watch on the QML warnings.
#include "accounts_test_support.h"
#include "app/app.h"
#include "fake_notification_server.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "memory_vault.h"
#include "notifications/morvane_system_notifications.h"

#include <vengine/messenger.h>
#include <vengine/plugin_registry.h>
#include <vplugins/notifications_plugin.h>

#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>

namespace vintor::shell_tests {

inline MorvaneNotificationChannel channel(const char *id)
{
    MorvaneNotificationChannel c;
    c.id = QString::fromLatin1(id);
    c.title = c.id;
    return c;
}

/// The application, not started yet, with the fake engine in place of liblinphone and an
/// account repository whose passwords stay in memory.
class ShellTestApp : public accounts_test::ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        ASSERT_TRUE(server.start()) << "the test's notification server could not take its name";
        vplugins::registerNotificationsPlugin(
            registry.registrarForPlugin(QStringLiteral("NotificationsPlugin")));
        MorvaneSystemNotifications::resetForTesting(
            std::make_shared<MorvaneNativeNotificationDriver>(
                std::nullopt, std::nullopt, std::nullopt, MorvaneNotificationsClient(&messenger)));
        accounts_test::await(MorvaneSystemNotifications::initialize(
            {}, {channel("incoming_call"), channel("registration")}));

        auto fake = std::make_unique<FakeSipEngine>();
        engine = fake.get();
        sipEngineProvider.overrideWith(app.scope(), std::move(fake));
        auto vault = accounts_test::memoryVault();
        repository = new AccountRepository(vault);
        accountRepositoryProvider.overrideWith(app.scope(),
                                               std::unique_ptr<AccountRepository>(repository));
    }
    void TearDown() override
    {
        accounts_test::await(app.exit());
        MorvaneSystemNotifications::resetForTesting();
        ShippedConfigTest::TearDown();
    }

    FakeNotificationServer server;
    vengine::BinaryMessenger messenger;
    vengine::PluginRegistry registry{&messenger};
    App app;
    FakeSipEngine *engine = nullptr;
    AccountRepository *repository = nullptr;
};

/// The QML warnings and errors printed while it lives (still passed on to the previous
/// handler, so that a failing run shows them in place).
class QmlWarnings
{
public:
    QmlWarnings()
    {
        lines().clear();
        previous() = qInstallMessageHandler(&keep);
    }
    ~QmlWarnings() { qInstallMessageHandler(previous()); }
    QmlWarnings(const QmlWarnings &) = delete;
    QmlWarnings &operator=(const QmlWarnings &) = delete;

    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg && message.contains(QLatin1String(".qml")))
            lines() << message;
        if (previous())
            previous()(type, context, message);
    }
};

} // namespace vintor::shell_tests
