// The settings screen and the backup's dialogs and sheets as a person uses them: the real QML
// in an offscreen window, real mouse events, the holders, faces and views' sources behind them
// as the settings' features and those under them make them (fake engine), with what the
// program's composition hands them made by the test's world, and screenshots.
#include "config/morvane_config.h"
#include "core/morvane.h"
#include "features/audio/audio.h"
#include "features/autoanswer/autoanswer.h"
#include "features/backup/backup.h"
#include "features/backup/data/backup_files.h"
#include "features/backup/domain/backup_codec.h"
#include "features/codes/codes.h"
#include "features/diagnostics/diagnostics.h"
#include "features/lines/lines.h"
#include "features/settings/presentation/settings_screen_model.h"
#include "features/tray/tray.h"
#include "fonts/morvane_fonts.h"
#include "notifications/morvane_system_notifications.h"
#include "settings_world.h"
#include "storage/morvane_storage.h"
#include "theme/morvane_theme_manager.h"
#include "toast/morvane_toast.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <vtest/quick_hands.h>
#include <vtest/quick_view.h>

using namespace vintor;
using vtest::await;

namespace {

const QByteArray settingsDocument = R"(
import QtQuick
import Morvane.Ui
import Vintor.Settings
Rectangle {
    color: Theme.pageBackground
    property alias screen: settings
    MorvaneStackScreen {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        title: "Ajustes"
        child: SettingsScreen { id: settings }
    }
    MorvaneToastHost {}
}
)";

// The settings screen as the application hands it what other features own: the tray's
// switches, the health checks' line and the history's clearing.
const QByteArray wiredSettingsDocument = R"(
import QtQuick
import Morvane.Ui
import Vintor.Diagnostics
import Vintor.History
import Vintor.Settings
import Vintor.Tray
Rectangle {
    color: Theme.pageBackground
    property alias screen: settings
    MorvaneStackScreen {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        title: "Ajustes"
        child: SettingsScreen {
            id: settings
            tray: TraySettings.available ? TraySettings : null
            healthSubtitle: health.subtitle
            clearHistory: context => clearHistoryDialog.ask(context)
            HealthSummaryModel { id: health; view: settings; sources: DiagnosticsViews }
            ClearHistoryDialog { id: clearHistoryDialog }
        }
    }
    MorvaneToastHost {}
}
)";

// The wired settings screen inside a focus scope that takes the keys nothing inside took and
// keeps the focus, as the shell's keyboard scope does in the program's window.
const QByteArray keyboardShellDocument = R"(
import QtQuick
import Morvane.Ui
import Vintor.Diagnostics
import Vintor.History
import Vintor.Settings
import Vintor.Shell
Rectangle {
    color: Theme.pageBackground
    property alias screen: settings
    FocusScope {
        id: keys
        objectName: "shellKeys"
        anchors.fill: parent
        focus: true
        property var taken: []
        // As the shell, it leaves Tab to move the focus.
        Keys.onPressed: event => {
            event.accepted = event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab
            if (event.accepted)
                taken = taken.concat([event.text])
        }
        MorvaneStackScreen {
            id: stack
            objectName: "stack"
            anchors.fill: parent
            focus: true
            title: "Ajustes"
            child: SettingsScreen {
                id: settings
                healthSubtitle: health.subtitle
                clearHistory: context => clearHistoryDialog.ask(context)
                HealthSummaryModel { id: health; view: settings; sources: DiagnosticsViews }
                ClearHistoryDialog { id: clearHistoryDialog }
            }
        }
        Component.onCompleted: Shell.keepFocusIn(keys)
    }
    MorvaneToastHost {}
}
)";

/// Stands for the platform: what the tray service asks of the window and the host.
class RecordingTrayDriver : public TrayDriver
{
public:
    void setOnCloseRequested(CloseRequested callback) override { onClose = std::move(callback); }
    void setOnMinimized(Minimized callback) override { onMinimized = std::move(callback); }
    QCoro::Task<void> apply(TrayConfig) override { co_return; }
    QCoro::Task<void> hideMinimizedWindow() override
    {
        calls << QStringLiteral("hideMinimizedWindow");
        co_return;
    }
    QCoro::Task<void> hideWindow() override
    {
        calls << QStringLiteral("hideWindow");
        co_return;
    }
    QCoro::Task<bool> setCloseToTray(bool value) override
    {
        calls << QStringLiteral("setCloseToTray ") +
                     (value ? QStringLiteral("true") : QStringLiteral("false"));
        co_return false;
    }
    QCoro::Task<void> showWindow() override { co_return; }
    QCoro::Task<bool> setMinimizeToTray(bool value) override
    {
        calls << QStringLiteral("setMinimizeToTray ") +
                     (value ? QStringLiteral("true") : QStringLiteral("false"));
        co_return false;
    }
    QCoro::Task<void> dispose() override { co_return; }

    QStringList calls;
    CloseRequested onClose;
    Minimized onMinimized;
};

/// The tray's two switches as the settings screen reads and sets them.
class TraySwitches : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool closeToTray MEMBER closeToTray NOTIFY changed)
    Q_PROPERTY(bool minimizeToTray MEMBER minimizeToTray NOTIFY changed)
public:
    bool closeToTray = true;
    bool minimizeToTray = false;
Q_SIGNALS:
    void changed();
};

class SettingsScreenView : public settings_world::SettingsWorld
{
protected:
    void SetUp() override
    {
        // Each test starts with the notifications on, as a new user has them.
        vtest::await(morvane::MorvaneSystemNotifications::setGlobalEnabled(true));
        SettingsWorld::SetUp();
        if (MorvaneFonts::shared()->iconFamily().isEmpty())
            MorvaneFonts::shared()->install(QStringLiteral(VINTOR_FONT_DIR),
                                            QStringLiteral("Montserrat"),
                                            QStringLiteral("DejaVu Sans Mono"));
        readHolders();
        newViews();
    }
    /// The desktop is the test's: the tray's driver records what the tray service asks of the
    /// window, and the platform reports a tray while `trayThere`; the tray service itself is
    /// the tray feature's, made once a tray is there.
    void overrideProviders(StateScope &scope) override
    {
        SettingsWorld::overrideProviders(scope);
        auto driver = std::make_unique<RecordingTrayDriver>();
        trayDriver = driver.get();
        trayDriverProvider.overrideWith(scope, std::move(driver));
        trayAvailabilityProvider.overrideWith(
            scope, std::make_unique<TrayAvailabilityNotifier>([this] { return trayThere; }));
        engine->setAudioDeviceList(
            {{QStringLiteral("mic"), QStringLiteral("Micrófono USB"), true, false},
             {QStringLiteral("out"), QStringLiteral("Parlantes"), false, true}});
    }
    /// The scope's holders the tests look at.
    void readHolders()
    {
        keyTone = keyToneProvider.read(*scope);
        oneAtATime = autoAnswerOneAtATimeProvider.read(*scope);
        messages = voiceMessagesProvider.read(*scope);
        health = healthChecksProvider.read(*scope);
        closeToTray = closeToTrayProvider.read(*scope);
        minimizeToTray = minimizeToTrayProvider.read(*scope);
        trayAvailability = trayAvailabilityProvider.read(*scope);
    }
    /// A new QML engine and window, as at the program's next start: the singletons are
    /// looked up again.
    void newViews()
    {
        root.reset();
        vtest::releaseScene(window.get());
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qml = std::make_unique<QQmlEngine>();
        qml->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window = std::make_unique<QQuickWindow>();
    }
    /// The program started again: new views over a new scope, which reads what was stored.
    void restartProgram()
    {
        newViews();
        restartScope();
        readHolders();
    }
    void TearDown() override
    {
        root.reset();
        vtest::releaseScene(window.get());
        window.reset();
        qml.reset();
        SettingsWorld::TearDown();
    }
    /// Whether the desktop shows a tray, as the platform reports it now.
    void giveTray(bool desktopHasTray)
    {
        trayThere = desktopHasTray;
        trayAvailability->recheck();
    }
    /// A desktop whose tray the platform reports coming later (`trayThere`, then a recheck).
    void giveLateTray() { giveTray(false); }
    void addHistoryEntry(const QString &callId, const QString &user)
    {
        CallLogEntry::Fields f;
        f.id = callId + QStringLiteral("_1700000000000");
        f.direction = CallDirection::incoming;
        f.outcome = CallOutcome::missed;
        f.remoteUri = QStringLiteral("sip:") + user + QStringLiteral("@pbx.test");
        f.remoteUser = user;
        f.startedAt = MorvaneDateTime::now();
        vtest::await(history->add(CallLogEntry(f)));
    }
    QQuickItem *load(QSize size = QSize(1280, 900), const QByteArray &document = settingsDocument)
    {
        return vtest::showDocument(*qml, *window, root, document,
                                   QUrl(QStringLiteral("qrc:/view_test/Settings.qml")), size);
    }
    QQuickItem *screenItem() const { return qvariant_cast<QQuickItem *>(root->property("screen")); }
    void settle() { vtest::settle(*window); }
    QList<QQuickItem *> findAll(const QString &name) const
    {
        return vtest::visibleNamed(window->contentItem(), name);
    }
    QQuickItem *find(const QString &name) const
    {
        const auto all = findAll(name);
        return all.isEmpty() ? nullptr : all.first();
    }
    /// The visible texts of the list, top to bottom, that are written in capitals.
    QStringList headers() const
    {
        QList<QQuickItem *> texts;
        collectTexts(find(QStringLiteral("settingsList")), texts);
        std::stable_sort(texts.begin(), texts.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        QStringList out;
        for (QQuickItem *t : texts) {
            const QString text = t->property("text").toString();
            if (text.size() > 3 && text == text.toUpper() && !text.contains(QLatin1Char('.')))
                out << text;
        }
        return out;
    }
    static void collectTexts(QQuickItem *item, QList<QQuickItem *> &found)
    {
        if (!item || !item->isVisible())
            return;
        if (item->inherits("QQuickText"))
            found.append(item);
        for (QQuickItem *child : item->childItems())
            collectTexts(child, found);
    }
    void reveal(QQuickItem *item) { vtest::reveal(*window, item); }
    void click(QQuickItem *item) { vtest::click(*window, item, vtest::Scroll::intoSight); }
    void click(const QString &name) { click(find(name)); }
    [[nodiscard]] QString toast() const
    {
        MorvaneToastQueue *queue = MorvaneToast::queueOf(window.get());
        return queue ? queue->message() : QString();
    }
    bool waitToast(const QString &text, int timeoutMs = 3000)
    {
        return vtest::waitUntil([&] { return toast() == text; }, timeoutMs);
    }
    bool waitFor(const QString &name)
    {
        return vtest::waitUntil([&] { return find(name) != nullptr; }, 3000);
    }
    [[nodiscard]] QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    /// The control's text is drawn in the theme's body style, at the theme's text scale, as
    /// the texts around it are.
    void expectBodyText(const QString &name)
    {
        QQuickItem *item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        EXPECT_DOUBLE_EQ(item->property("font").value<QFont>().pixelSize(),
                         qRound(morvane::MorvaneThemeManager::shared()->text().bodyLarge.size))
            << name.toStdString();
    }
    void screenshot(const QString &name)
    {
        vtest::saveScreenshot(*window, QStringLiteral(VINTOR_SCREENSHOT_DIR), name);
    }
    void scrollTo(qreal fraction)
    {
        QQuickItem *list = find(QStringLiteral("settingsList"));
        const qreal most =
            std::max<qreal>(0, list->property("contentHeight").toReal() - list->height());
        list->setProperty("contentY", most * fraction);
        vtest::waitUntilStill(*window);
    }

    KeyToneNotifier *keyTone = nullptr;
    AutoAnswerOneAtATimeNotifier *oneAtATime = nullptr;
    VoiceMessagesNotifier *messages = nullptr;
    HealthChecksNotifier *health = nullptr;
    TraySettingNotifier *closeToTray = nullptr;
    TraySettingNotifier *minimizeToTray = nullptr;
    RecordingTrayDriver *trayDriver = nullptr;
    bool trayThere = false;
    TrayAvailabilityNotifier *trayAvailability = nullptr;
    std::unique_ptr<QQmlEngine> qml;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> root;
};

} // namespace

TEST(SettingsSummaries, TextsOfTheEntriesThatOpenAScreen)
{
    EXPECT_EQ(accountsSummary(0, 2), QStringLiteral("Todavía no hay cuentas"));
    EXPECT_EQ(accountsSummary(1, 0), QStringLiteral("1 cuenta en 0 centrales"));
    EXPECT_EQ(accountsSummary(3, 1), QStringLiteral("3 cuentas en 1 central"));

    GreetingLibrary library;
    EXPECT_EQ(greetingsSummary(library),
              QStringLiteral("Lo que escucha quien llama cuando atiende el contestador"));
    library.greetings.append(Greeting{.id = QStringLiteral("g1"),
                                      .name = QStringLiteral("Mañana"),
                                      .path = QStringLiteral("/a.wav")});
    EXPECT_EQ(greetingsSummary(library), QStringLiteral("1 grabación, sin general"));
    library.greetings.append(Greeting{.id = QStringLiteral("g2"),
                                      .name = QStringLiteral("Tarde"),
                                      .path = QStringLiteral("/b.wav")});
    library.generalId = QStringLiteral("g2");
    EXPECT_EQ(greetingsSummary(library), QStringLiteral("2 grabaciones · general: Tarde"));

    EXPECT_EQ(lineActionsSummary({}), QStringLiteral("Todas en el menú ⋮"));
    EXPECT_EQ(lineActionsSummary({LineAction::edit, LineAction::call}),
              QStringLiteral("En la fila: ") + label(LineAction::call) + QStringLiteral(", ") +
                  label(LineAction::edit));

    AudioSettings none;
    EXPECT_EQ(audioSummary(none, Cascade<QString>()),
              QStringLiteral("General: Automático · Timbre: Notas optimistas"));
    AudioSettings one;
    AudioProfile desk;
    desk.id = QStringLiteral("p1");
    desk.name = QStringLiteral("Escritorio");
    one.profiles.append(desk);
    one.assignment = Cascade<QString>(QStringLiteral("p1"), {}, {});
    EXPECT_EQ(audioSummary(one, Cascade<QString>()),
              QStringLiteral("General: Escritorio · 1 perfil · Timbre: Notas optimistas"));
}

TEST_F(SettingsScreenView, SectionsInOrderWithSummariesAndSwitches)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    addLine(QStringLiteral("201"), QStringLiteral("pbx-1"), QStringLiteral("Caja"));
    ASSERT_TRUE(load());
    // Without a tray service, NOTIFICACIONES follows CENTRAL
    const QStringList withoutTray{QStringLiteral("CUENTAS"),
                                  QStringLiteral("LÍNEAS"),
                                  QStringLiteral("AUDIO"),
                                  QStringLiteral("CENTRAL"),
                                  QStringLiteral("NOTIFICACIONES"),
                                  QStringLiteral("TECLADO Y ATAJOS"),
                                  QStringLiteral("EXPORTAR E IMPORTAR"),
                                  QStringLiteral("DATOS"),
                                  QStringLiteral("ESTADO Y DIAGNÓSTICO")};
    EXPECT_EQ(headers(), withoutTray);
    EXPECT_EQ(textOf(QStringLiteral("accountsEntrySubtitle")),
              QStringLiteral("1 cuenta en 1 central"));
    EXPECT_EQ(textOf(QStringLiteral("audioEntrySubtitle")),
              QStringLiteral("General: Automático · Timbre: Notas optimistas"));
    EXPECT_EQ(textOf(QStringLiteral("greetingsEntrySubtitle")),
              QStringLiteral("Lo que escucha quien llama cuando atiende el contestador"));
    EXPECT_EQ(textOf(QStringLiteral("lineActionsEntrySubtitle")),
              lineActionsSummary(VisibleLineActionsNotifier::initial()));
    screenshot(QStringLiteral("settings_screen"));

    // The key tone switch sets its holder and its subtitle follows
    const bool toneBefore = keyTone->state();
    click(QStringLiteral("keyToneEntrySwitch"));
    ASSERT_TRUE(vtest::waitUntil([&] { return keyTone->state() != toneBefore; }, 3000));
    EXPECT_EQ(textOf(QStringLiteral("keyToneEntrySubtitle")),
              keyTone->state()
                  ? QStringLiteral("Sí: cada tecla del Teclado suena, como en un teléfono")
                  : QStringLiteral("No: el Teclado marca en silencio"));
    const bool oneBefore = oneAtATime->state();
    click(QStringLiteral("oneAtATimeEntrySwitch"));
    ASSERT_TRUE(vtest::waitUntil([&] { return oneAtATime->state() != oneBefore; }, 3000));

    // The jitter choices: the five, the third marked as the default
    QQuickItem *jitter = find(QStringLiteral("jitterChoice"));
    ASSERT_TRUE(jitter);
    const QStringList choices = jitter->property("model").toStringList();
    EXPECT_EQ(choices, (QStringList{QStringLiteral("60 ms"), QStringLiteral("100 ms"),
                                    QStringLiteral("120 ms (por defecto)"),
                                    QStringLiteral("150 ms"), QStringLiteral("200 ms")}));
    EXPECT_EQ(jitter->property("currentIndex").toInt(), 2);

    // A summary follows its holder while shown
    addLine(QStringLiteral("202"), QStringLiteral("pbx-1"), QStringLiteral("Mostrador"));
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            return textOf(QStringLiteral("accountsEntrySubtitle")) ==
                   QLatin1String("2 cuentas en 1 central");
        },
        3000));

    scrollTo(0.6);
    screenshot(QStringLiteral("settings_screen_scrolled"));
    scrollTo(1.0);
    screenshot(QStringLiteral("settings_screen_bottom"));

    // With a tray service the VENTANA section comes after CENTRAL
    TraySwitches tray;
    screenItem()->setProperty("tray", QVariant::fromValue<QObject *>(&tray));
    settle();
    scrollTo(0);
    QStringList withTray = withoutTray;
    withTray.insert(4, QStringLiteral("VENTANA"));
    EXPECT_EQ(headers(), withTray);
    click(QStringLiteral("minimizeToTrayEntrySwitch"));
    EXPECT_TRUE(tray.minimizeToTray);
    EXPECT_TRUE(textOf(QStringLiteral("closeToTrayEntrySubtitle"))
                    .endsWith(QStringLiteral("se cierra con \"Salir\"")));
}

TEST_F(SettingsScreenView, Accounts_ThroughAjustes_OneGroupPerCentral)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    addLine(QStringLiteral("201"), QStringLiteral("pbx-1"), QStringLiteral("Caja"),
            {QStringLiteral("Ventas")});
    addLine(QStringLiteral("202"), QStringLiteral("pbx-1"), QStringLiteral("Mostrador"));
    ASSERT_TRUE(load());
    click(QStringLiteral("accountsEntry"));
    ASSERT_TRUE(waitFor(QStringLiteral("accountsSettingsScreen")));
    ASSERT_TRUE(waitFor(QStringLiteral("accountsHeading")));
    vtest::waitUntilStill(*window);
    QStringList headings;
    for (QQuickItem *h : findAll(QStringLiteral("accountsHeading")))
        headings << h->property("text").toString();
    EXPECT_EQ(headings, QStringList{QStringLiteral("OFICINA")});
    QStringList subtitles;
    for (QQuickItem *row : findAll(QStringLiteral("accountRowSubtitle")))
        subtitles << row->property("text").toString();
    EXPECT_TRUE(subtitles.contains(QStringLiteral("Interno 201 · Registro al abrir: No · Ventas")))
        << subtitles.join(QLatin1Char('|')).toStdString();
    screenshot(QStringLiteral("accounts_list"));
}

TEST_F(SettingsScreenView, EntriesOpenTheirScreens)
{
    ASSERT_TRUE(load());
    click(QStringLiteral("accountsEntry"));
    ASSERT_TRUE(waitFor(QStringLiteral("accountsSettingsScreen")));
    QMetaObject::invokeMethod(find(QStringLiteral("stack")), "popHandler");
    settle();
    click(QStringLiteral("notificationsEntry"));
    ASSERT_TRUE(waitFor(QStringLiteral("notificationSettingsScreen")));
    vtest::waitUntilStill(*window);
    EXPECT_EQ(find(QStringLiteral("notificationSettingsScreen"))->property("title").toString(),
              QStringLiteral("Notificaciones del Sistema"));
    // Without a notification service to ask, the notice says where to look
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("noticeTitle")) != nullptr; }, 3000));
    EXPECT_FALSE(textOf(QStringLiteral("noticeTitle")).isEmpty());
    screenshot(QStringLiteral("notification_settings"));
    // The global switch goes to the service
    const bool before = morvane::MorvaneSystemNotifications::globalEnabled();
    click(QStringLiteral("masterSwitch"));
    EXPECT_TRUE(vtest::waitUntil(
        [&] { return morvane::MorvaneSystemNotifications::globalEnabled() != before; }, 3000));
    QMetaObject::invokeMethod(find(QStringLiteral("stack")), "popHandler");
    settle();
    // An entry whose screen has not been given stays, disabled
    EXPECT_FALSE(find(QStringLiteral("greetingsEntry"))->isEnabled());
    EXPECT_TRUE(find(QStringLiteral("centralsEntry"))->isEnabled());
}

TEST_F(SettingsScreenView, BackupExportCopyAndImportThroughTheSheets)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    addLine(QStringLiteral("201"), QStringLiteral("pbx-1"), QStringLiteral("Caja"));
    // At the desktop's text scale
    morvane::MorvaneThemeManager::shared()->setTextScale(1.15);
    const auto unscaled =
        qScopeGuard([] { morvane::MorvaneThemeManager::shared()->setTextScale(1); });
    ASSERT_TRUE(load());

    // The jitter choice reads at the size of the texts around it, whole
    QQuickItem *jitter = find(QStringLiteral("jitterChoice"));
    ASSERT_TRUE(jitter);
    expectBodyText(QStringLiteral("jitterChoice"));
    auto *shown = jitter->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(shown);
    EXPECT_LE(shown->implicitWidth(), shown->width() + 0.5) << "\"120 ms (por defecto)\" is cut";

    // The export dialog: no contacts, so Agenda (0) is unticked and disabled
    click(QStringLiteral("exportRow"));
    ASSERT_TRUE(waitFor(QStringLiteral("exportChoice")));
    for (const char *option : {"export_centrals", "export_accounts", "export_contacts",
                               "export_featureCodes", "exportPasswords"})
        expectBodyText(QString::fromLatin1(option));
    QQuickItem *agenda = find(QStringLiteral("export_contacts"));
    ASSERT_TRUE(agenda);
    EXPECT_EQ(agenda->property("text").toString(), QStringLiteral("Agenda (0)"));
    EXPECT_FALSE(agenda->isEnabled());
    EXPECT_FALSE(agenda->property("checked").toBool());
    // Ticking the passwords shows the warning; unticking Cuentas hides it and disables the box
    click(QStringLiteral("exportPasswords"));
    EXPECT_TRUE(find(QStringLiteral("passwordWarning")));
    vtest::waitUntilStill(*window);
    screenshot(QStringLiteral("backup_export_dialog"));
    click(QStringLiteral("export_accounts"));
    EXPECT_FALSE(find(QStringLiteral("passwordWarning")));
    EXPECT_FALSE(find(QStringLiteral("exportPasswords"))->isEnabled());
    click(QStringLiteral("export_accounts"));
    click(QStringLiteral("exportConfirm"));
    ASSERT_TRUE(waitFor(QStringLiteral("jsonExportSheet")));
    vtest::waitUntilStill(*window);
    EXPECT_EQ(find(QStringLiteral("sheetSubtitle"))->property("text").toString(),
              QStringLiteral("Centrales (1) · Cuentas (1) · Códigos de la central (%1) · "
                             "con contraseñas")
                  .arg(builtInFeatureCodes().size()));
    screenshot(QStringLiteral("backup_export_sheet"));
    // Copying marks the text as a secret for clipboard managers
    click(QStringLiteral("copyJson"));
    EXPECT_TRUE(waitToast(QStringLiteral("Copiado al portapapeles")));
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->text().contains(QStringLiteral("\"format\": \"vintor-connect/backup\"")));
    EXPECT_EQ(copied->data(QStringLiteral("x-kde-passwordManagerHint")), "secret");
    const QString exported = copied->text();
    click(QStringLiteral("sheetClose"));
    ASSERT_TRUE(vtest::waitUntil([&] { return !find(QStringLiteral("jsonExportSheet")); }, 3000));

    // The import sheet: a refused document shows its message under the field
    click(QStringLiteral("importRow"));
    ASSERT_TRUE(waitFor(QStringLiteral("jsonImportSheet")));
    click(QStringLiteral("acceptImport"));
    EXPECT_EQ(textOf(QStringLiteral("jsonError")),
              QStringLiteral("Pegá el JSON o abrí un archivo"));
    // Opening a file without the program's file dialogs says so under the field
    click(QStringLiteral("openJson"));
    EXPECT_TRUE(vtest::waitUntil(
        [&] {
            return textOf(QStringLiteral("jsonError"))
                .startsWith(QStringLiteral("No se pudo leer el archivo: "));
        },
        3000));
    QGuiApplication::clipboard()->setText(QStringLiteral("   "));
    click(QStringLiteral("pasteJson"));
    EXPECT_TRUE(waitToast(QStringLiteral("El portapapeles está vacío")));
    QGuiApplication::clipboard()->setText(QStringLiteral("{\"format\": \"otro\"}"));
    click(QStringLiteral("pasteJson"));
    click(QStringLiteral("acceptImport"));
    EXPECT_EQ(textOf(QStringLiteral("jsonError")),
              QStringLiteral("El archivo no es una exportación de Vintor Doduror"));
    vtest::waitUntilStill(*window);
    screenshot(QStringLiteral("backup_import_sheet"));
    // The export pasted passes, and the dialog offers its sections and its passwords
    QGuiApplication::clipboard()->setText(exported);
    click(QStringLiteral("pasteJson"));
    EXPECT_FALSE(find(QStringLiteral("jsonError")));
    click(QStringLiteral("acceptImport"));
    ASSERT_TRUE(waitFor(QStringLiteral("importChoice")));
    EXPECT_TRUE(find(QStringLiteral("importPasswords"))->property("checked").toBool());
    EXPECT_FALSE(find(QStringLiteral("import_contacts")));
    for (const char *option :
         {"import_centrals", "import_accounts", "importPasswords", "importMerge", "importReplace"})
        expectBodyText(QString::fromLatin1(option));
    // Each way's note starts under its name
    for (const auto &[way, note] : {std::pair{"importMerge", "importMergeNote"},
                                    std::pair{"importReplace", "importReplaceNote"}}) {
        QQuickItem *label =
            find(QString::fromLatin1(way))->property("contentItem").value<QQuickItem *>();
        QQuickItem *under = find(QString::fromLatin1(note));
        ASSERT_TRUE(label && under) << way;
        EXPECT_NEAR(label->mapToScene(QPointF(label->property("leftPadding").toReal(), 0)).x(),
                    under->mapToScene(QPointF(under->property("leftPadding").toReal(), 0)).x(), 0.5)
            << way;
    }
    vtest::waitUntilStill(*window);
    screenshot(QStringLiteral("backup_import_dialog"));
    click(QStringLiteral("importPasswords"));
    click(QStringLiteral("importConfirm"));
    EXPECT_TRUE(waitToast(QStringLiteral("Importado: 1 centrales, 1 cuentas, %1 códigos. Cargá la "
                                         "contraseña de cada cuenta nueva para registrarla.")
                              .arg(builtInFeatureCodes().size())))
        << toast().toStdString();
}

TEST_F(SettingsScreenView, BackupImport_TheRowTurnsUntilTheLinesAreIn)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    const QString line = addLine(QStringLiteral("201"), QStringLiteral("pbx-1"),
                                 QStringLiteral("Caja"), {}, QStringLiteral("pw"), true);
    ASSERT_TRUE(waitRegistered(line));
    ASSERT_TRUE(load());
    click(QStringLiteral("exportRow"));
    ASSERT_TRUE(waitFor(QStringLiteral("exportChoice")));
    click(QStringLiteral("exportPasswords"));
    click(QStringLiteral("exportConfirm"));
    ASSERT_TRUE(waitFor(QStringLiteral("jsonExportSheet")));
    click(QStringLiteral("copyJson"));
    ASSERT_TRUE(waitToast(QStringLiteral("Copiado al portapapeles")));
    click(QStringLiteral("sheetClose"));
    ASSERT_TRUE(vtest::waitUntil([&] { return !find(QStringLiteral("jsonExportSheet")); }, 3000));
    EXPECT_FALSE(find(QStringLiteral("importRowBusy")));

    // The line, gone since, comes back and goes into the engine slowly, as a line added to a
    // core with many does
    ASSERT_TRUE(vtest::await(accounts->remove(line)).isSuccess());
    ASSERT_TRUE(waitRegistered(line, false));
    click(QStringLiteral("importRow"));
    ASSERT_TRUE(waitFor(QStringLiteral("jsonImportSheet")));
    click(QStringLiteral("pasteJson"));
    click(QStringLiteral("acceptImport"));
    ASSERT_TRUE(waitFor(QStringLiteral("importChoice")));
    engine->setLatency(std::chrono::milliseconds(1500));
    click(QStringLiteral("importConfirm"));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("importRowBusy")) != nullptr; }, 3000));
    EXPECT_FALSE(find(QStringLiteral("importRow"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("exportRowBusy")));
    // The window as it is now, once the indicator has faded in: it turns, so it is never still
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            QQuickItem *busy = find(QStringLiteral("importRowBusy"));
            auto *turning = busy ? busy->property("contentItem").value<QQuickItem *>() : nullptr;
            return turning && turning->opacity() == 1.0;
        },
        3000));
    QDir(QStringLiteral(VINTOR_SCREENSHOT_DIR)).mkpath(QStringLiteral("."));
    window->grabWindow().save(QStringLiteral(VINTOR_SCREENSHOT_DIR) +
                              QStringLiteral("/backup_import_under_way.png"));
    EXPECT_TRUE(waitToast(QStringLiteral("Importado: 1 centrales, 1 cuentas, %1 códigos.")
                              .arg(builtInFeatureCodes().size()),
                          10000))
        << toast().toStdString();
    engine->setLatency(std::chrono::milliseconds(0));
    EXPECT_FALSE(find(QStringLiteral("importRowBusy")));
    EXPECT_TRUE(find(QStringLiteral("importRow"))->isEnabled());
    EXPECT_TRUE(waitRegistered(line));
}

// GIVEN a line with its stored password WHEN an import moves its central to another server
// THEN the import is done but warns: the line needs its password again.
TEST_F(SettingsScreenView, BackupImport_ALineLeftWithoutItsPassword_WarnsAndNamesIt)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    addLine(QStringLiteral("201"), QStringLiteral("pbx-1"), QStringLiteral("Caja"));
    ASSERT_TRUE(load());
    QGuiApplication::clipboard()->setText(
        BackupCodec::encode(std::nullopt,
                            QList<Central>{Central({QStringLiteral("pbx-1"), std::nullopt,
                                                    QStringLiteral("otra.example"), 5060,
                                                    SipTransport::udp, std::nullopt})},
                            std::nullopt, std::nullopt));
    click(QStringLiteral("importRow"));
    ASSERT_TRUE(waitFor(QStringLiteral("jsonImportSheet")));
    click(QStringLiteral("pasteJson"));
    click(QStringLiteral("acceptImport"));
    ASSERT_TRUE(waitFor(QStringLiteral("importChoice")));
    click(QStringLiteral("importConfirm"));
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return toast().contains(QStringLiteral("Cambió la central de Caja")); }, 5000))
        << toast().toStdString();
    MorvaneToastQueue *queue = MorvaneToast::queueOf(window.get());
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->type(), morvane::MorvaneToastKind::warning);
}

/// The file dialogs answer the path the test chose (none: the dialog was closed).
class ChosenJsonFiles : public JsonFileDialogs
{
public:
    QCoro::Task<std::optional<QString>> saveJsonPath(QString) override { co_return path; }
    QCoro::Task<std::optional<QString>> openJsonPath() override { co_return path; }

    std::optional<QString> path;
};

class SettingsScreenViewWithFiles : public SettingsScreenView
{
protected:
    void overrideProviders(StateScope &scope) override
    {
        SettingsScreenView::overrideProviders(scope);
        backupFileDialogsProvider.overrideWith(
            scope, std::make_unique<BackupFileDialogs>(BackupFileDialogs{.client = files}));
    }

    std::shared_ptr<ChosenJsonFiles> files = std::make_shared<ChosenJsonFiles>();
};

TEST_F(SettingsScreenViewWithFiles, BackupSheets_SaveAndOpenThroughTheFileDialogs)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    ASSERT_TRUE(load());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString saved = folder.filePath(QStringLiteral("export.json"));

    click(QStringLiteral("exportRow"));
    ASSERT_TRUE(waitFor(QStringLiteral("exportChoice")));
    click(QStringLiteral("exportConfirm"));
    ASSERT_TRUE(waitFor(QStringLiteral("jsonExportSheet")));
    // A folder that is not there: the save says why and writes nothing
    files->path = folder.filePath(QStringLiteral("missing/export.json"));
    click(QStringLiteral("saveJson"));
    EXPECT_TRUE(vtest::waitUntil(
        [&] { return toast().startsWith(QStringLiteral("No se pudo guardar: ")); }, 3000))
        << toast().toStdString();
    // A path chosen: the file holds the export and the sheet says so
    files->path = saved;
    click(QStringLiteral("saveJson"));
    EXPECT_TRUE(waitToast(QStringLiteral("Archivo guardado"))) << toast().toStdString();
    QFile written(saved);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString exported = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(exported.contains(QStringLiteral("\"format\": \"vintor-connect/backup\"")));
    click(QStringLiteral("sheetClose"));
    ASSERT_TRUE(vtest::waitUntil([&] { return !find(QStringLiteral("jsonExportSheet")); }, 3000));

    click(QStringLiteral("importRow"));
    ASSERT_TRUE(waitFor(QStringLiteral("jsonImportSheet")));
    // A path that is no plain file: the reason shows under the field, which stays empty
    files->path = folder.path();
    click(QStringLiteral("openJson"));
    EXPECT_TRUE(vtest::waitUntil(
        [&] {
            return textOf(QStringLiteral("jsonError")) ==
                   QStringLiteral("No se pudo leer el archivo: no es un archivo común");
        },
        3000))
        << textOf(QStringLiteral("jsonError")).toStdString();
    EXPECT_EQ(textOf(QStringLiteral("jsonField")), QString());
    // The saved file opened: its text is in the field and the reason is gone
    files->path = saved;
    click(QStringLiteral("openJson"));
    EXPECT_TRUE(
        vtest::waitUntil([&] { return textOf(QStringLiteral("jsonField")) == exported; }, 3000));
    EXPECT_FALSE(find(QStringLiteral("jsonError")));
    // The sheet closes as the user leaves it: a sheet still open when the window goes leaves its
    // wait to the end of the process.
    click(QStringLiteral("cancelImport"));
    ASSERT_TRUE(vtest::waitUntil([&] { return !find(QStringLiteral("jsonImportSheet")); }, 3000));
}

namespace {

/// The stored switch under `key`: its "enabled" value, or none while nothing is stored.
std::optional<bool> storedSwitch(const QString &key)
{
    const auto stored = vtest::await(morvane::MorvaneStorage::getJson(key));
    if (!stored || !stored->is_object() || !stored->contains("enabled") ||
        !(*stored)["enabled"].is_boolean())
        return std::nullopt;
    return (*stored)["enabled"].get<bool>();
}

} // namespace

TEST_F(SettingsScreenView, WindowCard_OnlyWithATray_SwitchesActAtOnceAndSurviveARestart)
{
    // GIVEN a desktop without a tray: no VENTANA section, NOTIFICACIONES follows CENTRAL
    giveTray(false);
    ASSERT_TRUE(load(QSize(1280, 900), wiredSettingsDocument));
    EXPECT_FALSE(headers().contains(QStringLiteral("VENTANA")));
    EXPECT_EQ(headers().indexOf(QStringLiteral("NOTIFICACIONES")),
              headers().indexOf(QStringLiteral("CENTRAL")) + 1);
    EXPECT_FALSE(find(QStringLiteral("closeToTrayEntry")));
    EXPECT_FALSE(find(QStringLiteral("minimizeToTrayEntry")));
    newViews();

    // GIVEN a desktop with a tray: VENTANA between CENTRAL and NOTIFICACIONES, at the defaults
    giveTray(true);
    ASSERT_TRUE(load(QSize(1280, 900), wiredSettingsDocument));
    const QStringList shown = headers();
    const qsizetype at = shown.indexOf(QStringLiteral("VENTANA"));
    ASSERT_GT(at, 0) << shown.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(shown.at(at - 1), QStringLiteral("CENTRAL"));
    EXPECT_EQ(shown.at(at + 1), QStringLiteral("NOTIFICACIONES"));
    EXPECT_TRUE(find(QStringLiteral("closeToTrayEntrySwitch"))->property("checked").toBool());
    EXPECT_FALSE(find(QStringLiteral("minimizeToTrayEntrySwitch"))->property("checked").toBool());
    EXPECT_EQ(textOf(QStringLiteral("closeToTrayEntrySubtitle")),
              QStringLiteral(
                  "Sí: la app sigue con las líneas registradas y recibe llamadas; se abre desde el "
                  "ícono de la bandeja y se cierra con \"Salir\""));
    EXPECT_EQ(textOf(QStringLiteral("minimizeToTrayEntrySubtitle")),
              QStringLiteral("No: la ventana va al Dock o a la barra de tareas, como siempre"));
    reveal(find(QStringLiteral("minimizeToTrayEntry")));
    vtest::waitUntilStill(*window);
    screenshot(QStringLiteral("settings_window_card"));

    // WHEN close-to-tray is switched off, closing the window lets it close from then on
    trayDriver->calls.clear();
    click(QStringLiteral("closeToTrayEntrySwitch"));
    EXPECT_FALSE(closeToTray->state());
    EXPECT_EQ(textOf(QStringLiteral("closeToTrayEntrySubtitle")),
              QStringLiteral("No: cerrar la ventana cierra la app y desregistra las líneas"));
    ASSERT_TRUE(trayDriver->onClose);
    EXPECT_FALSE(trayDriver->onClose());
    // WHEN minimise-to-tray is switched on, a minimised window is hidden from then on
    click(QStringLiteral("minimizeToTrayEntrySwitch"));
    EXPECT_TRUE(minimizeToTray->state());
    EXPECT_EQ(textOf(QStringLiteral("minimizeToTrayEntrySubtitle")),
              QStringLiteral(
                  "Sí: la ventana se oculta y se vuelve a abrir desde el ícono de la bandeja"));
    ASSERT_TRUE(trayDriver->onMinimized);
    trayDriver->onMinimized();
    EXPECT_EQ(trayDriver->calls, (QStringList{QStringLiteral("setCloseToTray false"),
                                              QStringLiteral("setMinimizeToTray true"),
                                              QStringLiteral("hideMinimizedWindow")}));

    // THEN both are stored as {"enabled": value} under their keys
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            return storedSwitch(QStringLiteral("vintor_close_to_tray")) == false &&
                   storedSwitch(QStringLiteral("vintor_minimize_to_tray")) == true;
        },
        3000));

    // WHEN the program starts again, the screen shows the stored values
    restartProgram();
    ASSERT_TRUE(
        vtest::waitUntil([&] { return !closeToTray->state() && minimizeToTray->state(); }, 3000));
    giveTray(true);
    ASSERT_TRUE(load(QSize(1280, 900), wiredSettingsDocument));
    EXPECT_FALSE(find(QStringLiteral("closeToTrayEntrySwitch"))->property("checked").toBool());
    EXPECT_TRUE(find(QStringLiteral("minimizeToTrayEntrySwitch"))->property("checked").toBool());
    EXPECT_FALSE(trayDriver->onClose()) << "the stored value rules closing after the restart";
}

TEST_F(SettingsScreenView, HealthEntry_SubtitleFollowsTheChecksWhileShown)
{
    addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), QStringLiteral("Oficina"));
    giveTray(false);
    ASSERT_TRUE(load(QSize(1280, 900), wiredSettingsDocument));

    // GIVEN no line: "Líneas" asks for one
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            return textOf(QStringLiteral("healthEntrySubtitle")) ==
                   QStringLiteral("1 cosa para revisar · log de la sesión para exportar");
        },
        3000))
        << textOf(QStringLiteral("healthEntrySubtitle")).toStdString();

    // WHEN a line registers, the subtitle follows without reopening the screen
    const QString line = addLine(QStringLiteral("201"), QStringLiteral("pbx-1"),
                                 QStringLiteral("Caja"), {}, QStringLiteral("pw"), true);
    ASSERT_TRUE(waitRegistered(line));
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            return textOf(QStringLiteral("healthEntrySubtitle")) ==
                   QStringLiteral("Todo en orden · log de la sesión para exportar");
        },
        3000))
        << textOf(QStringLiteral("healthEntrySubtitle")).toStdString();

    // The checks run only while the screen is shown
    EXPECT_TRUE(health->isWatched());
    screenItem()->setVisible(false);
    EXPECT_FALSE(health->isWatched());
    screenItem()->setVisible(true);
    EXPECT_TRUE(health->isWatched());
    root.reset();
    EXPECT_FALSE(health->isWatched());
}

TEST_F(SettingsScreenView, ClearHistory_AsksFirst_KeptOnNo_ClearedOnYes)
{
    giveTray(false);
    ASSERT_TRUE(load(QSize(1280, 900), wiredSettingsDocument));

    // GIVEN nothing stored: it says so and asks nothing
    click(QStringLiteral("clearHistoryEntry"));
    EXPECT_TRUE(waitToast(QStringLiteral("El historial ya está vacío"))) << toast().toStdString();
    EXPECT_FALSE(find(QStringLiteral("confirmClearHistory")));

    // GIVEN one call and two voice messages
    addHistoryEntry(QStringLiteral("a"), QStringLiteral("100"));
    for (const QString &id : {QStringLiteral("m1"), QStringLiteral("m2")}) {
        VoiceMessage message;
        message.id = id;
        message.accountId = QStringLiteral("acc-201");
        message.remoteUser = QStringLiteral("100");
        message.receivedAt = MorvaneDateTime::now();
        message.path = QStringLiteral("/nonexistent/") + id + QStringLiteral(".wav");
        vtest::await(messages->add(message));
    }

    // WHEN the entry is pressed, the dialog asks with the counts
    click(QStringLiteral("clearHistoryEntry"));
    ASSERT_TRUE(waitFor(QStringLiteral("confirmClearHistory")));
    EXPECT_EQ(textOf(QStringLiteral("dialogTitle")), QStringLiteral("Borrar todo el historial"));
    EXPECT_EQ(textOf(QStringLiteral("dialogText")),
              QStringLiteral("Se borran la llamada del historial, de todas las líneas, y "
                             "los 2 mensajes que dejaron. No se puede deshacer."));
    EXPECT_EQ(textOf(QStringLiteral("keepHistory")), QStringLiteral("No"));
    EXPECT_EQ(textOf(QStringLiteral("confirmClearHistory")), QStringLiteral("Sí, borrar"));
    vtest::waitUntilStill(*window);
    screenshot(QStringLiteral("settings_clear_history_dialog"));

    // WHEN "No": everything stays
    click(QStringLiteral("keepHistory"));
    ASSERT_TRUE(vtest::waitUntil([&] { return !find(QStringLiteral("keepHistory")); }, 3000));
    EXPECT_EQ(history->state().size(), 1);
    EXPECT_EQ(messages->state().size(), 2);

    // WHEN asked again and "Sí, borrar": the history and the messages are gone
    click(QStringLiteral("clearHistoryEntry"));
    ASSERT_TRUE(waitFor(QStringLiteral("confirmClearHistory")));
    click(QStringLiteral("confirmClearHistory"));
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return history->state().isEmpty() && messages->state().isEmpty(); }, 3000));
    EXPECT_TRUE(waitToast(QStringLiteral("Historial borrado"))) << toast().toStdString();
}

// GIVEN the desktop's text scale, in a wide, a narrow and a phone-wide window THEN every entry's
// title starts at the same place, whatever card holds it, the password storage's texts stay
// inside their row however many lines they take, and the about card's texts inside their card.
// GIVEN the shipped configuration WHEN the splash shows, the settings screen shows its about
// card and the diagnostic report is made THEN all three give one version, the configuration's.
TEST_F(SettingsScreenView, Version_SplashAboutCardAndReport_OneNumberFromTheConfiguration)
{
    ASSERT_TRUE(morvane::Morvane::isInitialized());
    const QString version = morvane::Morvane::config().branding.versionText.value_or(QString());
    ASSERT_FALSE(version.isEmpty()) << "the shipped configuration gives no version";

    ASSERT_TRUE(load(QSize(1280, 900), R"(
import QtQuick
import Morvane.Ui
Rectangle {
    color: Theme.pageBackground
    MorvaneSplashScreen { anchors.fill: parent; minimumMs: 600000 }
}
)"));
    QQuickItem *splashVersion = find(QStringLiteral("splashVersion"));
    ASSERT_TRUE(splashVersion) << "the splash shows no version";
    EXPECT_EQ(splashVersion->property("text").toString(), version);

    ASSERT_TRUE(load());
    QQuickItem *about = find(QStringLiteral("aboutTitle"));
    ASSERT_TRUE(about);
    EXPECT_EQ(about->property("text").toString(), QStringLiteral("Vintor Doduror ") + version);

    DiagnosticReporter reporter(DiagnosticsSources{}, nullptr, nullptr, {}, {});
    const QStringList report = vtest::await(reporter.report()).split(QLatin1Char('\n'));
    ASSERT_GT(report.size(), 1);
    EXPECT_EQ(report[1], QStringLiteral("Versión: ") + version);
}

TEST_F(SettingsScreenView, EntriesLineUp_TextsInsideTheirRows_WideAndNarrow)
{
    giveTray(true);
    morvane::MorvaneThemeManager::shared()->setTextScale(1.15);
    const auto unscaled =
        qScopeGuard([] { morvane::MorvaneThemeManager::shared()->setTextScale(1); });
    for (const QSize size : {QSize(1280, 900), QSize(480, 800), QSize(360, 800)}) {
        SCOPED_TRACE(size.width());
        newViews();
        ASSERT_TRUE(load(size, wiredSettingsDocument));
        QList<QQuickItem *> texts;
        collectTexts(find(QStringLiteral("settingsList")), texts);
        const auto titled = [&](const QString &text) -> QQuickItem * {
            for (QQuickItem *t : texts)
                if (t->property("text").toString() == text)
                    return t;
            return nullptr;
        };
        QQuickItem *first = titled(QStringLiteral("Cuentas SIP"));
        ASSERT_TRUE(first);
        const qreal left = first->mapToScene(QPointF()).x();
        for (const QString &title :
             {QStringLiteral("Contraseñas SIP en el llavero del sistema"),
              QStringLiteral("Centrales"), QStringLiteral("Automáticos: una llamada a la vez"),
              QStringLiteral("Sonido al marcar"), QStringLiteral("Cancelación de eco"),
              QStringLiteral("Al cerrar la ventana, seguir en la bandeja"),
              QStringLiteral("Al minimizar, ir a la bandeja"),
              QStringLiteral("Exportar configuración"), QStringLiteral("Estado de la app")}) {
            QQuickItem *t = titled(title);
            ASSERT_TRUE(t) << title.toStdString();
            EXPECT_NEAR(t->mapToScene(QPointF()).x(), left, 0.5) << title.toStdString();
        }
        QQuickItem *storage = titled(QStringLiteral("Contraseñas SIP en el llavero del sistema"));
        QQuickItem *subtitle = find(QStringLiteral("passwordStorageSubtitle"));
        ASSERT_TRUE(subtitle);
        QQuickItem *row = storage->parentItem()->parentItem();
        const QRectF rowRect = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        EXPECT_GE(storage->mapToScene(QPointF()).y(), rowRect.top());
        EXPECT_LE(subtitle->mapToScene(QPointF(0, subtitle->height())).y(), rowRect.bottom());
        QQuickItem *about = find(QStringLiteral("aboutCard"));
        ASSERT_TRUE(about);
        const QRectF card = about->mapRectToScene(QRectF(0, 0, about->width(), about->height()));
        for (const QString &text :
             {QStringLiteral("Vintor Doduror ") +
                  morvane::Morvane::config().branding.versionText.value_or(QString()),
              QStringLiteral("Softphone SIP para centrales Asterisk")}) {
            QQuickItem *t = titled(text);
            ASSERT_TRUE(t) << text.toStdString();
            const QRectF at = t->mapRectToScene(QRectF(0, 0, t->width(), t->height()));
            EXPECT_TRUE(card.contains(at)) << text.toStdString() << " ends at " << at.right()
                                           << " in a card ending at " << card.right();
        }
        if (size.width() == 480)
            screenshot(QStringLiteral("settings_screen_narrow"));
        if (size.width() == 360) {
            QQuickItem *list = find(QStringLiteral("settingsList"));
            list->setProperty("contentY",
                              list->property("contentHeight").toReal() - list->height());
            vtest::waitUntilStill(*window);
            screenshot(QStringLiteral("settings_screen_360_end"));
        }
    }
}

// GIVEN the settings screen inside the shell's keys WHEN each dialog and sheet it opens gets
// Escape, a real key press THEN it closes as its "Cancelar" or "No" would, and the next key
// reaches the shell again.
TEST_F(SettingsScreenView, DialogsAndSheets_CloseWithEscape_TheShellKeepsTheKeys)
{
    giveTray(false);
    addHistoryEntry(QStringLiteral("a"), QStringLiteral("100"));
    ASSERT_TRUE(load(QSize(1280, 900), keyboardShellDocument));
    QQuickItem *keys = find(QStringLiteral("shellKeys"));
    ASSERT_TRUE(keys);
    struct Opening
    {
        const char *entry;
        const char *shown;
    };
    for (const Opening &opening :
         {Opening{"exportRow", "exportChoice"}, Opening{"importRow", "jsonImportSheet"},
          Opening{"clearHistoryEntry", "confirmClearHistory"}}) {
        SCOPED_TRACE(opening.entry);
        click(QString::fromLatin1(opening.entry));
        ASSERT_TRUE(waitFor(QString::fromLatin1(opening.shown)));
        vtest::waitUntilStill(*window);
        const QStringList before = keys->property("taken").toStringList();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_TRUE(
            vtest::waitUntil([&] { return !find(QString::fromLatin1(opening.shown)); }, 3000));
        EXPECT_EQ(keys->property("taken").toStringList(), before) << "Escape was the dialog's";
        ASSERT_TRUE(vtest::waitUntil([&] { return keys->hasActiveFocus(); }, 3000))
            << "the focus is on " << window->activeFocusItem();
        QTest::keyClick(window.get(), Qt::Key_7);
        EXPECT_TRUE(vtest::waitUntil(
            [&] { return keys->property("taken").toStringList().endsWith(QStringLiteral("7")); },
            3000))
            << "the shell gets the keys again";
    }
    EXPECT_EQ(history->state().size(), 1) << "Escape does not clear the history";
}

// GIVEN the settings screen inside the shell's keys, in a window too low for the whole list
// WHEN Tab, Shift+Tab, Space, Return and Escape are pressed (real key events) THEN a ring shows
// the focused entry or switch, the list scrolls to it, Return and Space open an entry or flip a
// switch, Escape goes back with the focus on the entry that opened the screen, and a digit
// still reaches the shell.
TEST_F(SettingsScreenView, Keyboard_TabRingsTheEntries_ReturnOpens_EscapeComesBackToIt)
{
    ASSERT_TRUE(load(QSize(1000, 560), keyboardShellDocument));
    QQuickItem *keys = find(QStringLiteral("shellKeys"));
    QQuickItem *list = find(QStringLiteral("settingsList"));
    ASSERT_TRUE(keys && list);
    const auto focusedName = [&] {
        QQuickItem *f = window->activeFocusItem();
        return f ? f->objectName() : QString();
    };
    const auto ringShown = [&](QQuickItem *control) {
        for (QQuickItem *child : control->childItems())
            if (child->objectName() == QLatin1String("focusRing"))
                return child->isVisible();
        return false;
    };
    const auto inView = [&](QQuickItem *item) {
        const QRectF r = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
        return r.top() >= 0 && r.bottom() <= list->height();
    };
    // Tab until the named control has the focus; every stop on the way is in view.
    const auto tabTo = [&](const QString &name, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        for (int i = 0; i < 40 && focusedName() != name; ++i) {
            QTest::keyClick(window.get(), Qt::Key_Tab, mods);
            vtest::waitUntilStill(*window);
            if (QQuickItem *f = window->activeFocusItem(); f && f != keys) {
                EXPECT_TRUE(inView(f)) << f->objectName().toStdString() << " is out of view";
            }
        }
        return focusedName() == name;
    };

    ASSERT_TRUE(tabTo(QStringLiteral("accountsEntry")));
    EXPECT_TRUE(ringShown(find(QStringLiteral("accountsEntry"))));
    screenshot(QStringLiteral("settings_keyboard_focus_entry"));
    ASSERT_TRUE(tabTo(QStringLiteral("centralsEntry")));
    EXPECT_FALSE(ringShown(find(QStringLiteral("accountsEntry")))) << "one ring at a time";

    // A switch: Space and Return flip it
    ASSERT_TRUE(tabTo(QStringLiteral("keyToneEntrySwitch")));
    EXPECT_TRUE(ringShown(find(QStringLiteral("keyToneEntrySwitch"))));
    screenshot(QStringLiteral("settings_keyboard_focus_switch"));
    const bool tone = keyTone->state();
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_TRUE(vtest::waitUntil([&] { return keyTone->state() != tone; }, 3000));
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(vtest::waitUntil([&] { return keyTone->state() == tone; }, 3000));

    // Shift+Tab goes back
    QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ShiftModifier);
    vtest::waitUntilStill(*window);
    EXPECT_NE(focusedName(), QStringLiteral("keyToneEntrySwitch"));

    // Far down the list: it scrolls to the entry; Return opens it, Escape comes back to it
    ASSERT_TRUE(tabTo(QStringLiteral("shortcutsEntry")));
    QQuickItem *shortcuts = find(QStringLiteral("shortcutsEntry"));
    EXPECT_TRUE(inView(shortcuts));
    EXPECT_GT(list->property("contentY").toReal(), 0);
    EXPECT_TRUE(ringShown(shortcuts));
    screenshot(QStringLiteral("settings_keyboard_focus_scrolled"));
    const QStringList before = keys->property("taken").toStringList();
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(waitFor(QStringLiteral("keyboardShortcutsScreen")));
    vtest::waitUntilStill(*window);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(
        vtest::waitUntil([&] { return !find(QStringLiteral("keyboardShortcutsScreen")); }, 3000));
    EXPECT_TRUE(vtest::waitUntil([&] { return shortcuts->hasActiveFocus(); }, 3000))
        << "the focus is on " << window->activeFocusItem();
    vtest::waitUntilStill(*window);
    EXPECT_TRUE(ringShown(shortcuts));
    EXPECT_TRUE(inView(shortcuts));
    EXPECT_EQ(keys->property("taken").toStringList(), before) << "Return and Escape were Ajustes'";
    // Space opens it too
    QTest::keyClick(window.get(), Qt::Key_Space);
    ASSERT_TRUE(waitFor(QStringLiteral("keyboardShortcutsScreen")));
    vtest::waitUntilStill(*window);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(vtest::waitUntil([&] { return shortcuts->hasActiveFocus(); }, 3000));

    // A digit is not the entry's: it reaches the shell
    QTest::keyClick(window.get(), Qt::Key_7);
    EXPECT_TRUE(vtest::waitUntil(
        [&] { return keys->property("taken").toStringList().endsWith(QStringLiteral("7")); },
        3000));

    // The export's row inside its card: ringed, Return opens its dialog, Escape closes it
    ASSERT_TRUE(tabTo(QStringLiteral("exportRow")));
    EXPECT_TRUE(ringShown(find(QStringLiteral("exportRow"))));
    screenshot(QStringLiteral("settings_keyboard_focus_card_row"));
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(waitFor(QStringLiteral("exportChoice")));
    vtest::waitUntilStill(*window);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(vtest::waitUntil([&] { return !find(QStringLiteral("exportChoice")); }, 3000));
}

#include "settings_screen_view_test.moc"

TEST_F(SettingsScreenView, WindowCard_FollowsATrayThatComesAfterTheStartAndGoes)
{
    // GIVEN a desktop whose tray has not started yet: no VENTANA section
    giveLateTray();
    ASSERT_TRUE(load(QSize(1280, 900), wiredSettingsDocument));
    EXPECT_FALSE(headers().contains(QStringLiteral("VENTANA")));
    EXPECT_FALSE(find(QStringLiteral("closeToTrayEntry")));

    // WHEN the tray starts and the platform reports it
    trayThere = true;
    trayAvailability->recheck();
    // THEN the section shows with its two switches, working
    ASSERT_TRUE(vtest::waitUntil([&] { return headers().contains(QStringLiteral("VENTANA")); }))
        << headers().join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(find(QStringLiteral("closeToTrayEntrySwitch")));
    EXPECT_TRUE(find(QStringLiteral("closeToTrayEntrySwitch"))->property("checked").toBool());
    // (the list lays the section out first)
    vtest::waitUntilStill(*window);
    reveal(find(QStringLiteral("minimizeToTrayEntry")));
    vtest::waitUntilStill(*window);
    screenshot(QStringLiteral("settings_window_card_late_tray"));
    click(QStringLiteral("minimizeToTrayEntrySwitch"));
    EXPECT_TRUE(minimizeToTray->state());

    // WHEN the tray goes again
    trayThere = false;
    trayAvailability->recheck();
    // THEN the section goes with it
    ASSERT_TRUE(vtest::waitUntil([&] { return !headers().contains(QStringLiteral("VENTANA")); }))
        << headers().join(QStringLiteral(", ")).toStdString();
}
