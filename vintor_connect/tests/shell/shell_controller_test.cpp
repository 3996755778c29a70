// The shell's behaviour over the application's real holders, with the shared fake engine in
// place of liblinphone and the real notifications service posting, through the host's
// notifications plug-in, to a notification server on a private session bus.
#include "accounts_test_support.h"
#include "app/app.h"
#include "app/composition.h"
#include "core/device_profiles/morvane_device_profile_manager.h"
#include "core/screen/morvane_screen_metrics.h"
#include "fake_notification_server.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/audio/audio.h"
#include "features/call/call.h"
#include "features/history/history.h"
#include "features/lines/lines.h"
#include "features/shell/presentation/app_frame.h"
#include "features/shell/presentation/shell_controller.h"
#include "features/shell/presentation/shell_notices.h"
#include "fonts/morvane_fonts.h"
#include "i18n/morvane_i18n.h"
#include "notifications/morvane_system_notifications.h"
#include "sheet/morvane_side_sheet.h"
#include "shell_test_app.h"
#include "shell_views.h"
#include "stack/morvane_stack_controller.h"
#include "theme/morvane_theme_manager.h"

#include <vengine/engine.h>
#include <vengine/messenger.h>
#include <vengine/plugin_registry.h>
#include <vplugins/notifications_plugin.h>

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QLocale>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <vtest/await.h>
#include <vtest/quick_view.h>

using namespace vintor;
using namespace accounts_test;
using shell_tests::QmlWarnings;
using vtest::waitUntil;

namespace {

/// The application's root view with the sections' screens and the calls views the program's
/// root view gives it (the lines and the settings left empty).
QByteArray appView()
{
    return QByteArray("import QtQuick\nimport Vintor.Shell\n") + shell_views::imports +
           "VintorConnectApp {" + shell_views::properties + "}";
}

SipAccount line(const QString &id, const QString &label)
{
    SipAccount::Fields f;
    f.id = id;
    f.label = label;
    f.domain = QStringLiteral("pbx.test");
    f.username = id;
    return SipAccount(std::move(f));
}

class ShellTest : public shell_tests::ShellTestApp
{
protected:
    /// Stores the lines (with passwords) and starts the app and its shell.
    ShellController *startWith(const QList<SipAccount> &lines)
    {
        store(lines);
        app.start();
        ShellController *shell = shellControllerProvider.read(app.scope());
        shell->start();
        EXPECT_TRUE(waitUntil(
            [&] {
                return engine->operationsNamed(QStringLiteral("register")).size() == lines.size();
            },
            5000));
        return shell;
    }

    void store(const QList<SipAccount> &lines)
    {
        for (const SipAccount &account : lines) {
            EXPECT_TRUE(await(repository->save(SipAccountModel(account),
                                               QStringLiteral("pw-") + account.id()))
                            .isSuccess());
        }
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
};

} // namespace

TEST_F(ShellTest, Start_ServicesInOrder_LinesRegisterBeforeTheShellsFirstFrame)
{
    // The fixed order of the background services.
    QStringList names;
    for (const ShellService &service : shellServices())
        names << service.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("historial"), QStringLiteral("contestador"),
                                  QStringLiteral("ruteo de audio"),
                                  QStringLiteral("modos de línea"), QStringLiteral("bandeja")}));

    // GIVEN three stored lines
    store({line(QStringLiteral("a"), QStringLiteral("Alfa")),
           line(QStringLiteral("b"), QStringLiteral("Bravo")),
           line(QStringLiteral("c"), QStringLiteral("Charlie"))});
    // WHEN the application starts, with no shell on screen yet (the splash is shown meanwhile)
    app.start();
    // THEN the three lines register without waiting for the shell
    ASSERT_TRUE(waitUntil(
        [&] { return engine->operationsNamed(QStringLiteral("register")).size() == 3; }, 5000));
    // AND once the shell starts, on the dialer, its header's first frame already counts them
    QQuickWindow window;
    window.resize(400, 300);
    qsizetype registersAtFirstFrame = -1;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            if (registersAtFirstFrame < 0)
                registersAtFirstFrame = engine->operationsNamed(QStringLiteral("register")).size();
        },
        Qt::DirectConnection);
    ShellController *shell = shellControllerProvider.read(app.scope());
    shell->start();
    window.show();
    ASSERT_TRUE(waitUntil([&] { return registersAtFirstFrame >= 0; }, 5000));
    EXPECT_EQ(shell->currentSection(), AppSection::dialer);
    EXPECT_EQ(registersAtFirstFrame, 3);
    ASSERT_TRUE(waitUntil([&] {
        return sipControllerProvider.read(app.scope())->state().registeredIds().size() == 3;
    }));
    EXPECT_EQ(
        headerItem(shell, QStringLiteral("lines")).value(QStringLiteral("tooltip")).toString(),
        QStringLiteral("3 de 3 líneas registradas (todas registradas)"));
    // AND nothing registers twice
    EXPECT_EQ(engine->operationsNamed(QStringLiteral("register")).size(), 3);
}

TEST_F(ShellTest, Header_ManyRegistrationsInOneTurn_ViewsToldOnce)
{
    // GIVEN three registered lines
    ShellController *shell = startWith({line(QStringLiteral("a"), QStringLiteral("Alfa")),
                                        line(QStringLiteral("b"), QStringLiteral("Bravo")),
                                        line(QStringLiteral("c"), QStringLiteral("Charlie"))});
    ASSERT_TRUE(waitUntil([&] {
        return sipControllerProvider.read(app.scope())->state().registeredIds().size() == 3;
    }));
    QSignalSpy counts(shell, &ShellController::countsChanged);
    QSignalSpy layout(shell, &ShellController::layoutChanged);
    // WHEN the three lose their registration and get it back, all in one turn of the loop
    for (const char *id : {"a", "b", "c"}) {
        engine->emitRegistration(QString::fromLatin1(id), RegistrationState::registering());
        engine->emitRegistration(QString::fromLatin1(id), RegistrationState::registered());
    }
    // THEN the header ends where the lines are, and its views were told once for all six
    ASSERT_TRUE(waitUntil([&] { return counts.count() > 0; }));
    vtest::deliverQueued();
    EXPECT_EQ(
        headerItem(shell, QStringLiteral("lines")).value(QStringLiteral("tooltip")).toString(),
        QStringLiteral("3 de 3 líneas registradas (todas registradas)"));
    EXPECT_EQ(counts.count(), 1);
    EXPECT_EQ(layout.count(), 1);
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
        })",
                       QUrl(QStringLiteral("qrc:/shell_test/Sections.qml")));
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
        labels << item.toMap().value(QStringLiteral("label")).toString();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Líneas"), QStringLiteral("Teclado"),
                                   QStringLiteral("Agenda"), QStringLiteral("Llamadas"),
                                   QStringLiteral("Ajustes")}));
    EXPECT_EQ(shell->currentIndex(), 1);
    ASSERT_TRUE(shell->currentView());
    EXPECT_EQ(shell->currentView()->property("name").toString(), QStringLiteral("dialer"));
    EXPECT_EQ(shell->workspace()->dynamicScreen(), shell->currentView());

    // WHEN the lines get a sub-screen and the user leaves and selects them again
    shell->selectSection(0);
    QObject *lines = shell->currentView();
    auto *stack = lines->property("stack").value<morvane::MorvaneStackController *>();
    QObject root, sub;
    stack->pushScreen(&root, {{QStringLiteral("title"), QStringLiteral("Líneas")}});
    stack->pushScreen(&sub, {{QStringLiteral("title"), QStringLiteral("Editar")}});
    ASSERT_EQ(stack->depth(), 2);
    shell->selectSection(2);
    EXPECT_EQ(shell->workspace()->dynamicScreen()->property("name").toString(),
              QStringLiteral("contacts"));
    shell->selectSection(0);
    // THEN the same view is back, at its root
    EXPECT_EQ(shell->currentView(), lines);
    EXPECT_EQ(stack->depth(), 1);

    // WHEN the lines are pinned beside the history and get a sub-screen again
    shell->workspace()->togglePin(lines);
    shell->selectSection(3);
    ASSERT_TRUE(shell->workspace()->isSplit());
    stack->pushScreen(&sub, {{QStringLiteral("title"), QStringLiteral("Editar")}});
    shell->selectSection(0);
    // THEN selecting them activates the pinned pane and keeps the sub-screen
    EXPECT_EQ(shell->workspace()->activePane(), morvane::MorvaneWorkspace::fixedPane);
    EXPECT_EQ(stack->depth(), 2);
    EXPECT_EQ(shell->workspace()->dynamicScreen()->property("name").toString(),
              QStringLiteral("history"));

    // WHEN a feature asks for the dialer THEN it is shown and the request goes back to none
    sectionRequestProvider.read(app.scope())->set(AppSection::dialer);
    EXPECT_EQ(shell->currentSection(), AppSection::dialer);
    EXPECT_EQ(sectionRequestProvider.read(app.scope())->state(), std::nullopt);
}

TEST_F(ShellTest, HeaderLines_NoLineConfigured)
{
    app.start();
    ShellController *shell = shellControllerProvider.read(app.scope());
    EXPECT_EQ(
        headerItem(shell, QStringLiteral("lines")).value(QStringLiteral("tooltip")).toString(),
        QStringLiteral("Sin líneas"));
    EXPECT_TRUE(headerItem(shell, QStringLiteral("lines")).value(QStringLiteral("shown")).toBool());
    EXPECT_FALSE(
        headerItem(shell, QStringLiteral("ringing")).value(QStringLiteral("shown")).toBool());
}

TEST_F(ShellTest, HeaderTooltips_CountsOfCallsLinesAndUnseenHistory)
{
    // GIVEN three lines: one will register, one fail, one stays unregistered (no password)
    EXPECT_TRUE(await(repository->save(
                          SipAccountModel(line(QStringLiteral("c"), QStringLiteral("Charlie"))),
                          std::nullopt))
                    .isSuccess());
    engine->failRegistrationOf(QStringLiteral("b"), SipException(QStringLiteral("Prohibido"), 403));
    ShellController *shell = startWith({line(QStringLiteral("a"), QStringLiteral("Alfa")),
                                        line(QStringLiteral("b"), QStringLiteral("Bravo"))});
    SipController *controller = sipControllerProvider.read(app.scope());
    ASSERT_TRUE(waitUntil([&] {
        return controller->state().registrationOf(QStringLiteral("b")).status() ==
                   RegistrationStatus::failed &&
               controller->state().isRegistered(QStringLiteral("a"));
    }));
    EXPECT_EQ(
        headerItem(shell, QStringLiteral("lines")).value(QStringLiteral("tooltip")).toString(),
        QStringLiteral("1 de 3 líneas registradas (algunas con error)"));
    EXPECT_EQ(
        headerItem(shell, QStringLiteral("history")).value(QStringLiteral("tooltip")).toString(),
        QStringLiteral("Historial de llamadas"));

    // WHEN two calls ring and one is placed
    engine->ringIncoming(QStringLiteral("a"), QStringLiteral("sip:301@pbx.test"));
    engine->ringIncoming(QStringLiteral("a"), QStringLiteral("sip:302@pbx.test"));
    ASSERT_TRUE(await(controller->call(QStringLiteral("400"), QStringLiteral("a"))).isSuccess());
    ASSERT_TRUE(waitUntil([&] { return controller->state().calls().size() == 3; }));
    // THEN the header counts them, and the lines' section badge shows the ringing ones
    const QVariantMap ringing = headerItem(shell, QStringLiteral("ringing"));
    EXPECT_TRUE(ringing.value(QStringLiteral("shown")).toBool());
    EXPECT_EQ(ringing.value(QStringLiteral("tooltip")).toString(), QStringLiteral("2 sonando"));
    EXPECT_EQ(
        headerItem(shell, QStringLiteral("outgoing")).value(QStringLiteral("tooltip")).toString(),
        QStringLiteral("1 saliente"));
    EXPECT_FALSE(
        headerItem(shell, QStringLiteral("inCall")).value(QStringLiteral("shown")).toBool());
    EXPECT_EQ(shell->sectionItems().front().toMap().value(QStringLiteral("badgeCount")).toInt(), 2);

    // WHEN four calls were missed
    for (const SipCall &call : engine->activeCalls())
        engine->setCallState(call.id(), CallState::ended, QStringLiteral("Colgada"));
    for (int i = 0; i < 2; ++i) {
        const SipCall missed =
            engine->ringIncoming(QStringLiteral("a"), QStringLiteral("sip:50%1@pbx.test").arg(i));
        engine->setCallState(missed.id(), CallState::ended, QStringLiteral("Colgada"));
    }
    // THEN the history item says how many are unseen
    ASSERT_TRUE(waitUntil([&] { return callsIndicatorProvider.read(app.scope())->count() == 4; }))
        << callsIndicatorProvider.read(app.scope())->count();
    EXPECT_EQ(
        headerItem(shell, QStringLiteral("history")).value(QStringLiteral("tooltip")).toString(),
        QStringLiteral("Historial de llamadas: 4 sin ver"));
    EXPECT_EQ(headerItem(shell, QStringLiteral("history")).value(QStringLiteral("count")).toInt(),
              4);
}

TEST_F(ShellTest, Notifications_IncomingOncePerAudibleCall_RegistrationOnlyWhenLost)
{
    // GIVEN four lines, three of them in modes that keep their calls silent
    ShellController *shell = startWith({line(QStringLiteral("n"), QStringLiteral("Normal")),
                                        line(QStringLiteral("d"), QStringLiteral("Ocupado")),
                                        line(QStringLiteral("h"), QStringLiteral("Cortar")),
                                        line(QStringLiteral("s"), QStringLiteral("Mudo"))});
    Q_UNUSED(shell);
    SipController *controller = sipControllerProvider.read(app.scope());
    ASSERT_TRUE(waitUntil([&] { return controller->state().registeredIds().size() == 4; }));
    LineModesNotifier *modes = lineModesProvider.read(app.scope());
    await(modes->set(QStringLiteral("d"), LineMode::doNotDisturb));
    await(modes->set(QStringLiteral("h"), LineMode::autoHangup));
    await(modes->set(QStringLiteral("s"), LineMode::silentAnswer));

    // WHEN calls ring on every line, and the audible one is reported again
    const SipCall first = engine->ringIncoming(
        QStringLiteral("n"), QStringLiteral("sip:301@pbx.test"), QStringLiteral("Ana"));
    engine->ringIncoming(QStringLiteral("d"), QStringLiteral("sip:302@pbx.test"));
    engine->ringIncoming(QStringLiteral("h"), QStringLiteral("sip:303@pbx.test"));
    engine->ringIncoming(QStringLiteral("s"), QStringLiteral("sip:304@pbx.test"));
    ASSERT_TRUE(waitUntil([&] { return !controller->state().calls().isEmpty(); }));
    SipCall again = *engine->callById(first.id());
    engine->emitCall(again);
    // THEN one notification for the audible call, titled with its line; the overlay opened
    ASSERT_TRUE(waitUntil([&] { return !server.notified.empty(); }));
    vtest::runFor(300); // no second one comes meanwhile
    EXPECT_EQ(summaries(), (QStringList{QStringLiteral("Llamada entrante · Normal | 301 · Ana")}));
    EXPECT_TRUE(callsPanelOpenProvider.read(app.scope())->state());

    // WHEN a new call rings on the same line
    engine->ringIncoming(QStringLiteral("n"), QStringLiteral("sip:305@pbx.test"));
    // THEN it raises another
    ASSERT_TRUE(waitUntil([&] { return server.notified.size() == 2; }));
    EXPECT_EQ(server.notified.back().body, QStringLiteral("305"));

    // WHEN a registered line fails, a failed line fails again, and a registering one fails
    server.notified.clear();
    engine->emitRegistration(QStringLiteral("n"), RegistrationState(RegistrationStatus::failed));
    ASSERT_TRUE(waitUntil([&] { return !server.notified.empty(); }));
    engine->emitRegistration(QStringLiteral("n"),
                             RegistrationState(RegistrationStatus::failed, QStringLiteral("x")));
    engine->emitRegistration(QStringLiteral("d"),
                             RegistrationState(RegistrationStatus::registering));
    engine->emitRegistration(QStringLiteral("d"),
                             RegistrationState(RegistrationStatus::failed, QStringLiteral("408")));
    engine->emitRegistration(
        QStringLiteral("h"),
        RegistrationState(RegistrationStatus::failed, QStringLiteral("Sin respuesta")));
    waitUntil([&] { return server.notified.size() >= 2; });
    vtest::runFor(300); // no third one comes meanwhile
    // THEN only the two that were registered raise one each
    EXPECT_EQ(
        summaries(),
        (QStringList{
            QStringLiteral("Cuenta sin registro: Normal | Se perdió el registro con la central"),
            QStringLiteral("Cuenta sin registro: Cortar | Sin respuesta")}));
    EXPECT_EQ(qint32(server.notified.size()), 2);
}

TEST_F(ShellTest, FailedCall_OneErrorToast_OverlayClosesWithTheLastCall)
{
    ShellController *shell = startWith({line(QStringLiteral("a"), QStringLiteral("Alfa"))});
    SipController *controller = sipControllerProvider.read(app.scope());
    ASSERT_TRUE(waitUntil([&] { return controller->state().isRegistered(QStringLiteral("a")); }));
    QSignalSpy toasts(shell, &ShellController::toastRequested);
    const auto placed =
        await(controller->call(QStringLiteral("sip:600@pbx.test"), QStringLiteral("a")));
    ASSERT_TRUE(placed.isSuccess());
    ASSERT_TRUE(waitUntil([&] { return callsPanelOpenProvider.read(app.scope())->state(); }));
    engine->setCallState(placed.value().id(), CallState::failed, QStringLiteral("486 Busy Here"));
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 1; }));
    // (the status's Spanish meaning with its code, not the server's English words)
    EXPECT_EQ(toasts.front().at(0).toString(), QStringLiteral("600: Ocupado (486)"));
    EXPECT_EQ(toasts.front().at(1).toInt(), 3);
    EXPECT_FALSE(callsPanelOpenProvider.read(app.scope())->state());
    // Other changes do not repeat it.
    engine->emitRegistration(QStringLiteral("a"),
                             RegistrationState(RegistrationStatus::registering));
    vtest::runFor(200); // no toast comes meanwhile
    EXPECT_EQ(toasts.size(), 1);
}

TEST_F(ShellTest, AudioNotice_UnpluggedRinger_OneWarningToastAndTheNoticeCleared)
{
    app.start();
    ShellController *shell = shellControllerProvider.read(app.scope());
    AudioNoticeNotifier *notice = audioNoticeProvider.read(app.scope());
    QSignalSpy toasts(shell, &ShellController::toastRequested);
    // WHEN the audio routing reports the ringer missing, twice with the same text
    const QString text = QStringLiteral("No está el timbre: suena por el parlante");
    notice->publish(text);
    notice->publish(text);
    // THEN each is one warning toast, and the notice goes back to none
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts.at(0).at(0).toString(), text);
    EXPECT_EQ(toasts.at(0).at(1).toInt(), 2);
    EXPECT_FALSE(notice->state().has_value());
}

TEST_F(ShellTest, AudioNoticeToasts_EachNoticeOneWarning_ClearedAsShown)
{
    app.start();
    ShellController *shell = shellControllerProvider.read(app.scope());
    // GIVEN a second source of audio notices beside the program's, handed to the shell
    AudioNoticeNotifier notice;
    toastAudioNotices(notice, *shell);
    QSignalSpy toasts(shell, &ShellController::toastRequested);
    // WHEN two notices come, the second with another text
    notice.publish(QStringLiteral("No está el timbre: suena por el parlante"));
    notice.publish(QStringLiteral("No está el micrófono"));
    // THEN each is one warning toast with its text (none for the clearing that follows it), and
    // the notice is none again
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts.at(0).at(0).toString(),
              QStringLiteral("No está el timbre: suena por el parlante"));
    EXPECT_EQ(toasts.at(1).at(0).toString(), QStringLiteral("No está el micrófono"));
    EXPECT_EQ(toasts.at(1).at(1).toInt(), 2);
    EXPECT_FALSE(notice.state().has_value());
}

TEST_F(ShellTest, DeviceProfileFontScale_ReachesTheTextsOfThePages)
{
    app.start();
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    component.setData("import QtQuick\nimport Morvane.Ui\n"
                      "Text { text: \"Líneas\"; font.pixelSize: Theme.text.bodyMedium.size }",
                      QUrl(QStringLiteral("qrc:/shell_test/Probe.qml")));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(1280, 800);
    std::unique_ptr<QObject> created(component.create());
    auto *probe = qobject_cast<QQuickItem *>(created.get());
    ASSERT_TRUE(probe);
    probe->setParentItem(window.contentItem());
    window.show();
    AppFrame frame(&window);
    const auto pixelSize = [&] { return probe->property("font").value<QFont>().pixelSize(); };
    const double themed = morvane::MorvaneThemeManager::shared()->built().textTheme.bodyMedium.size;
    const auto sizeAt = [&](double scale) { return qRound(themed * scale); };
    // WHEN every profile's font scale becomes 1.5
    auto *profiles = morvane::MorvaneDeviceProfileManager::shared();
    morvane::MorvaneProfileConfigs original;
    morvane::MorvaneProfileConfigs scaled;
    for (const morvane::MorvaneDeviceProfile profile : morvane::allDeviceProfiles) {
        original[profile] = profiles->getConfig(profile);
        scaled[profile] = original[profile];
        scaled[profile].fontScale = 1.5;
    }
    // The window's own profile's scale at first
    const double before =
        morvane::MorvaneScreenQueries::deviceConfig(morvane::metricsOf(&window)).fontScale;
    EXPECT_EQ(morvane::MorvaneThemeManager::shared()->textScale(), before);
    EXPECT_EQ(pixelSize(), sizeAt(before));
    profiles->registerBaseDefaults(scaled);
    // THEN the page's text is drawn 1.5 times as large, without being made again
    EXPECT_EQ(pixelSize(), sizeAt(1.5));
    profiles->registerBaseDefaults(original);
    EXPECT_EQ(pixelSize(), sizeAt(before));
    morvane::MorvaneThemeManager::shared()->setTextScale(1);
}

TEST_F(ShellTest, Frame_RebuiltOnLocaleProfileOrSizeChange_ThePageKept)
{
    app.start();
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    component.setData("import QtQuick\nimport Morvane.Ui\n"
                      "Text { text: \"Líneas\"; font.pixelSize: Theme.text.bodyMedium.size }",
                      QUrl(QStringLiteral("qrc:/shell_test/Page.qml")));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(1440, 900);
    std::unique_ptr<QObject> created(component.create());
    QPointer<QQuickItem> page = qobject_cast<QQuickItem *>(created.get());
    ASSERT_TRUE(page);
    page->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AppFrame frame(&window, &qml);
    EXPECT_EQ(frame.builds(), 1);
    EXPECT_EQ(window.title(), QStringLiteral("Vintor Doduror"));
    auto *theme = morvane::MorvaneThemeManager::shared();
    const auto windowScale = [&] {
        return morvane::MorvaneScreenQueries::deviceConfig(morvane::metricsOf(&window)).fontScale;
    };
    const auto pixelSize = [&] { return page->property("font").value<QFont>().pixelSize(); };
    const double themed = theme->built().textTheme.bodyMedium.size;

    // WHEN the locale changes
    auto *locales = morvane::MorvaneI18n::localeNotifier();
    const morvane::MorvaneLocale before = locales->locale();
    locales->setLocale({QStringLiteral("fr"), {}});
    // THEN the frame is made again in that locale, around the same page
    EXPECT_EQ(frame.builds(), 2);
    EXPECT_EQ(QLocale().language(), QLocale::French);
    // (the same locale again changes nothing)
    locales->setLocale({QStringLiteral("fr"), {}});
    EXPECT_EQ(frame.builds(), 2);

    // WHEN the device profiles change (every profile's font scale 1.3)
    auto *profiles = morvane::MorvaneDeviceProfileManager::shared();
    morvane::MorvaneProfileConfigs original;
    morvane::MorvaneProfileConfigs scaled;
    for (const morvane::MorvaneDeviceProfile profile : morvane::allDeviceProfiles) {
        original[profile] = profiles->getConfig(profile);
        scaled[profile] = original[profile];
        scaled[profile].fontScale = 1.3;
    }
    profiles->registerBaseDefaults(scaled);
    // THEN the frame is made again with the new scale, the page's text drawn at it
    EXPECT_EQ(frame.builds(), 3);
    EXPECT_EQ(theme->textScale(), 1.3);
    EXPECT_EQ(pixelSize(), qRound(themed * 1.3));
    profiles->registerBaseDefaults(original);
    EXPECT_EQ(frame.builds(), 4);

    // WHEN the window narrows to a phone's width, another profile
    const double wide = windowScale();
    const int built = frame.builds();
    window.resize(400, 900);
    ASSERT_TRUE(vtest::waitUntil([&] { return frame.builds() > built; }, 3000));
    // THEN the frame follows that profile's scale
    EXPECT_NE(windowScale(), wide);
    EXPECT_EQ(theme->textScale(), windowScale());
    EXPECT_EQ(pixelSize(), qRound(themed * windowScale()));

    // AND the page was never made again: the same item, in the same window
    ASSERT_TRUE(page);
    EXPECT_EQ(page.data(), created.get());
    EXPECT_EQ(page->window(), &window);
    locales->setLocale(before);
    theme->setTextScale(1);
}

TEST(NotificationId, StableAndWithinSignedThirtyTwoBits)
{
    for (const QString &id : {QString(), QStringLiteral("c1"), QStringLiteral("línea-ñandú"),
                              QString(2000, QLatin1Char('x'))}) {
        const qint32 value = notificationIdFor(id);
        EXPECT_GE(value, 0);
        EXPECT_EQ(value, notificationIdFor(id));
    }
    EXPECT_NE(notificationIdFor(QStringLiteral("c1")), notificationIdFor(QStringLiteral("c2")));
}

namespace {

/// An engine whose shutdown never ends.
// Counts into the test's own variable: the application may have let the engine go by the
// time the test reads the count.
/// Waits `hang`, then says so: a free coroutine, which holds nothing of the engine, since the
/// engine is gone by the time it ends.
QCoro::Task<> hangThenEnd(std::chrono::milliseconds hang, bool &ended)
{
    auto waiting = QCoro::sleepFor(hang);
    co_await waiting;
    ended = true;
}

/// An engine whose shutdown takes longer than the application waits for it; it ends at last, so
/// that nothing is left waiting when the test is over.
class HangingEngine : public FakeSipEngine
{
public:
    HangingEngine(int &disposeCalls, bool &disposeEnded)
        : _disposeCalls(disposeCalls), _disposeEnded(disposeEnded)
    {
    }
    QCoro::Task<> dispose() override
    {
        ++_disposeCalls;
        return hangThenEnd(std::chrono::seconds(6), _disposeEnded);
    }

private:
    int &_disposeCalls;
    bool &_disposeEnded;
};

} // namespace

TEST(ExitHandler, EngineThatHangs_QuitsAfterFourSeconds)
{
    // GIVEN the application over an engine whose shutdown hangs
    App app;
    int disposeCalls = 0;
    bool disposeEnded = false;
    sipEngineProvider.overrideWith(app.scope(),
                                   std::make_unique<HangingEngine>(disposeCalls, disposeEnded));
    app.start();
    // WHEN the application is asked to exit
    QElapsedTimer clock;
    clock.start();
    const vengine::ExitResponse answer = vtest::await(app.answerExitRequest(), 10000);
    // THEN it answers that it may exit once the 4 s bound has passed, not before
    EXPECT_EQ(answer, vengine::ExitResponse::exit);
    EXPECT_GE(clock.elapsed(), 4000);
    EXPECT_LT(clock.elapsed(), 4800);
    EXPECT_EQ(disposeCalls, 1);
    EXPECT_TRUE(app.isExiting());
    // (the shutdown that went on past the bound ends, leaving nothing waiting at exit)
    EXPECT_TRUE(vtest::waitUntil([&] { return disposeEnded; }, 10000));
}

namespace {

QQuickItem *findText(QQuickItem *item, const QString &text)
{
    if (!item)
        return nullptr;
    if (item->property("text").toString() == text && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findText(child, text))
            return found;
    }
    return nullptr;
}

void click(QQuickWindow &window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void screenshot(QQuickWindow &window, const QString &name)
{
    vtest::saveScreenshot(window, QStringLiteral(VINTOR_SCREENSHOT_DIR), name);
}

/// Waits until the splash's hand-over has ended (its content faded out).
void waitForTheHandOver(QQuickItem *root)
{
    waitUntil(
        [&] {
            auto *splash = root->findChild<QQuickItem *>(QStringLiteral("splashContent"));
            return !splash || !splash->isVisible();
        },
        3000);
}

} // namespace

TEST_F(ShellTest, RootView_SplashHandsOverAt600ms_ThenTheShellWithItsSections)
{
    if (morvane::MorvaneFonts::shared()->iconFamily().isEmpty())
        morvane::MorvaneFonts::shared()->install(QStringLiteral(VINTOR_FONT_DIR),
                                                 QStringLiteral("Montserrat"),
                                                 QStringLiteral("DejaVu Sans Mono"));
    // GIVEN three stored lines and the application's scope
    for (const SipAccount &account : {line(QStringLiteral("a"), QStringLiteral("Alfa")),
                                      line(QStringLiteral("b"), QStringLiteral("Bravo")),
                                      line(QStringLiteral("c"), QStringLiteral("Charlie"))})
        ASSERT_TRUE(
            await(repository->save(SipAccountModel(account), QStringLiteral("pw-") + account.id()))
                .isSuccess());
    app.start();
    ShellController *shell = shellControllerProvider.read(app.scope());
    // WHEN the root view is shown in a window
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    component.setData(appView(), QUrl(QStringLiteral("qrc:/shell_test/Root.qml")));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(1280, 800);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QObject> created(component.create());
    ASSERT_TRUE(created) << component.errorString().toStdString();
    auto *root = qobject_cast<QQuickItem *>(created.get());
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // THEN the splash shows the application's name, and the shell is not there yet
    EXPECT_TRUE(findText(root, QStringLiteral("Vintor Doduror")));
    EXPECT_EQ(root->property("shell").value<QQuickItem *>(), nullptr);
    EXPECT_FALSE(shell->isStarted());
    // AND it hands over to the shell once 600 ms have passed, not before
    ASSERT_TRUE(waitUntil([&] { return root->property("shell").value<QQuickItem *>(); }, 5000));
    const qint64 handedOver = clock.elapsed();
    EXPECT_GE(handedOver, 600);
    EXPECT_TRUE(shell->isStarted());
    // AND the shell shows the five sections, on the dialer, with the lines registering
    ASSERT_TRUE(waitUntil([&] {
        return headerItem(shell, QStringLiteral("lines"))
                   .value(QStringLiteral("tooltip"))
                   .toString() == QStringLiteral("3 de 3 líneas registradas (todas registradas)");
    }));
    waitForTheHandOver(root);
    for (const char *label : {"Líneas", "Teclado", "Agenda", "Llamadas", "Ajustes"})
        EXPECT_TRUE(findText(root, QString::fromUtf8(label))) << label;
    EXPECT_EQ(shell->currentIndex(), 1);
    screenshot(window, QStringLiteral("shell_dialer_1280x800"));

    // WHEN the user picks "Agenda" in the drawer
    QQuickItem *contacts = findText(root, QStringLiteral("Agenda"));
    ASSERT_TRUE(contacts);
    click(window, contacts);
    // THEN the contacts section is current, in its own stack pane with the address book
    ASSERT_TRUE(waitUntil([&] { return shell->currentIndex() == 2; }, 2000));
    EXPECT_TRUE(
        waitUntil([&] { return findText(root, QStringLiteral("La agenda está vacía")); }, 2000));
    screenshot(window, QStringLiteral("shell_contacts_1280x800"));

    // WHEN a call rings on a narrow window THEN the shell is not wide and the bar slot is asked
    engine->ringIncoming(QStringLiteral("a"), QStringLiteral("sip:301@pbx.test"),
                         QStringLiteral("Ana"));
    window.resize(900, 800);
    root->setSize(window.size());
    ASSERT_TRUE(waitUntil([&] { return shell->hasCalls(); }, 2000));
    EXPECT_FALSE(shell->wide());
    EXPECT_TRUE(shell->callsOverlayShown());
    EXPECT_EQ(
        headerItem(shell, QStringLiteral("ringing")).value(QStringLiteral("tooltip")).toString(),
        QStringLiteral("1 sonando"));
    // The picture once the narrowed window and the header's new entry have come to rest.
    vtest::waitUntilStill(window);
    screenshot(window, QStringLiteral("shell_ringing_900x800"));
    created.reset();
}

namespace {

QQuickItem *findNamed(QQuickItem *item, const char *name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == QLatin1String(name))
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

/// Loads `source` into a window of `size`; the object is owned by the caller.
std::unique_ptr<QObject> loadInto(QQmlEngine &qml, QQuickWindow &window, const QByteArray &source,
                                  QSize size)
{
    QQmlComponent component(&qml);
    component.setData(source, QUrl(QStringLiteral("qrc:/shell_test/View.qml")));
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return {};
    }
    std::unique_ptr<QObject> created(component.create());
    if (!created) {
        ADD_FAILURE() << component.errorString().toStdString();
        return {};
    }
    auto *item = qobject_cast<QQuickItem *>(created.get());
    window.resize(size);
    item->setParentItem(window.contentItem());
    item->setSize(size);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return created;
}

} // namespace

TEST_F(ShellTest, SectionStack_IconAtRootOnly_CloseWithTwoPanes_SubscreensOntoTheirStack)
{
    app.start();
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    // GIVEN a section stack in a workspace, and a view outside any stack
    auto view = loadInto(qml, window, R"(
        import QtQuick
        import Morvane.Ui
        Item {
            property alias workspace: ws
            property alias panel: panel
            property alias other: other
            property alias outside: outside
            function open(from) { MorvaneNav.openSubscreen(from, editor) }
            MorvaneWorkspaceController { id: ws }
            MorvaneWorkspaceContainer {
                anchors.fill: parent
                controller: ws
                child: panel
            }
            SectionStackPanel {
                id: panel
                title: "Agenda"
                icon: "contacts"
                screenKey: "contacts"
                root: Component { Item { objectName: "agendaRoot" } }
            }
            SectionStackPanel {
                id: other
                title: "Llamadas"
                icon: "history"
                screenKey: "history"
                root: Component { Item { objectName: "historyRoot" } }
            }
            Item { id: outside }
            Component { id: editor; MorvaneSideScreen { title: "Editar contacto" } }
        })",
                         QSize(1280, 800));
    ASSERT_TRUE(view);
    auto *panel = view->property("panel").value<QQuickItem *>();
    auto *stack = panel->property("stack").value<morvane::MorvaneStackController *>();
    auto *ws = view->property("workspace").value<morvane::MorvaneWorkspaceController *>();
    // THEN at its root the stack shows the section's icon, with its title, and no close button
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->topEntry().titleText(), QStringLiteral("Agenda"));
    EXPECT_EQ(panel->property("leadingIcon").toString(), QStringLiteral("contacts"));
    EXPECT_FALSE(panel->property("showClose").toBool());

    // WHEN its root screen opens a sub-screen
    QQuickItem *root = findNamed(window.contentItem(), "agendaRoot");
    ASSERT_TRUE(root);
    QMetaObject::invokeMethod(view.get(), "open", Q_ARG(QVariant, QVariant::fromValue(root)));
    // THEN it goes onto the section's stack, and the icon is gone until the root is back
    ASSERT_EQ(stack->depth(), 2);
    EXPECT_EQ(stack->topEntry().titleText(), QStringLiteral("Editar contacto"));
    EXPECT_EQ(panel->property("leadingIcon").toString(), QStringLiteral(""));
    stack->pop();
    EXPECT_EQ(panel->property("leadingIcon").toString(), QStringLiteral("contacts"));

    // WHEN the section is pinned beside another one THEN its close button shows and closes it
    ws->togglePin(panel);
    ws->setDynamicScreen(view->property("other").value<QObject *>());
    ASSERT_TRUE(ws->isSplit());
    EXPECT_TRUE(panel->property("showClose").toBool());
    QJSValue close = panel->property("closeCallback").value<QJSValue>();
    close.call();
    EXPECT_FALSE(ws->isSplit());
    EXPECT_FALSE(panel->property("showClose").toBool());
    // With one pane the close action does nothing.
    close.call();
    EXPECT_FALSE(ws->isSplit());

    // WHEN a view outside any stack opens a sub-screen THEN the navigator shows it in a sheet
    QMetaObject::invokeMethod(view.get(), "open", Q_ARG(QVariant, view->property("outside")));
    EXPECT_TRUE(
        waitUntil([&] { return morvane::MorvaneNav::openSheet(&window) != nullptr; }, 2000));
    EXPECT_EQ(stack->depth(), 1);
    // (closed and gone before the views go: a sheet still animating over deleted views crashes
    // Qt)
    QPointer<morvane::MorvaneModalSurface> sheet = morvane::MorvaneNav::openSheet(&window);
    morvane::MorvaneNav::maybePop(&window);
    waitUntil(
        [&] {
            vtest::deliverQueued();
            return sheet.isNull();
        },
        3000);
}

TEST_F(ShellTest, CollapsibleFilters_DesktopLaysOutByWidth_PhoneFoldsBehindAToggle)
{
    app.start();
    if (morvane::MorvaneFonts::shared()->iconFamily().isEmpty())
        morvane::MorvaneFonts::shared()->install(QStringLiteral(VINTOR_FONT_DIR),
                                                 QStringLiteral("Montserrat"),
                                                 QStringLiteral("DejaVu Sans Mono"));
    const QByteArray source = R"(
        import QtQuick
        import QtQuick.Controls.Basic
        import Morvane.Ui
        Rectangle {
            color: Theme.colors.surface
            property alias filters: filters
            property alias field: field
            property alias add: add
            property real barWidth: width - 32
            CollapsibleFilters {
                id: filters
                x: 16; y: 16
                width: parent.barWidth
                activeFilterCount: 2
                searchField: TextField { id: field; placeholderText: "Buscar líneas" }
                filterRow: Row { spacing: 8; Button { text: "Todas" } Button { text: "Sonando" } }
                actions: [ Button { id: add; text: "Agregar" } ]
            }
        })";
    struct Case
    {
        QSize size;
        bool sameRow;
        const char *shot;
    };
    for (const Case &c : {Case{{500, 0}, false, "filters_desktop_500"},
                          Case{{600, 0}, true, "filters_desktop_600"}}) {
        QQmlEngine qml;
        qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQuickWindow window;
        // A desktop window (10.6 inches at 160 logical pixels an inch); the bar gets the
        // width of the case.
        auto view = loadInto(qml, window, source, QSize(1440, 900));
        ASSERT_TRUE(view);
        view->setProperty("barWidth", c.size.width());
        auto *field = view->property("field").value<QQuickItem *>();
        auto *add = view->property("add").value<QQuickItem *>();
        auto *filters = view->property("filters").value<QQuickItem *>();
        vtest::settle(window);
        // A desktop bar is always open, without its toggle.
        EXPECT_TRUE(filters->property("unfolded").toBool()) << c.shot;
        const QPointF f = field->mapToScene({0, 0});
        const QPointF a = add->mapToScene({0, 0});
        if (c.sameRow) {
            EXPECT_NEAR(a.y(), f.y(), 12) << c.shot;
            EXPECT_LT(field->width(), filters->width() - add->width()) << c.shot;
        } else {
            EXPECT_GT(a.y(), f.y() + field->height() - 1) << c.shot;
            EXPECT_NEAR(field->width(), filters->width(), 1) << c.shot;
        }
        screenshot(window, QString::fromLatin1(c.shot));
    }

    // GIVEN a phone-sized window WHEN the filters start THEN they are folded with the badge 2
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    auto view = loadInto(qml, window, source, QSize(390, 844));
    ASSERT_TRUE(view);
    auto *filters = view->property("filters").value<QQuickItem *>();
    ASSERT_TRUE(filters->property("foldable").toBool());
    EXPECT_FALSE(filters->property("unfolded").toBool());
    QQuickItem *badge = findNamed(window.contentItem(), "filtersBadge");
    QQuickItem *toggle = findNamed(window.contentItem(), "filtersToggle");
    ASSERT_TRUE(badge && toggle);
    EXPECT_EQ(badge->property("text").toString(), QStringLiteral("2"));
    EXPECT_TRUE(badge->property("shown").toBool());
    screenshot(window, QStringLiteral("filters_phone_folded"));
    // WHEN the toggle is pressed THEN they unfold and the badge goes
    click(window, toggle);
    EXPECT_TRUE(filters->property("open").toBool());
    EXPECT_FALSE(badge->property("shown").toBool());
    screenshot(window, QStringLiteral("filters_phone_open"));
}

TEST_F(ShellTest, RootViewInTheEngine_LogoBeforeTheTitle_NoQmlWarningFromStartToExit)
{
    if (morvane::MorvaneFonts::shared()->iconFamily().isEmpty())
        morvane::MorvaneFonts::shared()->install(QStringLiteral(VINTOR_FONT_DIR),
                                                 QStringLiteral("Montserrat"),
                                                 QStringLiteral("DejaVu Sans Mono"));
    QmlWarnings warnings;
    app.start();
    // GIVEN the root view shown by the UI engine in its window, as the program shows it (the
    // window owns the engine's host), with the shipped configuration, whose branding names
    // logo files the application lacks
    // (a large desktop's window, 17.7 inches at 160 logical pixels an inch: no menu button
    // before the logo)
    auto window = std::make_unique<QQuickWindow>();
    window->resize(2400, 1500);
    auto *host = new vengine::ViewController(window.get());
    host->attachToWindow(window.get());
    QQmlEngine *qml = host->engine()->qmlEngine();
    qml->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(qml);
    component.setData(appView(), QUrl(QStringLiteral("qrc:/shell_test/Root.qml")));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    auto *root = qobject_cast<QQuickItem *>(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    host->engine()->setRootItem(root);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(waitUntil([&] { return root->property("shell").value<QQuickItem *>(); }, 5000));
    waitForTheHandOver(root);
    vtest::settle(*window);

    // THEN the header shows the painted insignia at the start, the title after it
    QQuickItem *logo = findNamed(root, "headerLogo");
    QQuickItem *title = findNamed(root, "headerTitle");
    ASSERT_TRUE(logo && title);
    EXPECT_TRUE(logo->isVisible());
    EXPECT_TRUE(logo->property("showsInsignia").toBool());
    EXPECT_EQ(logo->mapRectToScene(QRectF(0, 0, logo->width(), logo->height())),
              QRectF(16, 16, 24, 24));
    EXPECT_EQ(title->mapToScene(QPointF(0, 0)).x(), 48);
    const QImage grab = window->grabWindow();
    const QRgb bar = grab.pixel(8, 28);
    for (const QPoint inside : {QPoint(20, 28), QPoint(36, 36), QPoint(28, 21)})
        EXPECT_NE(grab.pixel(inside), bar) << inside.x() << "," << inside.y();
    const QDir shots(QStringLiteral(VINTOR_SCREENSHOT_DIR));
    shots.mkpath(QStringLiteral("."));
    grab.save(shots.filePath(QStringLiteral("shell_header_2400x1500.png")));

    // WHEN the application exits while the view is on screen, then the window goes with the
    // engine's host, as on a closed window or a termination signal
    await(app.exit());
    window.reset();
    // THEN nothing in QML complained, at the start or on the way out
    EXPECT_TRUE(QmlWarnings::lines().isEmpty())
        << QmlWarnings::lines().join(QLatin1Char('\n')).toStdString();
}
