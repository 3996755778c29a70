// The shell in a real window as its user meets it: the program's root view over the
// application's real holders, the shared fake engine in place of liblinphone, real key presses
// and clicks, and screenshots of what the window shows.
#include "accounts_test_support.h"
#include "app/app.h"
#include "app/composition.h"
#include "core/device_profiles/morvane_device_profile_manager.h"
#include "core/screen/morvane_screen_metrics.h"
#include "fake_notification_server.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/diagnostics/diagnostics.h"
#include "features/shell/presentation/app_frame.h"
#include "features/shell/presentation/shell_controller.h"
#include "features/shortcuts/domain/shell_key_bindings.h"
#include "features/shortcuts/shortcuts.h"
#include "fonts/morvane_fonts.h"
#include "notifications/morvane_system_notifications.h"
#include "sheet/morvane_side_sheet.h"
#include "shell_test_app.h"
#include "shell_views.h"
#include "theme/morvane_theme_manager.h"
#include "toast/morvane_toast.h"

#include <vengine/messenger.h>
#include <vengine/plugin_registry.h>
#include <vplugins/notifications_plugin.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>
#include <vtest/await.h>
#include <vtest/quick_hands.h>
#include <vtest/quick_view.h>

#include <functional>

using namespace vintor;
using namespace accounts_test;
using shell_tests::QmlWarnings;
using vtest::waitUntil;

namespace {

const QByteArray rootView = QByteArray(R"(
import QtQuick
import Vintor.Lines
import Vintor.Settings
import Vintor.Shell
)") + shell_views::imports + R"(
VintorConnectApp {
    linesRoot: Component { LinesScreen {} }
    settingsRoot: Component { SettingsScreen {} }
)" + shell_views::properties +
                            "}";

class ShellWindow : public shell_tests::ShellTestApp
{
protected:
    void SetUp() override
    {
        ShellTestApp::SetUp();
        if (morvane::MorvaneFonts::shared()->iconFamily().isEmpty())
            morvane::MorvaneFonts::shared()->install(QStringLiteral(VINTOR_FONT_DIR),
                                                     QStringLiteral("Montserrat"),
                                                     QStringLiteral("DejaVu Sans Mono"));
        qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    void TearDown() override
    {
        // (a sheet or menu still animating over views that go crashes Qt)
        if (window)
            morvane::MorvaneNav::maybePop(window.get());
        root.reset();
        frame.reset();
        window.reset();
        morvane::MorvaneThemeManager::shared()->setTextScale(1);
        QGuiApplication::styleHints()->setUseHoverEffects(hoverEffectsBefore);
        ShellTestApp::TearDown();
    }

    /// Stores the lines (id and label, registered at start) and shows the root view in a
    /// window of `size`, waiting until the shell is on screen and the lines are registered.
    void show(const QList<std::pair<QString, QString>> &lines, QSize size = QSize(1440, 900))
    {
        for (const auto &[id, label] : lines) {
            SipAccount::Fields f;
            f.id = id;
            f.label = label;
            f.domain = QStringLiteral("pbx.test");
            f.username = id;
            ASSERT_TRUE(await(repository->save(SipAccountModel(SipAccount(f), true),
                                               QStringLiteral("pw-") + id))
                            .isSuccess());
        }
        app.start();
        shell = shellControllerProvider.read(app.scope());
        controller = sipControllerProvider.read(app.scope());
        await(keyboardShortcutsProvider.read(app.scope())->loaded());
        QQmlComponent component(&qml);
        if (programRoot) {
            // The program's own root view, as it is shipped.
            QFile file(QStringLiteral(VINTOR_ROOT_QML));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << VINTOR_ROOT_QML;
            component.setData(file.readAll(), QUrl::fromLocalFile(file.fileName()));
        } else {
            component.setData(rootView, QUrl(QStringLiteral("qrc:/shell_window_test/Root.qml")));
        }
        ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = std::make_unique<QQuickWindow>();
        window->resize(size);
        if (incubation)
            qml.setIncubationController(incubation);
        // The program's frame: the texts at the window's device profile's scale.
        frame = std::make_unique<AppFrame>(window.get(), &qml);
        rootItem()->setParentItem(window->contentItem());
        rootItem()->setSize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(
            waitUntil([&] { return rootItem()->property("shell").value<QQuickItem *>(); }, 5000));
        ASSERT_TRUE(waitUntil([&] {
            for (const auto &line : lines)
                if (!controller->state().isRegistered(line.first))
                    return false;
            return true;
        }));
        still(); // the hand-over's fade
    }
    QQuickItem *rootItem() const { return qobject_cast<QQuickItem *>(root.get()); }
    /// The controls made from now on follow the pointer as on a desktop (the offscreen
    /// platform has no hover effects): their tooltips show.
    void hoverAsOnADesktop() { QGuiApplication::styleHints()->setUseHoverEffects(true); }
    void resize(QSize size)
    {
        window->resize(size);
        rootItem()->setSize(size);
        still();
    }
    /// The window has taken in what was just done to it (the events, the layout they asked).
    void settle() { vtest::settle(*window); }
    /// What was shown has come to rest: its slides, fades and transitions ended.
    void still() { vtest::waitUntilStill(*window); }

    QList<QQuickItem *> findAll(const QString &name, QQuickItem *within = nullptr) const
    {
        return vtest::visibleNamed(within ? within : window->contentItem(), name);
    }
    QQuickItem *find(const QString &name, QQuickItem *within = nullptr) const
    {
        const auto all = findAll(name, within);
        return all.isEmpty() ? nullptr : all.first();
    }
    static QRectF sceneRect(const QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    void click(QQuickItem *item) { vtest::click(*window, item); }
    void clickAt(QPoint at)
    {
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, at);
        settle();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(window.get(), k, mods);
        settle();
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
        settle();
    }
    void screenshot(const QString &name)
    {
        vtest::saveScreenshot(*window, QStringLiteral(VINTOR_SCREENSHOT_DIR), name);
    }
    /// Whether a popup (a menu) named `name` is open; popups hang off the item that declares
    /// them.
    [[nodiscard]] bool popupOpen(const char *name) const
    {
        const std::function<bool(QQuickItem *)> open = [&](QQuickItem *item) {
            for (QObject *child : item->children())
                if (child->objectName() == QLatin1String(name) &&
                    child->property("opened").toBool())
                    return true;
            for (QQuickItem *child : item->childItems())
                if (open(child))
                    return true;
            return false;
        };
        return open(window->contentItem());
    }
    /// The keyboard focus is inside the shell's frame.
    [[nodiscard]] bool focusInShell() const
    {
        QQuickItem *shellItem = rootItem()->property("shell").value<QQuickItem *>();
        QQuickItem *focused = window->activeFocusItem();
        return shellItem && focused && shellItem->isAncestorOf(focused);
    }
    /// The tooltips on screen: their texts and where their boxes are in the scene.
    [[nodiscard]] QList<std::pair<QString, QRectF>> shownTips() const
    {
        QList<std::pair<QString, QRectF>> tips;
        QList<QQuickItem *> items{window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeLast();
            QObject *popup = item->parent();
            if (item->isVisible() && popup && popup->inherits("QQuickToolTip") &&
                item->opacity() > 0) {
                tips.append({popup->property("text").toString(), sceneRect(item)});
                continue; // (its own parts name the tooltip as their parent too)
            }
            items << item->childItems();
        }
        return tips;
    }
    [[nodiscard]] QStringList shownTipTexts() const
    {
        QStringList texts;
        for (const auto &[text, at] : shownTips())
            texts << text;
        return texts;
    }
    /// Where the keyboard focus is, from the focused item out (for failure messages).
    [[nodiscard]] std::string focusPath() const
    {
        QStringList path;
        for (QQuickItem *item = window->activeFocusItem(); item; item = item->parentItem())
            path << (item->objectName().isEmpty()
                         ? QString::fromLatin1(item->metaObject()->className())
                         : item->objectName());
        return path.isEmpty() ? std::string("nothing")
                              : path.join(QStringLiteral(" < ")).toStdString();
    }
    /// A connected outgoing call on the line.
    QString connectedCall(const QString &lineId, const QString &number = QStringLiteral("300"))
    {
        const auto placed = await(controller->call(number, lineId));
        EXPECT_TRUE(placed.isSuccess());
        if (!placed.isSuccess())
            return {};
        const QString id = placed.value().id();
        engine->setCallState(id, CallState::connected);
        EXPECT_TRUE(waitUntil([&] {
            const SipCall *call = controller->state().calls().find(id);
            return call && call->state() == CallState::connected;
        }));
        settle();
        return id;
    }
    QStringList ops(const char *name) const
    {
        return engine->operationsNamed(QString::fromLatin1(name));
    }
    /// The visible item named `name` inside the first visible item named `within`.
    QQuickItem *findIn(const QString &within, const QString &name) const
    {
        QQuickItem *outer = find(within);
        return outer ? find(name, outer) : nullptr;
    }

    const bool hoverEffectsBefore = QGuiApplication::styleHints()->useHoverEffects();
    ShellController *shell = nullptr;
    SipController *controller = nullptr;
    QQmlEngine qml;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<AppFrame> frame;
    std::unique_ptr<QObject> root;
    /// The engine's incubation controller while the window shows (none: nothing is made
    /// asynchronously).
    QQmlIncubationController *incubation = nullptr;
    /// The program's own root view in place of the test's (every section as the program has
    /// it).
    bool programRoot = false;
};

/// Makes asynchronous objects only when told to.
class ManualIncubation : public QQmlIncubationController
{
public:
    void step() { incubateFor(5); }
};

} // namespace

// GIVEN the shell with two lines WHEN a menu, a dialog, a sheet or a sub-screen is opened and
// closed, with the mouse or with Escape THEN the focus is back in the shell and its shortcuts
// work at once: Ctrl+<n> changes section, and Space and Return answer a ringing call.
TEST_F(ShellWindow, Focus_ClosingMenusDialogsSheetsSubscreens_GivesTheKeysBackToTheShell)
{
    show({{QStringLiteral("a"), QStringLiteral("Alfa")},
          {QStringLiteral("b"), QStringLiteral("Bravo")}});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("lineRow")) || true; }));
    const auto toLines = [&] {
        key(Qt::Key_1, Qt::ControlModifier);
        ASSERT_EQ(shell->currentIndex(), 0);
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("moreActions")) != nullptr; }));
    };
    const auto toDialer = [&] {
        key(Qt::Key_2, Qt::ControlModifier);
        ASSERT_EQ(shell->currentIndex(), 1);
    };
    QQuickItem *sheetContext = nullptr;
    struct Case
    {
        const char *what;
        std::function<void()> open;
        std::function<void()> close;
    };
    const QList<Case> cases{
        {"a row's menu closed with Escape",
         [&] {
             toLines();
             click(find(QStringLiteral("moreActions")));
             ASSERT_TRUE(waitUntil([&] { return popupOpen("lineMenu"); }, 2000));
         },
         [&] { key(Qt::Key_Escape); }},
        {"a row's menu closed with a click beside it",
         [&] {
             toLines();
             click(find(QStringLiteral("moreActions")));
             ASSERT_TRUE(waitUntil([&] { return popupOpen("lineMenu"); }, 2000));
         },
         [&] { clickAt(QPoint(700, 860)); }},
        {"the sort menu, a choice made with the mouse",
         [&] {
             toLines();
             click(find(QStringLiteral("sortButton")));
             ASSERT_TRUE(waitUntil([&] { return popupOpen("sortMenu"); }, 2000));
         },
         [&] { click(find(QStringLiteral("sortChoice_2"))); }},
        {"a sub-screen closed with its back button",
         [&] {
             toLines();
             click(find(QStringLiteral("openCentrals")));
             ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("centralsScreen")); }, 2000));
         },
         [&] { click(find(QStringLiteral("stackLeading"))); }},
        {"a sub-screen closed with Escape",
         [&] {
             toLines();
             click(find(QStringLiteral("openCentrals")));
             ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("centralsScreen")); }, 2000));
         },
         [&] { key(Qt::Key_Escape); }},
        {"the line picker's dialog closed with Escape",
         [&] {
             toDialer();
             click(find(QStringLiteral("dialerLineChip")));
             ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("linePicker")); }, 2000));
         },
         [&] { key(Qt::Key_Escape); }},
        {"the line picker's dialog closed with its button",
         [&] {
             toDialer();
             click(find(QStringLiteral("dialerLineChip")));
             ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("linePicker")); }, 2000));
         },
         [&] { click(find(QStringLiteral("linePickerCancel"))); }},
        {"a side sheet closed with Escape",
         [&] {
             QQmlComponent sheet(&qml);
             sheet.setData("import Morvane.Ui\nMorvaneSideScreen { title: \"Hoja\" }",
                           QUrl(QStringLiteral("qrc:/shell_window_test/Sheet.qml")));
             // A view outside any stack opens it: the header bar.
             sheetContext = find(QStringLiteral("headerBar"));
             morvane::MorvaneNav::openSubscreen(sheetContext, sheet.create());
             ASSERT_TRUE(waitUntil(
                 [&] { return morvane::MorvaneNav::openSheet(window.get()) != nullptr; }, 2000));
             still();
             ASSERT_FALSE(focusInShell()) << "the sheet takes the keys: " << focusPath();
         },
         [&] { key(Qt::Key_Escape); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        if (HasFatalFailure())
            return;
        c.close();
        still();
        // THEN the focus is in the shell and a navigation shortcut works at once
        EXPECT_TRUE(focusInShell()) << c.what << ": the focus is on " << focusPath();
        const int next = shell->currentIndex() == 3 ? 2 : 3;
        key(Qt::Key(Qt::Key_1 + next), Qt::ControlModifier);
        EXPECT_EQ(shell->currentIndex(), next) << c.what;
    }

    // WHEN a call rings after a row's menu was closed with Escape THEN Space answers it (also
    // with the focus on the "Centrales" button clicked before: a button keeps the focus a click
    // gave it, and takes Space for itself)
    toLines();
    click(find(QStringLiteral("moreActions")));
    ASSERT_TRUE(waitUntil([&] { return popupOpen("lineMenu"); }, 2000));
    key(Qt::Key_Escape);
    still();
    const SipCall first =
        engine->ringIncoming(QStringLiteral("a"), QStringLiteral("sip:501@pbx.test"));
    ASSERT_TRUE(waitUntil([&] { return controller->state().ringingCalls().size() == 1; }));
    key(Qt::Key_Space);
    EXPECT_TRUE(waitUntil(
        [&] { return ops("answer").contains(QStringLiteral("answer ") + first.id()); }, 2000))
        << "the focus is on " << focusPath();
    // AND after the line picker's dialog closed with Escape, Return answers the next one
    engine->setCallState(first.id(), CallState::ended, QStringLiteral("Colgó el otro lado"));
    ASSERT_TRUE(waitUntil([&] { return controller->state().calls().isEmpty(); }));
    toDialer();
    click(find(QStringLiteral("dialerLineChip")));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("linePicker")); }, 2000));
    key(Qt::Key_Escape);
    still();
    const SipCall second =
        engine->ringIncoming(QStringLiteral("b"), QStringLiteral("sip:502@pbx.test"));
    ASSERT_TRUE(waitUntil([&] { return controller->state().ringingCalls().size() == 1; }));
    key(Qt::Key_Return);
    EXPECT_TRUE(waitUntil(
        [&] { return ops("answer").contains(QStringLiteral("answer ") + second.id()); }, 2000))
        << "the focus is on " << focusPath();
    // AND Space in the dialer's number field, which takes no blank, answers the third
    engine->setCallState(second.id(), CallState::ended, QStringLiteral("Colgó el otro lado"));
    ASSERT_TRUE(waitUntil([&] { return controller->state().calls().isEmpty(); }));
    ASSERT_TRUE(
        waitUntil([&] { return find(QStringLiteral("dialerNumberField"))->hasActiveFocus(); }));
    const SipCall third =
        engine->ringIncoming(QStringLiteral("a"), QStringLiteral("sip:503@pbx.test"));
    ASSERT_TRUE(waitUntil([&] { return controller->state().ringingCalls().size() == 1; }));
    key(Qt::Key_Space);
    EXPECT_TRUE(waitUntil(
        [&] { return ops("answer").contains(QStringLiteral("answer ") + third.id()); }, 2000))
        << "the focus is on " << focusPath();
}

// GIVEN a live call WHEN Escape is pressed in each of the five sections THEN it hangs the call
// up, unless a menu, a sub-screen or the dialer's typed number takes it first (then the next
// Escape does); with the switch off Escape hangs nothing up.
TEST_F(ShellWindow, Escape_HangsUpFromEverySection_UnlessSomethingInFrontTakesIt)
{
    show({{QStringLiteral("a"), QStringLiteral("Alfa")}});
    if (HasFatalFailure())
        return;
    const auto escapeHangsUp = [&](const QString &callId) {
        key(Qt::Key_Escape);
        return waitUntil([&] { return ops("hangup").contains(QStringLiteral("hangup ") + callId); },
                         2000);
    };
    for (int section = 0; section < 5; ++section) {
        SCOPED_TRACE(section);
        const QString call = connectedCall(QStringLiteral("a"));
        key(Qt::Key(Qt::Key_1 + section), Qt::ControlModifier);
        ASSERT_EQ(shell->currentIndex(), section);
        EXPECT_TRUE(escapeHangsUp(call)) << "section " << section;
        ASSERT_TRUE(waitUntil([&] { return controller->state().calls().isEmpty(); }));
    }

    // A row's menu in front: the first Escape closes it, the second hangs up.
    QString call = connectedCall(QStringLiteral("a"));
    key(Qt::Key_1, Qt::ControlModifier);
    click(find(QStringLiteral("moreActions")));
    ASSERT_TRUE(waitUntil([&] { return popupOpen("lineMenu"); }, 2000));
    key(Qt::Key_Escape);
    still();
    EXPECT_FALSE(popupOpen("lineMenu"));
    EXPECT_FALSE(ops("hangup").contains(QStringLiteral("hangup ") + call))
        << "the menu took the first Escape";
    EXPECT_TRUE(escapeHangsUp(call));
    ASSERT_TRUE(waitUntil([&] { return controller->state().calls().isEmpty(); }));

    // A sub-screen in front: Escape goes back first.
    call = connectedCall(QStringLiteral("a"));
    click(find(QStringLiteral("openCentrals")));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("centralsScreen")); }, 2000));
    key(Qt::Key_Escape);
    still();
    EXPECT_FALSE(find(QStringLiteral("centralsScreen")));
    EXPECT_FALSE(ops("hangup").contains(QStringLiteral("hangup ") + call));
    EXPECT_TRUE(escapeHangsUp(call));
    ASSERT_TRUE(waitUntil([&] { return controller->state().calls().isEmpty(); }));

    // The dialer's typed number in front: Escape clears it first.
    call = connectedCall(QStringLiteral("a"));
    key(Qt::Key_2, Qt::ControlModifier);
    type(QStringLiteral("12"));
    QQuickItem *field = find(QStringLiteral("dialerNumberField"));
    ASSERT_TRUE(field);
    ASSERT_EQ(field->property("text").toString(), QStringLiteral("12"));
    key(Qt::Key_Escape);
    EXPECT_EQ(field->property("text").toString(), QString());
    EXPECT_FALSE(ops("hangup").contains(QStringLiteral("hangup ") + call));
    EXPECT_TRUE(escapeHangsUp(call));
    ASSERT_TRUE(waitUntil([&] { return controller->state().calls().isEmpty(); }));

    // The switch off: Escape in the lines hangs nothing up.
    keyboardShortcutsProvider.read(app.scope())->setHangupWithEscape(false);
    call = connectedCall(QStringLiteral("a"));
    key(Qt::Key_1, Qt::ControlModifier);
    key(Qt::Key_Escape);
    still();
    EXPECT_FALSE(ops("hangup").contains(QStringLiteral("hangup ") + call));
    EXPECT_EQ(controller->state().calls().size(), 1);
}

// GIVEN a call connected on one line and another ringing on the other WHEN the operator types a
// search in Agenda and presses Return, Space and Escape THEN the search field keeps them (a blank
// in the search, no call answered or hung up); Ctrl+H still hangs up, and once the focus has
// left the field Return answers the ringing call.
TEST_F(ShellWindow, AgendaSearch_KeepsEnterSpaceAndEscape_WhileACallRings)
{
    show({{QStringLiteral("a"), QStringLiteral("Alfa")},
          {QStringLiteral("b"), QStringLiteral("Beta")}});
    if (HasFatalFailure())
        return;
    const QString talking = connectedCall(QStringLiteral("a"));
    const SipCall ringing =
        engine->ringIncoming(QStringLiteral("b"), QStringLiteral("sip:501@pbx.test"));
    ASSERT_TRUE(waitUntil([&] { return controller->state().ringingCalls().size() == 1; }));
    key(Qt::Key_3, Qt::ControlModifier);
    ASSERT_EQ(shell->currentIndex(), 2);
    still();
    QQuickItem *search = find(QStringLiteral("contactsSearch"));
    ASSERT_TRUE(search);
    click(search);
    ASSERT_TRUE(search->hasActiveFocus()) << "the focus is on " << focusPath();
    type(QStringLiteral("ana"));
    key(Qt::Key_Return);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    key(Qt::Key_Space);
    type(QStringLiteral("p"));
    key(Qt::Key_Escape);
    settle();
    screenshot(QStringLiteral("shell_agenda_search_while_ringing"));
    EXPECT_EQ(search->property("text").toString(), QStringLiteral("ana p"));
    EXPECT_TRUE(ops("answer").isEmpty()) << "the search's Return answered the ringing call";
    EXPECT_TRUE(ops("hangup").isEmpty()) << "the search's Escape hung up or declined a call";
    EXPECT_EQ(controller->state().ringingCalls().size(), 1);

    // A combination the field does not use still reaches its binding.
    key(Qt::Key_H, controlKeyModifier());
    EXPECT_TRUE(waitUntil(
        [&] { return ops("hangup").contains(QStringLiteral("hangup ") + talking); }, 2000));

    // The focus out of the field (on the "Agregar" button): Return answers.
    QQuickItem *add = find(QStringLiteral("addContact"));
    ASSERT_TRUE(add);
    add->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_FALSE(search->hasActiveFocus());
    key(Qt::Key_Return);
    EXPECT_TRUE(waitUntil(
        [&] { return ops("answer").contains(QStringLiteral("answer ") + ringing.id()); }, 2000))
        << "the focus is on " << focusPath();
}

// GIVEN Ajustes open while no notification service runs WHEN one starts on the session bus, and
// later leaves THEN the "Notificaciones del sistema" row follows it, without the window being
// left and brought back.
TEST_F(ShellWindow, Ajustes_NotificationsRowFollowsTheServiceComingAndGoing)
{
    server.stop();
    show({{QStringLiteral("a"), QStringLiteral("Alfa")}});
    if (HasFatalFailure())
        return;
    key(Qt::Key_5, Qt::ControlModifier);
    ASSERT_EQ(shell->currentIndex(), 4);
    const auto subtitle = [&] {
        QQuickItem *entry = find(QStringLiteral("notificationsEntry"));
        return entry ? entry->property("subtitle").toString() : QString();
    };
    const QString none =
        QStringLiteral("No hay servicio de notificaciones: tocá para ver cómo activarlas");
    const QString fine = QStringLiteral("Llamadas entrantes y estado de la cuenta");
    ASSERT_TRUE(waitUntil([&] { return subtitle() == none; }, 5000)) << subtitle().toStdString();

    FakeNotificationServer later;
    ASSERT_TRUE(later.start());
    EXPECT_TRUE(waitUntil([&] { return subtitle() == fine; }, 5000)) << subtitle().toStdString();
    // (the row scrolled into sight for the picture)
    QQuickItem *entry = find(QStringLiteral("notificationsEntry"));
    for (QQuickItem *up = entry ? entry->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable")) {
            QQuickItem *content = up->property("contentItem").value<QQuickItem *>();
            up->setProperty("contentY", entry->mapToItem(content, QPointF()).y() - 200);
            break;
        }
    }
    still();
    screenshot(QStringLiteral("shell_ajustes_notifications_service_started"));
    later.stop();
    EXPECT_TRUE(waitUntil([&] { return subtitle() == none; }, 5000)) << subtitle().toStdString();
}

// GIVEN "Ajustes" opened with Ctrl+5 WHEN Tab walks its entries and switches THEN the focus
// is on them and the shell's keys still work from there: Return and Space answer a ringing
// call (without opening the entry or flipping the switch), Escape hangs a call up, Ctrl+N
// changes the section.
TEST_F(ShellWindow, Ajustes_TabIntoTheEntries_TheShellKeysStillWork)
{
    show({{QStringLiteral("a"), QStringLiteral("Alfa")}});
    if (HasFatalFailure())
        return;
    const auto tabTo = [&](const QString &name) {
        for (int i = 0; i < 60; ++i) {
            QQuickItem *f = window->activeFocusItem();
            if (f && f->objectName() == name)
                return true;
            key(Qt::Key_Tab);
        }
        return false;
    };
    const auto toAjustes = [&] {
        key(Qt::Key_5, Qt::ControlModifier);
        ASSERT_EQ(shell->currentIndex(), 4);
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("settingsScreen")); }, 2000));
        still();
    };
    toAjustes();
    ASSERT_TRUE(tabTo(QStringLiteral("centralsEntry"))) << "the focus is on " << focusPath();
    EXPECT_TRUE(focusInShell());
    screenshot(QStringLiteral("shell_ajustes_keyboard_focus"));

    // Return answers the ringing call; the entry stays closed
    const SipCall first =
        engine->ringIncoming(QStringLiteral("a"), QStringLiteral("sip:501@pbx.test"));
    ASSERT_TRUE(waitUntil([&] { return controller->state().ringingCalls().size() == 1; }));
    key(Qt::Key_Return);
    EXPECT_TRUE(waitUntil(
        [&] { return ops("answer").contains(QStringLiteral("answer ") + first.id()); }, 2000))
        << "the focus is on " << focusPath();
    still();
    EXPECT_FALSE(find(QStringLiteral("centralsScreen"))) << "Return was the call's";

    // Escape hangs the call up from the focused entry
    engine->setCallState(first.id(), CallState::connected);
    ASSERT_TRUE(waitUntil([&] {
        const SipCall *call = controller->state().calls().find(first.id());
        return call && call->state() == CallState::connected;
    }));
    settle();
    ASSERT_EQ(window->activeFocusItem()->objectName(), QStringLiteral("centralsEntry"))
        << focusPath();
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil(
        [&] { return ops("hangup").contains(QStringLiteral("hangup ") + first.id()); }, 2000));
    ASSERT_TRUE(waitUntil([&] { return controller->state().calls().isEmpty(); }));

    // Space on a switch answers the ringing call; the switch keeps its place
    ASSERT_TRUE(tabTo(QStringLiteral("keyToneEntrySwitch"))) << "the focus is on " << focusPath();
    const bool tone = window->activeFocusItem()->property("checked").toBool();
    const SipCall second =
        engine->ringIncoming(QStringLiteral("a"), QStringLiteral("sip:502@pbx.test"));
    ASSERT_TRUE(waitUntil([&] { return controller->state().ringingCalls().size() == 1; }));
    key(Qt::Key_Space);
    EXPECT_TRUE(waitUntil(
        [&] { return ops("answer").contains(QStringLiteral("answer ") + second.id()); }, 2000))
        << "the focus is on " << focusPath();
    still();
    EXPECT_EQ(find(QStringLiteral("keyToneEntrySwitch"))->property("checked").toBool(), tone)
        << "Space was the call's";
    engine->setCallState(second.id(), CallState::ended, QStringLiteral("Colgó el otro lado"));
    ASSERT_TRUE(waitUntil([&] { return controller->state().calls().isEmpty(); }));

    // Without a call, Return is the entry's; Escape comes back and Ctrl+2 still changes section
    ASSERT_TRUE(tabTo(QStringLiteral("shortcutsEntry"))) << "the focus is on " << focusPath();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("keyboardShortcutsScreen")); }, 2000));
    still();
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !find(QStringLiteral("keyboardShortcutsScreen")); }, 2000));
    EXPECT_TRUE(
        waitUntil([&] { return find(QStringLiteral("shortcutsEntry"))->hasActiveFocus(); }, 2000))
        << "the focus is on " << focusPath();
    key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(shell->currentIndex(), 1);
}

// GIVEN a connected call in a wide window (the calls column) and in a narrow one (the overlay)
// WHEN the call card's keypad sends a tone and "Colgar" ends the call THEN digits typed next
// go into the dialer's number without a click on its field.
TEST_F(ShellWindow, InCallKeypadThenHangUp_DigitsGoToTheDialerAgain)
{
    show({{QStringLiteral("a"), QStringLiteral("Alfa")}});
    if (HasFatalFailure())
        return;
    for (const QSize size : {QSize(1440, 900), QSize(800, 900)}) {
        SCOPED_TRACE(size.width());
        resize(size);
        QQuickItem *field = find(QStringLiteral("dialerNumberField"));
        ASSERT_TRUE(field);
        const QString call = connectedCall(QStringLiteral("a"));
        const QString card = QStringLiteral("activeCard_") + call;
        ASSERT_TRUE(waitUntil([&] { return find(card) != nullptr; }, 3000));
        still(); // the overlay's slide
        click(findIn(card, QStringLiteral("control_Teclado")));
        still();
        type(QStringLiteral("4"));
        ASSERT_TRUE(waitUntil(
            [&] {
                return ops("sendDtmf")
                    .contains(QStringLiteral("sendDtmf ") + call + QStringLiteral(" 4"));
            },
            2000));
        click(findIn(card, QStringLiteral("control_Colgar")));
        ASSERT_TRUE(waitUntil([&] { return controller->state().calls().isEmpty(); }, 2000));
        still();
        type(QStringLiteral("55"));
        EXPECT_EQ(field->property("text").toString(), QStringLiteral("55"))
            << size.width() << ": the focus is on " << focusPath();
        key(Qt::Key_Escape);
    }
}

// GIVEN a window of 1440 px narrowed to 390, the lines seen at both widths, and a call made
// at 390 px, its overlay minimised to the calls bar, then ended WHEN the window is widened to
// 1440 px again, step by step as a window manager does THEN nothing of the narrow layout
// stays: no band under the header, the lines' filter bar unfolded with its buttons clear of
// its search field and chips, no binding loop; at 420 px "Línea" is whole, at 700 px a line's
// name is not cut.
TEST_F(ShellWindow, NarrowCallThenWide_LayoutRecovers)
{
    QmlWarnings warnings;
    show({{QStringLiteral("a"), QStringLiteral("Recepción")}});
    if (HasFatalFailure())
        return;
    const auto resizeByStepsTo = [&](std::initializer_list<int> widths) {
        for (const int width : widths) {
            window->resize(width, 900);
            rootItem()->setSize(QSize(width, 900));
            settle();
        }
        still();
    };
    key(Qt::Key_1, Qt::ControlModifier);
    still();
    resizeByStepsTo({1200, 1000, 760, 600, 480, 390});
    key(Qt::Key_2, Qt::ControlModifier);
    key(Qt::Key_1, Qt::ControlModifier);
    still();
    screenshot(QStringLiteral("shell_lines_390x900"));
    key(Qt::Key_2, Qt::ControlModifier);
    type(QStringLiteral("300"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return controller->state().calls().size() == 1; }, 2000));
    const QString call = controller->state().calls().values().first().id();
    engine->setCallState(call, CallState::connected);
    still();
    click(find(QStringLiteral("callsMinimize")));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("callsBar")) != nullptr; }, 2000));
    still();
    screenshot(QStringLiteral("shell_call_at_390x900"));
    engine->setCallState(call, CallState::ended, QStringLiteral("Colgó el otro lado"));
    ASSERT_TRUE(waitUntil([&] { return controller->state().calls().isEmpty(); }, 2000));
    still();

    resizeByStepsTo({480, 600, 760, 1000, 1200, 1440});
    QQuickItem *header = find(QStringLiteral("headerBar"));
    QQuickItem *content = find(QStringLiteral("shellContent"));
    ASSERT_TRUE(header && content);
    // THEN the sections start right under the header
    EXPECT_EQ(sceneRect(content).top(), sceneRect(header).bottom());
    // AND the lines' filter bar is unfolded, its buttons clear of the search field and chips
    key(Qt::Key_1, Qt::ControlModifier);
    still();
    QQuickItem *search = find(QStringLiteral("lineSearch"));
    ASSERT_TRUE(search) << "the search field shows on a desktop window";
    EXPECT_FALSE(find(QStringLiteral("filtersToggle"))) << "no toggle on a desktop window";
    QList<QQuickItem *> blockers = findAll(QStringLiteral("statusChip"));
    blockers << search;
    for (const char *name : {"newLine", "openCentrals", "sortButton"}) {
        QQuickItem *button = find(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        for (QQuickItem *other : blockers)
            EXPECT_FALSE(sceneRect(button).intersects(sceneRect(other)))
                << name << " is covered by " << other->objectName().toStdString();
        EXPECT_LE(sceneRect(button).right(), 1440) << name;
    }
    screenshot(QStringLiteral("shell_1440x900_after_a_call_at_390"));

    // AND at 420 px "Línea" is whole inside the window
    resize(QSize(420, 900));
    QQuickItem *newLine = find(QStringLiteral("newLine"));
    ASSERT_TRUE(newLine);
    EXPECT_GE(sceneRect(newLine).left(), 0);
    EXPECT_LE(sceneRect(newLine).right(), 420);
    // AND the search and filters are folded away: the bar ends with its row of actions
    QQuickItem *bar = find(QStringLiteral("collapsibleFilters"));
    QQuickItem *lastAction = find(QStringLiteral("detailsToggle"));
    ASSERT_TRUE(bar && lastAction);
    EXPECT_LE(sceneRect(bar).bottom(), sceneRect(lastAction).bottom() + 8 + 1); // (its spacing)
    screenshot(QStringLiteral("shell_lines_420x900"));
    // AND at 700 px the line's name is shown whole
    resize(QSize(700, 900));
    QQuickItem *title = find(QStringLiteral("lineTitle"));
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->property("truncated").toBool())
        << "the name shows " << title->width() << " of " << title->implicitWidth() << " px";
    screenshot(QStringLiteral("shell_lines_700x900"));
    // AND no size on the way made a binding loop
    EXPECT_TRUE(QmlWarnings::lines().filter(QStringLiteral("Binding loop")).isEmpty())
        << QmlWarnings::lines().join(QLatin1Char('\n')).toStdString();
}

// GIVEN the shell on Teclado in a window whose engine makes asynchronous objects when told to
// (the program's window makes them between its frames) WHEN it has been shown a moment THEN
// the other sections' views are made ahead, one at a time; a section visited while its view is
// still being made is finished at once and shown; once all are made, a first visit of
// Llamadas shows the view made ahead, which works as one made on the visit.
TEST_F(ShellWindow, SectionsNotYetShown_AreMadeAheadBetweenFrames)
{
    ManualIncubation manual;
    incubation = &manual;
    show({{QStringLiteral("a"), QStringLiteral("Alfa")}});
    if (HasFatalFailure())
        return;
    ASSERT_EQ(shell->currentSection(), AppSection::dialer);
    EXPECT_FALSE(shell->hasViewOf(AppSection::lines));
    // The first one under way (Líneas, the first in order).
    ASSERT_TRUE(waitUntil([&] { return manual.incubatingObjectCount() > 0; }, 5000));
    EXPECT_FALSE(shell->hasViewOf(AppSection::lines));
    key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(shell->currentSection(), AppSection::lines);
    EXPECT_TRUE(shell->hasViewOf(AppSection::lines));
    still();
    EXPECT_TRUE(find(QStringLiteral("linesScreen")) || find(QStringLiteral("linesList")))
        << "the lines' view is not on screen";
    // The rest, in steps.
    ASSERT_TRUE(waitUntil(
        [&] {
            manual.step();
            return shell->hasViewOf(AppSection::contacts) &&
                   shell->hasViewOf(AppSection::history) && shell->hasViewOf(AppSection::settings);
        },
        10000));
    EXPECT_EQ(manual.incubatingObjectCount(), 0);
    // A call ended after the view was made shows in it.
    const QString call = connectedCall(QStringLiteral("a"), QStringLiteral("300"));
    engine->setCallState(call, CallState::ended);
    ASSERT_TRUE(waitUntil([&] { return controller->state().calls().isEmpty(); }, 2000));
    QObject *history = shell->viewOf(AppSection::history);
    key(Qt::Key_4, Qt::ControlModifier);
    still();
    EXPECT_EQ(shell->currentView(), history);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("historyCard")) != nullptr; }, 3000))
        << "Llamadas shows no card";
    QQuickItem *search = find(QStringLiteral("historySearch"));
    ASSERT_TRUE(search);
    click(search);
    type(QStringLiteral("300"));
    EXPECT_EQ(search->property("text").toString(), QStringLiteral("300"));
    EXPECT_TRUE(find(QStringLiteral("historyCard")));
    screenshot(QStringLiteral("shell_history_made_ahead"));
}

// GIVEN a phone-wide window at the program's text scale WHEN the lines' filter bar is shown
// folded and then opened THEN its toggle is round and as tall as the round actions, level with
// the first row of actions, and no control of the bar covers another or leaves the window.
TEST_F(ShellWindow, LinesFilterBar_At360_ToggleLevelWithTheActions_NothingOverlaps)
{
    show({{QStringLiteral("l1"), QStringLiteral("Recepción")},
          {QStringLiteral("l2"), QStringLiteral("Soporte")}},
         QSize(360, 800));
    key(Qt::Key_1, Qt::ControlModifier);
    still();
    QQuickItem *toggle = find(QStringLiteral("filtersToggle"));
    ASSERT_TRUE(toggle) << "the bar folds in a phone-wide window";
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "folded");
        if (open) {
            click(toggle);
            still();
        }
        QList<QQuickItem *> controls{toggle};
        for (const char *name : {"newLine", "openCentrals", "sortButton", "detailsToggle"}) {
            QQuickItem *control = find(QString::fromLatin1(name));
            ASSERT_TRUE(control) << name;
            controls << control;
        }
        if (open) {
            controls << find(QStringLiteral("lineSearch")) << findAll(QStringLiteral("statusChip"));
            ASSERT_TRUE(controls.size() > 6 && !controls.contains(nullptr));
        }
        for (int i = 0; i < controls.size(); ++i) {
            const QRectF a = sceneRect(controls[i]);
            const std::string name = controls[i]->objectName().toStdString();
            EXPECT_GE(a.left(), 0) << name;
            EXPECT_LE(a.right(), 360) << name;
            for (int j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(a.adjusted(0.5, 0.5, -0.5, -0.5).intersects(sceneRect(controls[j])))
                    << name << " covers " << controls[j]->objectName().toStdString();
        }
        QQuickItem *face = find(QStringLiteral("filtersToggleFace"));
        ASSERT_TRUE(face) << "the toggle draws its own round face";
        EXPECT_NEAR(face->property("radius").toReal(), face->width() / 2, 0.5);
        EXPECT_EQ(toggle->height(), find(QStringLiteral("sortButton"))->height());
        EXPECT_NEAR(sceneRect(toggle).center().y(),
                    sceneRect(find(QStringLiteral("newLine"))).center().y(), 1.0);
        screenshot(QString::fromLatin1(open ? "lines_filters_360_open" : "lines_filters_360"));
    }
}

// GIVEN the program's root view with one line, on Teclado, in a window whose engine makes
// asynchronous objects when told to WHEN Ajustes' view has been made ahead and the line's
// registration changes THEN the health checks are neither watched nor computed; shown on
// Ajustes they run, and once Ajustes is left they stop again, registrations changing or not.
TEST_F(ShellWindow, HealthChecks_RunOnlyWhileAjustesIsOnScreen_NotForItsViewMadeAhead)
{
    ManualIncubation manual;
    incubation = &manual;
    programRoot = true;
    show({{QStringLiteral("a"), QStringLiteral("Alfa")}});
    if (HasFatalFailure())
        return;
    HealthChecksNotifier *health = healthChecksProvider.read(app.scope());
    QSignalSpy computed(health, &HealthChecksNotifier::stateChanged);
    ASSERT_TRUE(waitUntil(
        [&] {
            manual.step();
            return shell->hasViewOf(AppSection::settings);
        },
        10000));
    EXPECT_EQ(manual.incubatingObjectCount(), 0);
    // Its view is made and not in the window.
    EXPECT_FALSE(health->isWatched());
    const auto registrationChanges = [&] {
        engine->emitRegistration(
            QStringLiteral("a"),
            RegistrationState(RegistrationStatus::failed, QStringLiteral("Service Unavailable")));
        engine->emitRegistration(QStringLiteral("a"), RegistrationState::registered());
        EXPECT_TRUE(
            waitUntil([&] { return controller->state().isRegistered(QStringLiteral("a")); }));
        settle();
    };
    registrationChanges();
    EXPECT_FALSE(health->isWatched());
    EXPECT_EQ(computed.count(), 0) << "the checks ran for a view nobody sees";

    // Shown: the checks run, and again on a registration change.
    key(Qt::Key_5, Qt::ControlModifier);
    still();
    EXPECT_TRUE(health->isWatched());
    ASSERT_TRUE(waitUntil([&] { return health->state().checks && !health->state().computing; }));
    const qsizetype whileShown = computed.count();
    registrationChanges();
    ASSERT_TRUE(waitUntil([&] { return !health->state().computing; }));
    EXPECT_GT(computed.count(), whileShown);
    screenshot(QStringLiteral("shell_settings_health_shown"));

    // Left for Teclado: nothing runs any more.
    key(Qt::Key_2, Qt::ControlModifier);
    still();
    EXPECT_FALSE(health->isWatched());
    const qsizetype afterLeaving = computed.count();
    registrationChanges();
    EXPECT_EQ(computed.count(), afterLeaving);
}

// GIVEN the shell in a window maximised on a large monitor (1920x1050 logical pixels) WHEN it
// is classified through the program's own metrics of the window THEN it is a desktop of that
// logical size, not a large desktop: the texts at the desktop's scale, the drawer not held
// open as a large desktop's is.
TEST_F(ShellWindow, MaximisedOnALargeMonitor_ADesktopByItsLogicalSize)
{
    show({{QStringLiteral("a"), QStringLiteral("Alfa")}}, QSize(1920, 1050));
    if (HasFatalFailure())
        return;
    const morvane::MorvaneScreenMetrics metrics = morvane::metricsOf(window.get());
    ASSERT_TRUE(metrics.diagonalInches);
    EXPECT_NEAR(*metrics.diagonalInches, 13.7, 0.05);
    EXPECT_EQ(morvane::MorvaneScreenQueries::deviceProfile(metrics),
              morvane::MorvaneDeviceProfile::desktopLandscape);
    EXPECT_DOUBLE_EQ(morvane::MorvaneThemeManager::shared()->textScale(),
                     morvane::MorvaneDeviceProfileManager::shared()
                         ->getConfig(morvane::MorvaneDeviceProfile::desktopLandscape)
                         .fontScale);
    QQuickItem *scope = find(QStringLiteral("appShellScope"));
    ASSERT_TRUE(scope);
    EXPECT_FALSE(scope->property("isLargeDesktop").toBool());
    screenshot(QStringLiteral("shell_1920x1050"));
}

// GIVEN the shell on a desktop-wide window THEN the drawer's list keeps 12 at its sides and 8
// at its top from the drawer's edges (the 1-wide border line beyond the right inset).
TEST_F(ShellWindow, Drawer_TheListInsetTwelveAtTheSidesEightAtTopAndBottom)
{
    show({{QStringLiteral("a"), QStringLiteral("Alfa")}});
    if (HasFatalFailure())
        return;
    QQuickItem *drawer = find(QStringLiteral("navigationDrawer"));
    QQuickItem *list = find(QStringLiteral("drawerList"));
    const QList<QQuickItem *> tiles = findAll(QStringLiteral("drawerTile"));
    ASSERT_TRUE(drawer && list);
    ASSERT_EQ(tiles.size(), 5);
    const QRectF outer = sceneRect(drawer);
    const QRectF inner = sceneRect(list);
    EXPECT_EQ(inner.left() - outer.left(), 12);
    EXPECT_EQ(outer.right() - inner.right(), 12 + 1);
    EXPECT_EQ(inner.top() - outer.top(), 8);
    EXPECT_EQ(outer.bottom() - inner.bottom(), 8);
    EXPECT_EQ(sceneRect(tiles.first()).left(), inner.left());
    EXPECT_EQ(sceneRect(tiles.first()).top(), inner.top());
    EXPECT_EQ(sceneRect(tiles.first()).width(), inner.width());
}

// GIVEN a line that rings, shown in Líneas WHEN the row is looked at THEN its "Atender" is
// the calls' green answer button (0xFFC8E6C9 with 0xFF1B5E20), drawn so.
TEST_F(ShellWindow, LinesRow_RingingLine_AtenderInTheGreenAnswerStyle)
{
    show({{QStringLiteral("a"), QStringLiteral("Alfa")}});
    if (HasFatalFailure())
        return;
    key(Qt::Key_1, Qt::ControlModifier);
    engine->ringIncoming(QStringLiteral("a"), QStringLiteral("sip:300@pbx.test"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("answerButton")) != nullptr; }, 3000));
    still();
    QQuickItem *answer = find(QStringLiteral("answerButton"));
    EXPECT_EQ(answer->property("text").toString(), QStringLiteral("Atender"));
    EXPECT_EQ(answer->property("fill").value<QColor>(), QColor::fromRgba(0xFFC8E6C9));
    EXPECT_EQ(answer->property("ink").value<QColor>(), QColor::fromRgba(0xFF1B5E20));
    // Drawn so: a point of its background beside its label.
    const QRectF box = sceneRect(answer);
    const QImage frame = window->grabWindow();
    EXPECT_EQ(QColor(frame.pixel(QPointF(box.right() - 8, box.center().y()).toPoint())).rgb(),
              QColor::fromRgba(0xFFC8E6C9).rgb());
    screenshot(QStringLiteral("shell_lines_ringing_answer"));
}

// GIVEN the shell on screen WHEN a call rings, a second one rings, and both end THEN the
// header's entries say so at each step, each change read as it was made (not the one before).
TEST_F(ShellWindow, Header_CallsRingAndEnd_ItsEntriesFollowEachChange)
{
    show({{QStringLiteral("a"), QStringLiteral("Alfa")},
          {QStringLiteral("b"), QStringLiteral("Beta")}});
    if (HasFatalFailure())
        return;
    const auto shownTips = [&] {
        QStringList tips;
        for (QQuickItem *entry : findAll(QStringLiteral("headerEntry")))
            tips << entry->property("tip").toString();
        return tips;
    };
    const auto ringingTip = [&]() -> QString {
        for (const QString &tip : shownTips())
            if (tip.endsWith(QStringLiteral(" sonando")))
                return tip;
        return {};
    };
    still();
    ASSERT_TRUE(ringingTip().isEmpty()) << shownTips().join(QStringLiteral(" | ")).toStdString();
    const SipCall first =
        engine->ringIncoming(QStringLiteral("a"), QStringLiteral("sip:301@pbx.test"));
    EXPECT_TRUE(waitUntil([&] { return ringingTip() == QStringLiteral("1 sonando"); }, 3000))
        << shownTips().join(QStringLiteral(" | ")).toStdString();
    still();
    screenshot(QStringLiteral("shell_header_one_ringing"));
    const SipCall second =
        engine->ringIncoming(QStringLiteral("b"), QStringLiteral("sip:302@pbx.test"));
    EXPECT_TRUE(waitUntil([&] { return ringingTip() == QStringLiteral("2 sonando"); }, 3000))
        << shownTips().join(QStringLiteral(" | ")).toStdString();
    engine->setCallState(first.id(), CallState::ended, QStringLiteral("Colgó el otro lado"));
    EXPECT_TRUE(waitUntil([&] { return ringingTip() == QStringLiteral("1 sonando"); }, 3000))
        << shownTips().join(QStringLiteral(" | ")).toStdString();
    engine->setCallState(second.id(), CallState::ended, QStringLiteral("Colgó el otro lado"));
    EXPECT_TRUE(waitUntil([&] { return ringingTip().isEmpty(); }, 3000))
        << shownTips().join(QStringLiteral(" | ")).toStdString();
}

// GIVEN a line whose registration failed WHEN Líneas shows its details ("Mostrar detalles")
// THEN the row still shows the registration status with the error text, above the details,
// nothing overlapping and all inside the row.
TEST_F(ShellWindow, LinesDetails_StatusAndErrorStayShown)
{
    show({{QStringLiteral("a"), QStringLiteral("Alfa")}});
    if (HasFatalFailure())
        return;
    key(Qt::Key_1, Qt::ControlModifier);
    engine->emitRegistration(
        QStringLiteral("a"),
        RegistrationState(RegistrationStatus::failed, QStringLiteral("403 Forbidden")));
    ASSERT_TRUE(waitUntil(
        [&] {
            QQuickItem *status = find(QStringLiteral("lineStatus"));
            return status &&
                   status->property("text").toString() == QLatin1String("Error: 403 Forbidden");
        },
        3000));
    click(find(QStringLiteral("detailsToggle")));
    still();
    QQuickItem *status = find(QStringLiteral("lineStatus"));
    QQuickItem *details = find(QStringLiteral("lineDetails"));
    QQuickItem *lastCall = find(QStringLiteral("lineLastCall"));
    QQuickItem *title = find(QStringLiteral("lineTitle"));
    ASSERT_TRUE(status) << "the status is gone with the details shown";
    ASSERT_TRUE(details && lastCall && title);
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Error: 403 Forbidden"));
    EXPECT_FALSE(status->property("truncated").toBool());
    EXPECT_LE(sceneRect(title).bottom(), sceneRect(status).top());
    EXPECT_LE(sceneRect(status).bottom(), sceneRect(details).top());
    EXPECT_LE(sceneRect(details).bottom(), sceneRect(lastCall).top());
    QQuickItem *row = title;
    while (row && row->objectName() != QLatin1String("lineRow"))
        row = row->parentItem();
    ASSERT_TRUE(row);
    EXPECT_LE(sceneRect(lastCall).bottom(), sceneRect(row).bottom());
    EXPECT_GE(sceneRect(title).top(), sceneRect(row).top());
    screenshot(QStringLiteral("shell_lines_details_failed"));
}

// GIVEN a connected call on its card in the calls column WHEN the microphone is muted THEN the
// control reads "Activar mic." whole, not cut, and so does "Activar parlante".
TEST_F(ShellWindow, CallCard_MutedLabels_ShownWhole)
{
    show({{QStringLiteral("a"), QStringLiteral("Alfa")}});
    if (HasFatalFailure())
        return;
    connectedCall(QStringLiteral("a"));
    still();
    click(find(QStringLiteral("control_Silenciar")));
    click(find(QStringLiteral("control_Parlante")));
    ASSERT_TRUE(waitUntil(
        [&] {
            return find(QStringLiteral("caption_Activar mic.")) &&
                   find(QStringLiteral("caption_Activar parlante"));
        },
        3000));
    still();
    for (const char *name :
         {"caption_Activar mic.", "caption_Activar parlante", "caption_Espera"}) {
        QQuickItem *caption = find(QString::fromLatin1(name));
        ASSERT_TRUE(caption) << name;
        EXPECT_FALSE(caption->property("truncated").toBool()) << name;
    }
    screenshot(QStringLiteral("shell_call_card_muted"));
}

// GIVEN a connected call, and another ringing WHEN the pointer rests on a microphone button and
// it is clicked THEN its tooltip says what a click does now: on the call's card "Silenciar",
// then "Activar mic.", then "Silenciar" again; on the ringing call's card "Atender con el
// micrófono silenciado", then "Activar micrófono".
TEST_F(ShellWindow, CallCards_MuteTooltipFollowsTheToggle)
{
    programRoot = true; // the program's own root view, as shipped
    hoverAsOnADesktop();
    show({{QStringLiteral("a"), QStringLiteral("Alfa")},
          {QStringLiteral("b"), QStringLiteral("Beta")}});
    if (HasFatalFailure())
        return;
    connectedCall(QStringLiteral("a"));
    engine->ringIncoming(QStringLiteral("b"), QStringLiteral("sip:501@pbx.test"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("incomingMic")); }, 3000));
    still();
    struct Case
    {
        const char *button;
        std::vector<const char *> tips;
        const char *picture;
    };
    const QList<Case> cases{
        {"control_Silenciar",
         {"Silenciar", "Activar mic.", "Silenciar"},
         "shell_mute_tooltip_call_card_muted"},
        {"incomingMic",
         {"Atender con el micrófono silenciado", "Activar micrófono",
          "Atender con el micrófono silenciado"},
         "shell_mute_tooltip_ringing_card_muted"},
    };
    for (const Case &c : cases) {
        QQuickItem *mute = find(QString::fromLatin1(c.button));
        ASSERT_TRUE(mute) << c.button;
        const QPoint at = sceneRect(mute).center().toPoint();
        QTest::mouseMove(window.get(), at - QPoint(0, 60));
        settle();
        QTest::mouseMove(window.get(), at);
        for (size_t i = 0; i < c.tips.size(); ++i) {
            if (i > 0)
                clickAt(at);
            EXPECT_TRUE(waitUntil(
                [&] { return shownTipTexts() == QStringList{QString::fromUtf8(c.tips[i])}; }, 3000))
                << c.button << ": shown "
                << shownTipTexts().join(QStringLiteral(", ")).toStdString() << "; wanted "
                << c.tips[i];
            if (i == 1)
                screenshot(QString::fromLatin1(c.picture));
        }
    }
}

// GIVEN the docked drawer WHEN the pointer rests on each section's tile THEN that section's
// name shows beside that tile, level with it, over no other tile.
TEST_F(ShellWindow, DrawerTooltip_BesideItsOwnTile)
{
    hoverAsOnADesktop();
    show({{QStringLiteral("a"), QStringLiteral("Alfa")}});
    if (HasFatalFailure())
        return;
    const QList<QQuickItem *> tiles = findAll(QStringLiteral("drawerTile"));
    ASSERT_EQ(tiles.size(), 5);
    for (int i = 0; i < tiles.size(); ++i) {
        const QRectF tile = sceneRect(tiles[i]);
        const QString label =
            tiles[i]->property("item").value<QObject *>()->property("label").toString();
        QTest::mouseMove(window.get(), tile.center().toPoint());
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto tips = shownTips();
                return tips.size() == 1 && tips.first().first == label;
            },
            3000))
            << label.toStdString() << ": "
            << shownTipTexts().join(QStringLiteral(", ")).toStdString();
        const QRectF tip = shownTips().first().second;
        EXPECT_NEAR(tip.center().y(), tile.center().y(), 1.0) << label.toStdString();
        for (QQuickItem *other : tiles) {
            if (other != tiles[i]) {
                EXPECT_FALSE(tip.intersects(sceneRect(other)))
                    << label.toStdString() << "'s tooltip lies over another tile";
            }
        }
        if (i == 2)
            screenshot(QStringLiteral("shell_drawer_tooltip"));
        // (away from the drawer, so the next tile's tooltip is the only one)
        QTest::mouseMove(window.get(), QPoint(window->width() / 2, window->height() - 5));
        ASSERT_TRUE(waitUntil([&] { return shownTips().isEmpty(); }, 3000));
    }
}

// GIVEN a call placed WHEN the server refuses it with "404 Not Found" THEN the toast says what
// that means in Spanish, with the code, drawn whole.
TEST_F(ShellWindow, FailedCall_ToastGivesTheStatusInSpanish)
{
    show({{QStringLiteral("a"), QStringLiteral("Alfa")}});
    if (HasFatalFailure())
        return;
    const auto placed = await(controller->call(QStringLiteral("1001"), QStringLiteral("a")));
    ASSERT_TRUE(placed.isSuccess());
    engine->setCallState(placed.value().id(), CallState::failed, QStringLiteral("404 Not Found"));
    const auto toast = [&] {
        morvane::MorvaneToastQueue *queue = morvane::MorvaneToast::queueOf(window.get());
        return queue ? queue->message() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }, 3000));
    EXPECT_EQ(toast(), QStringLiteral("1001: No encontrado (404)"));
    still();
    screenshot(QStringLiteral("shell_failed_call_toast"));
}

// GIVEN a held call in the calls column, on a line with a long name WHEN the column shows its
// tile THEN the talk time is shown whole after the line (the line's name gives way).
TEST_F(ShellWindow, HeldTile_TalkTimeShownWhole)
{
    show({{QStringLiteral("a"), QStringLiteral("Recepción principal del edificio")}});
    if (HasFatalFailure())
        return;
    const QString held = connectedCall(QStringLiteral("a"));
    engine->setCallState(held, CallState::held);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("heldTile_") + held); }, 3000));
    still();
    QQuickItem *tile = find(QStringLiteral("heldTile_") + held);
    QQuickItem *time = find(QStringLiteral("tileTime"), tile);
    QQuickItem *line = find(QStringLiteral("tileDetail"), tile);
    ASSERT_TRUE(time);
    ASSERT_TRUE(line);
    EXPECT_TRUE(time->property("text").toString().contains(
        QRegularExpression(QStringLiteral("^ · \\d{2}:\\d{2}$"))))
        << time->property("text").toString().toStdString();
    EXPECT_FALSE(time->property("truncated").toBool());
    EXPECT_TRUE(line->property("text").toString().startsWith(QStringLiteral("Recepción")));
    // Both inside the space left of the tile's buttons.
    const QRectF timeAt = sceneRect(time);
    const QRectF resume = sceneRect(find(QStringLiteral("tileResume"), tile));
    const QRectF hangup = sceneRect(find(QStringLiteral("tileHangup"), tile));
    EXPECT_LE(timeAt.left() + time->property("implicitWidth").toReal(),
              std::min(resume.left(), hangup.left()));
    screenshot(QStringLiteral("shell_held_tile"));
}

// GIVEN the shell on Teclado in a desktop window WHEN the window narrows to 400 px, the dial
// pad scaled down to fit, and widens back THEN the Teclado pane's header is as it was, its pin
// button back, and the dial pad drawn whole at both widths.
TEST_F(ShellWindow, Teclado_NarrowThenWideAgain_HeaderAndPinAsBefore)
{
    show({{QStringLiteral("a"), QStringLiteral("Alfa")}});
    if (HasFatalFailure())
        return;
    QQuickItem *header = findIn(QStringLiteral("dynamicPane"), QStringLiteral("paneHeader"));
    ASSERT_TRUE(header);
    const qreal wideHeight = header->height();
    ASSERT_TRUE(findIn(QStringLiteral("dynamicPane"), QStringLiteral("panePin")));
    screenshot(QStringLiteral("shell_dialer_wide"));

    resize(QSize(400, 800));
    screenshot(QStringLiteral("shell_dialer_400"));
    // The number's card keeps its 1-pixel border line along its whole top edge.
    QQuickItem *number = find(QStringLiteral("dialerNumberField"));
    ASSERT_TRUE(number && number->parentItem());
    QQuickItem *card = number->parentItem();
    while (card && !QString::fromLatin1(card->metaObject()->className())
                        .startsWith(QStringLiteral("MorvaneCard")))
        card = card->parentItem();
    ASSERT_TRUE(card);
    const QRectF edge = sceneRect(card);
    const QImage frame = window->grabWindow();
    const int inside = qGray(frame.pixel(int(edge.center().x()), int(edge.top()) + 6));
    int missing = 0;
    for (int x = int(edge.left() + edge.width() * 0.2); x < int(edge.right() - edge.width() * 0.2);
         ++x) {
        int darkest = 255;
        for (int y = int(edge.top()) - 1; y <= int(edge.top()) + 2; ++y)
            darkest = std::min(darkest, qGray(frame.pixel(x, y)));
        if (darkest > inside - 6)
            ++missing;
    }
    EXPECT_EQ(missing, 0) << "columns of the number card's top edge without its line";
    header = findIn(QStringLiteral("dynamicPane"), QStringLiteral("paneHeader"));
    ASSERT_TRUE(header);
    EXPECT_FALSE(findIn(QStringLiteral("dynamicPane"), QStringLiteral("panePin")))
        << "no pinning in a phone-wide window";

    resize(QSize(1440, 900));
    header = findIn(QStringLiteral("dynamicPane"), QStringLiteral("paneHeader"));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->height(), wideHeight);
    EXPECT_TRUE(findIn(QStringLiteral("dynamicPane"), QStringLiteral("panePin")))
        << "the pin is back";
    screenshot(QStringLiteral("shell_dialer_wide_again"));
}
