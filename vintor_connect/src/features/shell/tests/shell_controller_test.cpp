// The shell's behaviour over the application's real holders, with the shared fake engine in
// place of liblinphone and the real notifications service posting, through the host's
// notifications plug-in, to a notification server on a private session bus.
#include "accounts_test_support.h"
#include "app/app.h"
#include "app/composition.h"
#include "fake_notification_server.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/history/history.h"
#include "features/lines/lines.h"
#include "features/shell/shell_controller.h"
#include "notifications/morvane_system_notifications.h"
#include "stack/morvane_stack_controller.h"

#include <vengine/engine.h>
#include <vengine/messenger.h>
#include <vengine/plugin_registry.h>
#include <vplugins/notifications_plugin.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <vtest/await.h>

using namespace vintor;
using namespace accounts_test;
using vtest::waitUntil;

namespace {

SipAccount line(const QString &id, const QString &label)
{
    SipAccount::Fields f;
    f.id = id;
    f.label = label;
    f.domain = QStringLiteral("pbx.test");
    f.username = id;
    return SipAccount(std::move(f));
}

MorvaneNotificationChannel channel(const char *id)
{
    MorvaneNotificationChannel c;
    c.id = QString::fromLatin1(id);
    c.title = c.id;
    return c;
}

class ShellTest : public ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        ASSERT_TRUE(server.start()) << "the test's notification server could not take its name";
        vplugins::registerNotificationsPlugin(
            registry.registrarForPlugin(QStringLiteral("NotificationsPlugin")));
        MorvaneSystemNotifications::resetForTesting(std::make_shared<MorvaneNativeNotificationDriver>(
            std::nullopt, std::nullopt, std::nullopt, MorvaneNotificationsClient(&messenger)));
        await(MorvaneSystemNotifications::initialize(
            {}, {channel("incoming_call"), channel("registration")}));

        auto fake = std::make_unique<FakeSipEngine>();
        engine = fake.get();
        sipEngineProvider.overrideWith(app.scope(), std::move(fake));
        auto vault = std::make_shared<PasswordVault>(
            std::make_shared<MemorySecretStore>(), std::make_shared<MemorySecretStore>(),
            []() -> QCoro::Task<bool> { co_return false; },
            [](bool) -> QCoro::Task<void> { co_return; });
        repository = new AccountRepository(vault);
        accountRepositoryProvider.overrideWith(app.scope(),
                                               std::unique_ptr<AccountRepository>(repository));
    }
    void TearDown() override
    {
        await(app.exit());
        MorvaneSystemNotifications::resetForTesting();
        ShippedConfigTest::TearDown();
    }

    /// Stores the lines (with passwords) and starts the app and its shell.
    ShellController *startWith(const QList<SipAccount> &lines, QQuickWindow *window = nullptr)
    {
        for (const SipAccount &account : lines) {
            EXPECT_TRUE(await(repository->save(SipAccountModel(account),
                                               QStringLiteral("pw-") + account.id()))
                            .isSuccess());
        }
        app.start();
        ShellController *shell = shellControllerProvider.read(app.scope());
        shell->start(window);
        EXPECT_TRUE(waitUntil([&] { return engine->operationsNamed("register").size()
                                           == lines.size(); }, 5000));
        return shell;
    }

    QStringList summaries() const
    {
        QStringList texts;
        for (const auto &n : server.notified)
            texts << n.summary + QStringLiteral(" | ") + n.body;
        return texts;
    }

    QVariantMap headerItem(ShellController *shell, const QString &id) const
    {
        for (const QVariant &item : shell->headerItems()) {
            if (item.toMap().value(QStringLiteral("id")) == id)
                return item.toMap();
        }
        return {};
    }

    FakeNotificationServer server;
    vengine::BinaryMessenger messenger;
    vengine::PluginRegistry registry{&messenger};
    App app;
    FakeSipEngine *engine = nullptr;
    AccountRepository *repository = nullptr;
};

} // namespace

TEST_F(ShellTest, Start_ServicesInOrder_BootstrapAfterTheFirstFrame)
{
    // The fixed order of the background services.
    QStringList names;
    for (const ShellService &service : shellServices())
        names << service.name;
    EXPECT_EQ(names, (QStringList{"historial", "contestador", "modos de línea"}));

    // GIVEN a window that draws, and three stored lines
    QQuickWindow window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    qsizetype registersAtFirstFrame = -1;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            if (registersAtFirstFrame < 0)
                registersAtFirstFrame = engine->operationsNamed("register").size();
        },
        Qt::DirectConnection);
    // WHEN the shell starts
    ShellController *shell = startWith(
        {line("a", "Alfa"), line("b", "Bravo"), line("c", "Charlie")}, &window);
    // THEN the dialer is shown, no line registered before the frame, and all three after it
    EXPECT_EQ(shell->currentSection(), AppSection::dialer);
    EXPECT_EQ(registersAtFirstFrame, 0);
    ASSERT_TRUE(waitUntil([&] {
        return sipControllerProvider.read(app.scope())->state().registeredIds().size() == 3;
    }));
    EXPECT_EQ(headerItem(shell, "lines").value("tooltip").toString(),
              "3 de 3 líneas registradas (todas registradas)");
}

TEST_F(ShellTest, Sections_StartOnTheDialer_ReselectPopsToRootUnlessPinned)
{
    ShellController *shell = startWith({});
    // GIVEN five section views made by QML components; the stack sections carry a stack
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent components(&qml);
    components.setData(R"(
        import QtQuick
        import Morvane.Ui
        QtObject {
            property list<Component> sections: [
                Component { Item { property string name: "lines"; readonly property bool stackView: true
                                   property MorvaneStackController stack: MorvaneStackController {} } },
                Component { Item { property string name: "dialer" } },
                Component { Item { property string name: "contacts"; readonly property bool stackView: true
                                   property MorvaneStackController stack: MorvaneStackController {} } },
                Component { Item { property string name: "history"; readonly property bool stackView: true
                                   property MorvaneStackController stack: MorvaneStackController {} } },
                Component { Item { property string name: "settings"; readonly property bool stackView: true
                                   property MorvaneStackController stack: MorvaneStackController {} } }
            ]
        })", QUrl(QStringLiteral("qrc:/shell_test/Sections.qml")));
    std::unique_ptr<QObject> holder(components.create());
    ASSERT_TRUE(holder) << components.errorString().toStdString();
    QVariantList list;
    QQmlListReference sections(holder.get(), "sections");
    for (qsizetype i = 0; i < sections.count(); ++i)
        list << QVariant::fromValue(qobject_cast<QQmlComponent *>(sections.at(i)));
    shell->setSectionComponents(list);

    // THEN the five sections in order, starting on the dialer, whose view is the dynamic pane
    QStringList labels;
    for (const QVariant &item : shell->sectionItems())
        labels << item.toMap().value("label").toString();
    EXPECT_EQ(labels, (QStringList{"Líneas", "Teclado", "Agenda", "Llamadas", "Ajustes"}));
    EXPECT_EQ(shell->currentIndex(), 1);
    ASSERT_TRUE(shell->currentView());
    EXPECT_EQ(shell->currentView()->property("name").toString(), "dialer");
    EXPECT_EQ(shell->workspace()->dynamicScreen(), shell->currentView());

    // WHEN the lines get a sub-screen and the user leaves and selects them again
    shell->selectSection(0);
    QObject *lines = shell->currentView();
    auto *stack = lines->property("stack").value<morvane::MorvaneStackController *>();
    QObject root, sub;
    stack->pushScreen(&root, {{"title", "Líneas"}});
    stack->pushScreen(&sub, {{"title", "Editar"}});
    ASSERT_EQ(stack->depth(), 2);
    shell->selectSection(2);
    EXPECT_EQ(shell->workspace()->dynamicScreen()->property("name").toString(), "contacts");
    shell->selectSection(0);
    // THEN the same view is back, at its root
    EXPECT_EQ(shell->currentView(), lines);
    EXPECT_EQ(stack->depth(), 1);

    // WHEN the lines are pinned beside the history and get a sub-screen again
    shell->workspace()->togglePin(lines);
    shell->selectSection(3);
    ASSERT_TRUE(shell->workspace()->isSplit());
    stack->pushScreen(&sub, {{"title", "Editar"}});
    shell->selectSection(0);
    // THEN selecting them activates the pinned pane and keeps the sub-screen
    EXPECT_EQ(shell->workspace()->activePane(), morvane::MorvaneWorkspace::fixedPane);
    EXPECT_EQ(stack->depth(), 2);
    EXPECT_EQ(shell->workspace()->dynamicScreen()->property("name").toString(), "history");

    // WHEN a feature asks for the dialer THEN it is shown and the request goes back to none
    sectionRequestProvider.read(app.scope())->set(AppSection::dialer);
    EXPECT_EQ(shell->currentSection(), AppSection::dialer);
    EXPECT_EQ(sectionRequestProvider.read(app.scope())->state(), std::nullopt);
}

TEST_F(ShellTest, HeaderLines_NoLineConfigured)
{
    app.start();
    ShellController *shell = shellControllerProvider.read(app.scope());
    EXPECT_EQ(headerItem(shell, "lines").value("tooltip").toString(), "Sin líneas");
    EXPECT_TRUE(headerItem(shell, "lines").value("shown").toBool());
    EXPECT_FALSE(headerItem(shell, "ringing").value("shown").toBool());
}

TEST_F(ShellTest, HeaderTooltips_CountsOfCallsLinesAndUnseenHistory)
{
    // GIVEN three lines: one will register, one fail, one stays unregistered (no password)
    EXPECT_TRUE(await(repository->save(SipAccountModel(line("c", "Charlie")), std::nullopt))
                    .isSuccess());
    engine->failRegistrationOf(QStringLiteral("b"), SipException(QStringLiteral("Prohibido"), 403));
    ShellController *shell = startWith({line("a", "Alfa"), line("b", "Bravo")});
    SipController *controller = sipControllerProvider.read(app.scope());
    ASSERT_TRUE(waitUntil([&] {
        return controller->state().registrationOf("b").status() == RegistrationStatus::failed
               && controller->state().isRegistered("a");
    }));
    EXPECT_EQ(headerItem(shell, "lines").value("tooltip").toString(),
              "1 de 3 líneas registradas (algunas con error)");
    EXPECT_EQ(headerItem(shell, "history").value("tooltip").toString(), "Historial de llamadas");

    // WHEN two calls ring and one is placed
    engine->ringIncoming("a", "sip:301@pbx.test");
    engine->ringIncoming("a", "sip:302@pbx.test");
    ASSERT_TRUE(await(controller->call(QStringLiteral("400"), QStringLiteral("a"))).isSuccess());
    ASSERT_TRUE(waitUntil([&] { return controller->state().calls().size() == 3; }));
    // THEN the header counts them, and the lines' section badge shows the ringing ones
    const QVariantMap ringing = headerItem(shell, "ringing");
    EXPECT_TRUE(ringing.value("shown").toBool());
    EXPECT_EQ(ringing.value("tooltip").toString(), "2 sonando");
    EXPECT_EQ(headerItem(shell, "outgoing").value("tooltip").toString(), "1 saliente");
    EXPECT_FALSE(headerItem(shell, "inCall").value("shown").toBool());
    EXPECT_EQ(shell->sectionItems().front().toMap().value("badgeCount").toInt(), 2);

    // WHEN four calls were missed
    for (const SipCall &call : engine->activeCalls())
        engine->setCallState(call.id(), CallState::ended, QStringLiteral("Colgada"));
    for (int i = 0; i < 2; ++i) {
        const SipCall missed = engine->ringIncoming("a", QStringLiteral("sip:50%1@pbx.test").arg(i));
        engine->setCallState(missed.id(), CallState::ended, QStringLiteral("Colgada"));
    }
    // THEN the history item says how many are unseen
    ASSERT_TRUE(waitUntil([&] { return callsIndicatorProvider.read(app.scope())->count() == 4; }))
        << callsIndicatorProvider.read(app.scope())->count();
    EXPECT_EQ(headerItem(shell, "history").value("tooltip").toString(),
              "Historial de llamadas: 4 sin ver");
    EXPECT_EQ(headerItem(shell, "history").value("count").toInt(), 4);
}

TEST_F(ShellTest, Notifications_IncomingOncePerAudibleCall_RegistrationOnlyWhenLost)
{
    // GIVEN four lines, three of them in modes that keep their calls silent
    ShellController *shell = startWith(
        {line("n", "Normal"), line("d", "Ocupado"), line("h", "Cortar"), line("s", "Mudo")});
    Q_UNUSED(shell);
    SipController *controller = sipControllerProvider.read(app.scope());
    ASSERT_TRUE(waitUntil([&] { return controller->state().registeredIds().size() == 4; }));
    LineModesNotifier *modes = lineModesProvider.read(app.scope());
    await(modes->set("d", LineMode::doNotDisturb));
    await(modes->set("h", LineMode::autoHangup));
    await(modes->set("s", LineMode::silentAnswer));

    // WHEN calls ring on every line, and the audible one is reported again
    const SipCall first = engine->ringIncoming("n", "sip:301@pbx.test", QStringLiteral("Ana"));
    engine->ringIncoming("d", "sip:302@pbx.test");
    engine->ringIncoming("h", "sip:303@pbx.test");
    engine->ringIncoming("s", "sip:304@pbx.test");
    ASSERT_TRUE(waitUntil([&] { return !controller->state().calls().isEmpty(); }));
    SipCall again = *engine->callById(first.id());
    engine->emitCall(again);
    // THEN one notification for the audible call, titled with its line; the overlay opened
    ASSERT_TRUE(waitUntil([&] { return !server.notified.empty(); }));
    QTest::qWait(300);
    EXPECT_EQ(summaries(), (QStringList{"Llamada entrante · Normal | 301 · Ana"}));
    EXPECT_TRUE(callsPanelOpenProvider.read(app.scope())->value());

    // WHEN a new call rings on the same line
    engine->ringIncoming("n", "sip:305@pbx.test");
    // THEN it raises another
    ASSERT_TRUE(waitUntil([&] { return server.notified.size() == 2; }));
    EXPECT_EQ(server.notified.back().body, "305");

    // WHEN a registered line fails, a failed line fails again, and a registering one fails
    server.notified.clear();
    engine->emitRegistration("n", RegistrationState(RegistrationStatus::failed));
    ASSERT_TRUE(waitUntil([&] { return !server.notified.empty(); }));
    engine->emitRegistration("n", RegistrationState(RegistrationStatus::failed, QStringLiteral("x")));
    engine->emitRegistration("d", RegistrationState(RegistrationStatus::registering));
    engine->emitRegistration("d", RegistrationState(RegistrationStatus::failed, QStringLiteral("408")));
    engine->emitRegistration("h", RegistrationState(RegistrationStatus::failed, QStringLiteral("Sin respuesta")));
    QTest::qWait(300);
    // THEN only the two that were registered raise one each
    EXPECT_EQ(summaries(), (QStringList{"Cuenta sin registro: Normal | Se perdió el registro con la central",
                                        "Cuenta sin registro: Cortar | Sin respuesta"}));
    EXPECT_EQ(qint32(server.notified.size()), 2);
}

TEST_F(ShellTest, FailedCall_OneErrorToast_OverlayClosesWithTheLastCall)
{
    ShellController *shell = startWith({line("a", "Alfa")});
    SipController *controller = sipControllerProvider.read(app.scope());
    ASSERT_TRUE(waitUntil([&] { return controller->state().isRegistered("a"); }));
    QSignalSpy toasts(shell, &ShellController::toastRequested);
    const auto placed = await(controller->call(QStringLiteral("sip:600@pbx.test"), QStringLiteral("a")));
    ASSERT_TRUE(placed.isSuccess());
    ASSERT_TRUE(waitUntil([&] { return callsPanelOpenProvider.read(app.scope())->value(); }));
    engine->setCallState(placed.value().id(), CallState::failed, QStringLiteral("486 Busy Here"));
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 1; }));
    EXPECT_EQ(toasts.front().at(0).toString(), "600: 486 Busy Here");
    EXPECT_EQ(toasts.front().at(1).toInt(), 3);
    EXPECT_FALSE(callsPanelOpenProvider.read(app.scope())->value());
    // Other changes do not repeat it.
    engine->emitRegistration("a", RegistrationState(RegistrationStatus::registering));
    QTest::qWait(200);
    EXPECT_EQ(toasts.size(), 1);
}

TEST(NotificationId, StableAndWithinSignedThirtyTwoBits)
{
    for (const QString &id : {QString(), QStringLiteral("c1"), QStringLiteral("línea-ñandú"),
                              QString(2000, QLatin1Char('x'))}) {
        const qint32 value = notificationIdFor(id);
        EXPECT_GE(value, 0);
        EXPECT_EQ(value, notificationIdFor(id));
    }
    EXPECT_NE(notificationIdFor("c1"), notificationIdFor("c2"));
}

namespace {

/// An engine whose shutdown never ends.
class HangingEngine : public FakeSipEngine
{
public:
    QCoro::Task<> dispose() override
    {
        ++disposeCalls;
        auto never = QCoro::sleepFor(std::chrono::hours(1));
        co_await never;
    }
    int disposeCalls = 0;
};

} // namespace

TEST(ExitHandler, EngineThatHangs_QuitsAfterFourSeconds)
{
    // GIVEN the application over an engine whose shutdown hangs
    App app;
    auto hanging = std::make_unique<HangingEngine>();
    HangingEngine *engine = hanging.get();
    sipEngineProvider.overrideWith(app.scope(), std::move(hanging));
    app.start();
    // WHEN the application is asked to exit
    QElapsedTimer clock;
    clock.start();
    const vengine::ExitResponse answer = vtest::await(app.answerExitRequest(), 10000);
    // THEN it answers that it may exit once the 4 s bound has passed, not before
    EXPECT_EQ(answer, vengine::ExitResponse::exit);
    EXPECT_GE(clock.elapsed(), 4000);
    EXPECT_LT(clock.elapsed(), 4800);
    EXPECT_EQ(engine->disposeCalls, 1);
    EXPECT_TRUE(app.isExiting());
}
