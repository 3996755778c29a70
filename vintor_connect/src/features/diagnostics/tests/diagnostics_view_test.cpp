// The health screen and the log screen as a person uses them: the real QML in an offscreen
// window, real clicks, the health checks over the lines, the call controller and the password
// mode as the diagnostics feature makes them (fake engine), and screenshots of both screens and
// of the report.
#include "features/centrals/centrals.h"
#include "features/centrals/presentation/centrals_qml.h"
#include "features/diagnostics/diagnostics.h"
#include "features/diagnostics/presentation/diagnostics_qml.h"
#include "fonts/morvane_fonts.h"
#include "notifications/morvane_system_notifications.h"
#include "scope_world.h"
#include "sheet/morvane_side_sheet.h"
#include "toast/morvane_toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <vtest/quick_hands.h>
#include <vtest/quick_view.h>

using namespace vintor;

namespace {

const QByteArray document = R"(
import QtQuick
import Morvane.Ui
import Vintor.Diagnostics
Rectangle {
    color: Theme.pageBackground
    MorvaneStackScreen {
        objectName: "stack"
        anchors.fill: parent
        title: "Ajustes"
        child: HealthScreen {}
    }
    MorvaneToastHost {}
}
)";

const QByteArray reportDocument = R"(
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
Rectangle {
    property alias text: report.text
    color: Theme.pageBackground
    ScrollView {
        anchors.fill: parent
        anchors.margins: 24
        TextArea {
            id: report
            readOnly: true
            wrapMode: TextEdit.Wrap
            color: Theme.colors.onSurface
            font.family: Theme.monoFamily
            font.pixelSize: 13
        }
    }
}
)";

class DiagnosticsScreens : public scope_world::ScopeWorld
{
protected:
    void SetUp() override
    {
        // Each test starts with the app's notifications on, as a new user has them.
        vtest::await(MorvaneSystemNotifications::setGlobalEnabled(true));
        ScopeWorld::SetUp();
        if (MorvaneFonts::shared()->iconFamily().isEmpty())
            MorvaneFonts::shared()->install(QStringLiteral(VINTOR_FONT_DIR),
                                            QStringLiteral("Montserrat"),
                                            QStringLiteral("DejaVu Sans Mono"));
        // The centrals' face, which the accounts screen opened from a check reads; the program
        // makes it where it also hands it what goes with a deleted central.
        centralsFace =
            std::make_unique<CentralsQml>(centrals, centralFilterProvider.read(*scope), accounts);
        QmlInstance<CentralsQml>::install(centralsFace.get());
        addCentral(QStringLiteral("pbx"), QStringLiteral("pbx.local"), QStringLiteral("Oficina"));
        face = QmlInstance<DiagnosticsQml>::instance();
        qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window = std::make_unique<QQuickWindow>();
    }
    /// The screens show and report a log of the test's own, since the process's holds every
    /// line since the process started; and the user's answer to the report's save dialog (the
    /// host's) is `savePath`.
    void overrideProviders(StateScope &scope) override
    {
        engine->setAudioDeviceList(
            {{QStringLiteral("mic"), QStringLiteral("Micrófono USB"), true, false},
             {QStringLiteral("out"), QStringLiteral("Parlantes"), false, true}});
        diagnosticsPlatformProvider.overrideWith(
            scope,
            std::make_unique<DiagnosticsPlatform>(DiagnosticsPlatform{
                .log = &log,
                .chooseSavePath = [this](QString name) -> QCoro::Task<std::optional<QString>> {
                    suggestedName = name;
                    co_return std::optional<QString>(savePath);
                }}));
    }
    void TearDown() override
    {
        root.reset();
        vtest::releaseScene(window.get());
        window.reset();
        centralsFace.reset();
        ScopeWorld::TearDown();
        vtest::await(MorvaneSystemNotifications::setGlobalEnabled(true));
    }

    QQuickItem *load(const QByteArray &qmlText = document)
    {
        return vtest::showDocument(qml, *window, root, qmlText,
                                   QUrl(QStringLiteral("qrc:/view_test/Health.qml")),
                                   QSize(1280, 800));
    }
    void settle() { vtest::settle(*window); }
    QList<QQuickItem *> findAll(const QString &name) const
    {
        return vtest::visibleNamed(window->contentItem(), name);
    }
    QQuickItem *find(const QString &name) const
    {
        const auto all = findAll(name);
        return all.isEmpty() ? nullptr : all.last();
    }
    QStringList texts(const QString &name) const
    {
        QStringList out;
        for (QQuickItem *item : findAll(name))
            out << item->property("text").toString();
        return out;
    }
    void click(QQuickItem *item) { vtest::click(*window, item, vtest::Scroll::intoSight); }
    [[nodiscard]] QString toast() const
    {
        MorvaneToastQueue *queue = MorvaneToast::queueOf(window.get());
        return queue ? queue->message() : QString();
    }
    QString summary() const
    {
        QQuickItem *item = find(QStringLiteral("healthSummary"));
        return item ? item->property("text").toString() : QString();
    }

    QTemporaryDir logs;
    QString savePath;
    QString suggestedName;
    DiagnosticLog log;
    DiagnosticsQml *face = nullptr;
    std::unique_ptr<CentralsQml> centralsFace;
    QQmlEngine qml;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> root;
};

} // namespace

TEST_F(DiagnosticsScreens, HealthScreen_CardsInOrderFollowTheLines_ActionsAndReport)
{
    // GIVEN one registered line, one automatic line without a password, plain storage
    const QString recepcion =
        addLine(QStringLiteral("201"), QStringLiteral("pbx"), QStringLiteral("Recepción"), {},
                QStringLiteral("clave-201"), true);
    addLine(QStringLiteral("202"), QStringLiteral("pbx"), QStringLiteral("Ventas"), {}, QString(),
            true);
    ASSERT_TRUE(waitRegistered(recepcion));
    ASSERT_TRUE(vtest::await(plain->set(true)).isSuccess());
    log.add(QStringLiteral("App"), QStringLiteral("Inicio (Linux)"));
    log.add(QStringLiteral("SIP"), QStringLiteral("Registro 201@pbx.local: registrada"));

    // WHEN the health screen opens
    load();
    ASSERT_TRUE(vtest::waitUntil([&] {
        return summary() == QStringLiteral("2 cosas para revisar");
    })) << summary().toStdString();
    settle();

    // THEN the warnings come first in base order, each with its badge, then the ok checks
    EXPECT_EQ(texts(QStringLiteral("healthCheckTitle")),
              (QStringList{QStringLiteral("Líneas"), QStringLiteral("Contraseñas SIP"),
                           QStringLiteral("Motor SIP"), QStringLiteral("Notificaciones"),
                           QStringLiteral("Audio")}));
    EXPECT_EQ(
        texts(QStringLiteral("healthCheckBadge")),
        (QStringList{QStringLiteral("Revisar"), QStringLiteral("Revisar"), QStringLiteral("Bien"),
                     QStringLiteral("Bien"), QStringLiteral("Bien")}));
    EXPECT_EQ(texts(QStringLiteral("healthCheckDetail")).first(),
              QStringLiteral("1 de 2 registradas. 1 con registro automático quedó sin registrar:\n"
                             "Ventas: no hay contraseña guardada"));
    EXPECT_EQ(texts(QStringLiteral("healthCheckAction")),
              (QStringList{QStringLiteral("Ver cuentas"), QStringLiteral("Volver al llavero")}));
    EXPECT_TRUE(find(QStringLiteral("sessionLogText"))
                    ->property("text")
                    .toString()
                    .startsWith(QStringLiteral("2 eventos desde")));
    QDir().mkpath(QStringLiteral(VINTOR_SCREENSHOT_DIR));
    vtest::saveScreenshot(*window, QStringLiteral(VINTOR_SCREENSHOT_DIR),
                          QStringLiteral("diagnostics_health_screen"));

    // WHEN "Ver cuentas" is pressed, the accounts screen opens over the health screen
    click(findAll(QStringLiteral("healthCheckAction")).first());
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return find(QStringLiteral("accountsSettingsScreen")) != nullptr; }));
    // (back, as the header's arrow does)
    MorvaneNav::pop(find(QStringLiteral("accountsSettingsScreen")));
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return find(QStringLiteral("accountsSettingsScreen")) == nullptr; }));
    settle();

    // WHEN "Volver al llavero" is pressed, the passwords move and the check turns ok
    QList<QQuickItem *> actions = findAll(QStringLiteral("healthCheckAction"));
    click(actions.last());
    ASSERT_TRUE(
        vtest::waitUntil([&] { return summary() == QStringLiteral("1 cosa para revisar"); }));
    EXPECT_EQ(toast(), QStringLiteral("Contraseñas pasadas al llavero"));
    EXPECT_FALSE(plain->state());

    // WHEN "Copiar": the report is on the clipboard, without the line's password
    click(find(QStringLiteral("copyReport")));
    ASSERT_TRUE(vtest::waitUntil([&] { return toast() == QStringLiteral("Log copiado"); }));
    const QString report = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(report.startsWith(QStringLiteral("Vintor Doduror: log de diagnóstico\n")));
    EXPECT_TRUE(report.contains(
        QStringLiteral("== Estado ==\nWARNING Líneas: 1 de 2 registradas. 1 con registro "
                       "automático quedó sin registrar: / Ventas: no hay contraseña "
                       "guardada\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("201@pbx.local:5060 udp · registered\n")));
    EXPECT_FALSE(report.contains(QStringLiteral("clave-201")));

    // WHEN "Exportar": saved where the user chose
    savePath = logs.filePath(QStringLiteral("informe.txt"));
    click(find(QStringLiteral("exportReport")));
    ASSERT_TRUE(vtest::waitUntil([&] { return toast() == QStringLiteral("Log exportado"); }));
    EXPECT_TRUE(QFile::exists(savePath));
    // …and a path that cannot be written says why.
    savePath = logs.filePath(QStringLiteral("no/such/informe.txt"));
    click(find(QStringLiteral("exportReport")));
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return toast().startsWith(QStringLiteral("No se pudo exportar: ")); }));

    // The report as it is handed over, at desktop size.
    root.reset();
    QQuickItem *shown = load(reportDocument);
    ASSERT_TRUE(shown);
    shown->setProperty("text", report);
    vtest::waitUntilStill(*window);
    vtest::saveScreenshot(*window, QStringLiteral(VINTOR_SCREENSHOT_DIR),
                          QStringLiteral("diagnostics_report"));
}

TEST_F(DiagnosticsScreens, LogScreen_NewestFirstLiveAndEmpty)
{
    load();
    ASSERT_TRUE(vtest::waitUntil([&] { return summary() != QStringLiteral("Revisando..."); }));
    click(find(QStringLiteral("openLog")));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("diagnosticLogScreen")) != nullptr; }));
    settle();
    // With no entries it says so.
    EXPECT_NE(find(QStringLiteral("logEmpty")), nullptr);

    // WHEN entries are logged, they show at once, newest first
    log.add(QStringLiteral("App"), QStringLiteral("Inicio (Linux)"));
    log.add(QStringLiteral("SIP"), QStringLiteral("Registro 201@pbx.local: registrando"));
    log.add(QStringLiteral("SIP"), QStringLiteral("Registro 201@pbx.local: registrada"));
    log.add(QStringLiteral("Error"), QStringLiteral("Llamada a 300 falló: 486 Busy Here"));
    ASSERT_TRUE(vtest::waitUntil([&] { return find(QStringLiteral("logEmpty")) == nullptr; }));
    settle();
    const QList<DiagnosticEntry> entries = log.entries();
    QStringList shown;
    QQuickItem *list = find(QStringLiteral("logEntries"));
    ASSERT_TRUE(list);
    for (int i = 0; i < list->property("count").toInt(); ++i)
        shown << face->logRows()->at(i).value<DiagnosticLogRow>().line;
    EXPECT_EQ(shown, (QStringList{entries[3].toString(), entries[2].toString(),
                                  entries[1].toString(), entries[0].toString()}));
    vtest::saveScreenshot(*window, QStringLiteral(VINTOR_SCREENSHOT_DIR),
                          QStringLiteral("diagnostics_log_screen"));

    // "Copiar" from the log screen copies the report.
    click(find(QStringLiteral("copyLog")));
    ASSERT_TRUE(vtest::waitUntil([&] { return toast() == QStringLiteral("Log copiado"); }));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(
        QStringLiteral("[Error] Llamada a 300 falló")));
}

TEST_F(DiagnosticsScreens, NotificationsOffInTheApp_ActionOpensTheNotificationSettings)
{
    // GIVEN a registered line and the app's notifications switched off
    const QString line =
        addLine(QStringLiteral("201"), QStringLiteral("pbx"), QStringLiteral("Recepción"), {},
                QStringLiteral("clave-201"), true);
    ASSERT_TRUE(waitRegistered(line));
    vtest::await(MorvaneSystemNotifications::setGlobalEnabled(false));

    // WHEN the health screen opens, the notifications check comes first with its action
    load();
    ASSERT_TRUE(vtest::waitUntil([&] {
        return summary() == QStringLiteral("1 cosa para revisar");
    })) << summary().toStdString();
    settle();
    EXPECT_EQ(texts(QStringLiteral("healthCheckTitle")).first(), QStringLiteral("Notificaciones"));
    EXPECT_EQ(texts(QStringLiteral("healthCheckAction")),
              QStringList{QStringLiteral("Notificaciones de la app")});

    // THEN the action opens the notification settings over the health screen
    click(find(QStringLiteral("healthCheckAction")));
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return find(QStringLiteral("notificationSettingsScreen")) != nullptr; }));
    vtest::waitUntilStill(*window);
    EXPECT_EQ(find(QStringLiteral("notificationSettingsScreen"))->property("title").toString(),
              QStringLiteral("Notificaciones del Sistema"));
    EXPECT_NE(find(QStringLiteral("masterSwitch")), nullptr);
}
