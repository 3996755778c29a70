/*
 * Drives the Morvane shell, header, footer, drawer, logo and splash through real QML documents in
 * a window, then checks geometry, visibility, texts, signals and haptic counts. A test loads a
 * document, finds its parts by object name, sends clicks, keys or property changes, lets the
 * window settle, and only then reads the result. Tests of the whole frame share one document
 * through loadShell(), while tests of a single part load a small document of their own. A test
 * that needs other settings installs a merged configuration before it loads its view. Haptics, the
 * screen object and the configuration are shared by the process, so the fixture resets them around
 * each test.
 */
#include "view_test_support.h"
#include <vtest/quick_hands.h>

#include "config/morvane_config.h"
#include "core/morvane.h"
#include "core/screen/morvane_screen.h"
#include "haptics/morvane_haptics.h"
#include "toast/morvane_toast.h"
#include "workspace/morvane_workspace_controller.h"

#include <QElapsedTimer>
#include <QImage>
#include <QQmlProperty>
#include <QTemporaryDir>

#include <cmath>

using namespace morvane;

namespace {

// The softphone's frame as it will be built: its header, five sections in a drawer and a
// footer, and a workspace as content.
const QByteArray shellDocument = R"(
import QtQuick
import Morvane.Ui
Item {
    id: root
    property int settingsOpened: 0
    property int selected: 0
    property var picks: []
    property bool menuShown: true
    property alias shell: shell
    property MorvaneWorkspaceController workspace: MorvaneWorkspaceController {}
    property list<QtObject> sections: [
        MorvaneSectionItem { sectionId: "lines"; label: "Líneas"; icon: "call"; badgeCount: 2 },
        MorvaneSectionItem { sectionId: "dialer"; label: "Teclado"; icon: "dialpad" },
        MorvaneSectionItem { sectionId: "contacts"; label: "Agenda"; icon: "contacts" },
        MorvaneSectionItem { sectionId: "history"; label: "Llamadas"; icon: "history"; badgeCount: 250 },
        MorvaneSectionItem { sectionId: "settings"; label: "Ajustes"; icon: "settings" }
    ]
    function choose(i) { picks = picks.concat([i]); selected = i }
    MorvaneAppShell {
        id: shell
        anchors.fill: parent
        workspaceController: root.workspace
        onOpenSettings: root.settingsOpened += 1
        header: MorvanerHeaderBar {
            title: "Vintor Doduror"
            showMenuButton: root.menuShown
            notificationItems: [
                MorvaneNotificationItem { icon: "ring_volume"; type: MorvaneNotificationType.DynamicOnMessage; count: 1; tooltip: "Llamadas entrantes"; badgeType: MorvaneBadgeType.Error },
                MorvaneNotificationItem { icon: "phone_forwarded"; type: MorvaneNotificationType.DynamicOnMessage; count: 0; tooltip: "Llamadas salientes" },
                MorvaneNotificationItem { icon: "phone_in_talk"; type: MorvaneNotificationType.DynamicOnMessage; count: 1; tooltip: "Llamadas en curso"; badgeType: MorvaneBadgeType.Success },
                MorvaneNotificationItem { icon: "lan"; tooltip: "Líneas registradas: 3 de 4"; count: 3; badgeType: MorvaneBadgeType.Info },
                MorvaneNotificationItem { icon: "history"; tooltip: "Historial de llamadas"; count: 4 }
            ]
        }
        drawer: MorvaneNavigationDrawer {
            items: root.sections
            selectedIndex: root.selected
            insetLeft: 12; insetRight: 12; insetTop: 8; insetBottom: 8
            onSelect: (i) => root.choose(i)
        }
        footer: MorvaneFooterBar {
            items: root.sections
            selectedIndex: root.selected
            onSelect: (i) => root.choose(i)
        }
        body: MorvaneWorkspaceContainer {
            objectName: "workspace"
            controller: root.workspace
            child: Rectangle {
                objectName: "sectionContent"
                color: Theme.colors.surface
                Column {
                    x: 32; y: 28; spacing: 16
                    width: parent.width - 64
                    Text {
                        text: root.sections[root.selected].label
                        font.pixelSize: Theme.text.headlineSmall.size
                        font.weight: 700
                        color: Theme.colors.onSurface
                    }
                    Repeater {
                        model: ["Central Norte · 2001", "Central Norte · 2002", "Oficina Sur · 310"]
                        MorvaneCard {
                            width: Math.min(parent.width, 560); height: 64
                            Row {
                                x: 16; anchors.verticalCenter: parent.verticalCenter; spacing: 12
                                MorvaneIcon { icon: "call"; color: Theme.colors.primary; anchors.verticalCenter: parent.verticalCenter }
                                Text { text: modelData; font.pixelSize: 15; font.weight: 600; color: Theme.colors.onSurface; anchors.verticalCenter: parent.verticalCenter }
                            }
                        }
                    }
                }
            }
        }
    }
    MorvaneToastHost { bottomInset: shell.footerHeight }
}
)";

} // namespace

// drawerOpen(), docked() and footerShown() read through the shell pointer, so they may be used
// only after loadShell() has succeeded. Tests that call load() with their own document leave the
// pointer null and must stay with find(), sceneRect() and the other helpers.
class ShellView : public ViewFixture
{
protected:
    // Haptic counts are compared as absolute numbers, so a record left by an earlier test would
    // shift them. The clearing follows the base set-up, so it also drops whatever was recorded
    // during it.
    void SetUp() override
    {
        ViewFixture::SetUp();
        MorvaneScreen::instance()->resetForTesting();
        MorvaneHaptics::shared()->clear();
    }
    // Several tests install a configuration for the whole process, such as a header limit of 3 or
    // another app name. The reset keeps it from reaching the next test, and it comes last, after
    // the base fixture has finished with the views.
    void TearDown() override
    {
        ViewFixture::TearDown();
        Morvane::resetForTesting();
    }
    // Returns the document's root, which tests need for changing menuShown or reading selected and
    // settingsOpened, and keeps the inner shell in the member. The menu flag goes in with the load
    // itself. On a failed load the result is null and the shell pointer stays unset, so callers
    // assert before going on.
    QQuickItem *loadShell(QSize size, bool menuShown = true)
    {
        QQuickItem *root = load(shellDocument, {{QStringLiteral("menuShown"), menuShown}}, size);
        if (root)
            shell = root->property("shell").value<QQuickItem *>();
        return root;
    }
    // The new size reaches the items only through the event loop. Without settling, the next check
    // would read the layout of the old size.
    void resize(QSize size)
    {
        window->resize(size);
        vtest::settle(*window);
    }
    bool drawerOpen() const { return shell->property("drawerOpen").toBool(); }
    bool docked() const { return shell->property("drawerDocked").toBool(); }
    bool footerShown() const { return shell->property("footerShown").toBool(); }
    // Gives false both for an item that is hidden and for one that does not exist. An expectation
    // of false therefore also passes when the name is wrong, so a renamed item needs its name
    // changed here too. isVisible() also counts hidden ancestors.
    bool visible(const char *name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }
    void click(QQuickItem *item) { vtest::click(*window, item); }
    // The point is in window coordinates. It serves for hitting a chosen part of an item that
    // something else partly covers, such as the scrim beside the open drawer.
    void clickAt(QPoint point)
    {
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, point);
        vtest::settle(*window);
    }
    // ToolTip.text is an attached property, which a plain property() call does not reach.
    // QQmlProperty resolves the ToolTip name through the item's own QML context, where the import
    // is known.
    static QString tip(QQuickItem *item)
    {
        return QQmlProperty::read(item, QStringLiteral("ToolTip.text"), qmlContext(item))
            .toString();
    }
    // Counts only selection haptics, and those since the last clear(). A test that wants the
    // effect of one action clears the record just before it.
    static int haptics() { return MorvaneHaptics::shared()->count(MorvaneHaptic::selection); }

    // Belongs to the loaded document, not to the fixture. It stays null in tests that do not go
    // through loadShell().
    QQuickItem *shell = nullptr;
};

// At 160 logical pixels an inch 2400x1500 is 17.7 inches across: a large desktop; 1200x780
// (8.9 inches, its sides a desktop's) docks its drawer; 590x1500 (10.1 inches) is a compact
// desktop; 390x844 a phone.
TEST_F(ShellView, LargeDesktopKeepsTheDrawerDockedWithoutMenuOrFooter)
{
    ASSERT_TRUE(loadShell({2400, 1500}));
    EXPECT_TRUE(drawerOpen());
    EXPECT_TRUE(docked());
    EXPECT_FALSE(visible("headerMenu")) << "the shell's header hides it on a large desktop";
    EXPECT_FALSE(footerShown());
    // The header takes 57, its 56 plus a 1 pixel divider, which leaves 1500 - 57 = 1443 for the
    // content. The drawer is 260 wide, so the body gets 2400 - 260 = 2140. The border line lies at
    // 259, inside the drawer, and the body starts right after it.
    EXPECT_EQ(sceneRect(find("navigationDrawer")), QRectF(0, 57, 260, 1443));
    EXPECT_EQ(sceneRect(find("shellBodySlot")), QRectF(260, 57, 2140, 1443));
    EXPECT_EQ(sceneRect(find("drawerBorder")), QRectF(259, 57, 1, 1443)) << "its right edge line";
    EXPECT_EQ(sceneRect(find("headerTitle")).left(), 16 + 24 + 8)
        << "16 from the edge, then the logo";

    // The menu action does nothing on a large desktop.
    MorvaneHaptics::shared()->clear();
    // With the menu button hidden there is nothing to click, so the action is called by name on
    // the shell's layout object.
    QMetaObject::invokeMethod(shell->property("layout").value<QObject *>(), "toggleNavDrawer");
    EXPECT_TRUE(drawerOpen());
    EXPECT_EQ(haptics(), 0);

    // Picking a tile switches the section and the drawer stays.
    click(findAll("drawerTile").at(2));
    // The pointer returned by loadShell() was not kept here, so the root is reached as the shell's
    // parent. The index got there by way of the drawer's onSelect and the root's choose().
    EXPECT_EQ(find("appShell")->parentItem()->property("selected").toInt(), 2);
    EXPECT_TRUE(drawerOpen());
    screenshot(QStringLiteral("shell_desktop_2400x1500"));
}

TEST_F(ShellView, DesktopMenuClosesTheDockedDrawerAndTheFooterStaysHidden)
{
    // Nobody has touched the drawer yet, and at this size it starts open and docked, unlike in the
    // compact window, where it starts closed.
    ASSERT_TRUE(loadShell({1200, 780}));
    EXPECT_TRUE(docked());
    ASSERT_TRUE(visible("headerMenu"));
    EXPECT_EQ(tip(find("headerMenu")), QStringLiteral("Cerrar navegación"));
    click(find("headerMenu"));
    EXPECT_EQ(tip(find("headerMenu")), QStringLiteral("Abrir navegación"));
    EXPECT_FALSE(drawerOpen());
    // This is the only click since SetUp() cleared the record, so both haptics belong to it.
    EXPECT_EQ(haptics(), 2) << "the header's press and the shell's toggle";
    // The footer needs two things at once, a closed drawer and no menu button. Here only the first
    // is met.
    EXPECT_FALSE(footerShown()) << "the menu button is shown";
    // A closed drawer gives its 260 back, so the body starts at the window's left edge.
    EXPECT_EQ(sceneRect(find("shellBodySlot")).left(), 0);
    click(find("headerMenu"));
    EXPECT_TRUE(docked());

    // The user's choice holds across resizes.
    click(find("headerMenu"));
    // The last click closed the drawer, and that choice must outlive the new layout pass. Falling
    // back to the default for the size would lose it.
    resize({1100, 760});
    EXPECT_FALSE(drawerOpen());
}

TEST_F(ShellView, CompactWindowFloatsTheDrawerOverAScrim)
{
    ASSERT_TRUE(loadShell({590, 1500}));
    EXPECT_FALSE(drawerOpen()) << "untouched: not dockable, so closed";
    click(find("headerMenu"));
    ASSERT_TRUE(drawerOpen());
    EXPECT_FALSE(docked());
    EXPECT_TRUE(visible("shellScrim"));
    EXPECT_EQ(sceneRect(find("navigationDrawer")).width(), 260);
    // Both rectangles are compared as a whole, so the header above the content must stay free of
    // the scrim and its menu button reachable.
    EXPECT_EQ(sceneRect(find("shellScrim")), sceneRect(find("shellContent")))
        << "the scrim covers the content only";
    EXPECT_EQ(find("shellScrim")->property("color").value<QColor>().alpha(), 110);
    screenshot(QStringLiteral("shell_compact_drawer"));

    MorvaneHaptics::shared()->clear();
    // The point lies right of the 260 wide drawer and below the 57 high header, so it can hit only
    // the scrim.
    clickAt({500, 600});
    EXPECT_FALSE(drawerOpen()) << "a tap on the scrim closes it";
    EXPECT_EQ(haptics(), 1);
    // The drawer is already closed at this point. The count must stay at the 1 from the tap, which
    // shows that the haptic belongs to a change of state and not to the call.
    QMetaObject::invokeMethod(find("appShellScope"), "closeNavDrawer");
    EXPECT_EQ(haptics(), 1) << "closing a closed drawer plays nothing";

    // Left open, it stays open and floating after the window narrows from a desktop.
    resize({1200, 780});
    // The tap on the scrim left the drawer closed by choice, so this click opens it, docked at
    // this width. The next two close and reopen it, so the last choice before the window narrows
    // is an explicit open. That is why it then floats at 590, where an untouched drawer would be
    // closed.
    click(find("headerMenu"));
    EXPECT_TRUE(docked());
    click(find("headerMenu"));
    click(find("headerMenu"));
    resize({590, 1500});
    EXPECT_TRUE(drawerOpen());
    EXPECT_TRUE(visible("shellScrim"));
}

TEST_F(ShellView, PhoneDrawerSpansTheWidthAndClosesAfterAPick)
{
    ASSERT_TRUE(loadShell({390, 844}));
    EXPECT_FALSE(footerShown()) << "the menu button is shown";
    click(find("headerMenu"));
    ASSERT_TRUE(drawerOpen());
    // The drawer takes the full 390 instead of its usual 260. Nothing of the content is left
    // beside it, so neither a scrim nor an edge line is drawn.
    EXPECT_EQ(sceneRect(find("navigationDrawer")).width(), 390);
    EXPECT_FALSE(visible("shellScrim"));
    EXPECT_FALSE(visible("drawerBorder"));
    // A pick closes this drawer because it hides the section just chosen. The docked one of the
    // large desktop stays open after the same click.
    click(findAll("drawerTile").at(1));
    EXPECT_FALSE(drawerOpen());
}

TEST_F(ShellView, FooterShowsOnlyWithTheDrawerClosedAndNoMenuButton)
{
    // The menu button is left out from the start and a phone's drawer starts closed, so both
    // conditions for the footer hold without any click.
    QQuickItem *root = loadShell({390, 844}, false);
    ASSERT_TRUE(root);
    EXPECT_FALSE(visible("headerMenu"));
    EXPECT_TRUE(footerShown());
    const QRectF footer = sceneRect(find("footerBar"));
    EXPECT_EQ(footer.bottom(), 844);
    EXPECT_EQ(sceneRect(find("shellContent")).bottom(), footer.top())
        << "the content ends where the footer starts";
    screenshot(QStringLiteral("shell_phone_390x844"));

    // Changes the live document. The header's showMenuButton is bound to this property, so the
    // button comes back, the footer goes, and the content must grow down to 844 again.
    root->setProperty("menuShown", true);
    vtest::settle(*window);
    EXPECT_FALSE(footerShown());
    EXPECT_EQ(sceneRect(find("shellContent")).bottom(), 844);
}

// GIVEN the phone's shell with its footer shown WHEN a toast is shown THEN it floats 16 above
// the footer, which stays uncovered; with the footer hidden it lies 16 above the window's edge.
TEST_F(ShellView, TheToastFloatsAboveTheFooter)
{
    QQuickItem *root = loadShell({390, 844}, false);
    ASSERT_TRUE(root);
    ASSERT_TRUE(footerShown());
    QQuickItem *toast = find("toast");
    ASSERT_TRUE(toast);
    // The toast is asked for from an item deep inside the workspace, not from the host itself. The
    // call reports whether it was shown, and without that the wait below would only time out.
    ASSERT_TRUE(MorvaneToast::show(find("sectionContent"), QStringLiteral("1001: no existe (404)"),
                                   ToastType::error));
    // Polls for up to 2 seconds until the toast is visible, almost fully opaque and within half a
    // pixel of the wanted bottom edge. All three must hold in the same poll, so a toast still
    // fading in or still on its way does not count.
    const auto shownAt = [&](double bottom) {
        return vtest::waitUntil(
            [&] {
                return toast->isVisible() && toast->property("opacity").toDouble() > 0.99 &&
                       std::abs(sceneRect(toast).bottom() - bottom) < 0.5;
            },
            2000);
    };
    // Read before the footer is hidden further down, since the first expectation depends on where
    // it stands now.
    const QRectF footer = sceneRect(find("footerBar"));
    EXPECT_TRUE(shownAt(footer.top() - 16))
        << "toast bottom " << sceneRect(toast).bottom() << ", footer top " << footer.top();
    screenshot(QStringLiteral("shell_phone_toast_above_footer"));

    // Showing the menu button hides the footer. The host's bottomInset is bound to
    // shell.footerHeight, so the next toast must come to rest at 844 - 16 = 828.
    root->setProperty("menuShown", true);
    vtest::settle(*window);
    ASSERT_FALSE(footerShown());
    MorvaneToast::show(find("sectionContent"), QStringLiteral("Archivo guardado"),
                       ToastType::success);
    EXPECT_TRUE(shownAt(844 - 16)) << "toast bottom " << sceneRect(toast).bottom();
}

TEST_F(ShellView, KeyboardScopeShortcuts)
{
    QQuickItem *root = loadShell({1200, 780});
    ASSERT_TRUE(root);
    auto *workspace = root->property("workspace").value<MorvaneWorkspaceController *>();
    ASSERT_TRUE(workspace);

    // Ctrl and Meta each open the settings on their own, which makes 2. The two presses after
    // them, one with Shift added and one with no modifier, must leave the count there.
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::MetaModifier);
    EXPECT_EQ(root->property("settingsOpened").toInt(), 2);
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window.get(), Qt::Key_Comma);
    EXPECT_EQ(root->property("settingsOpened").toInt(), 2) << "no other modifier may be held";
    QTest::keyPress(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    // keyClick() sends no auto-repeat, so the event is built by hand with its last argument,
    // autorep, set to true. The press before it brings the count to 3 and the repeat to 4, while
    // the release adds nothing.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, QString(), true);
    QCoreApplication::sendEvent(window.get(), &repeat);
    QTest::keyRelease(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(root->property("settingsOpened").toInt(), 4) << "auto-repeat fires too";

    // One screen: the haptic, nothing else.
    MorvaneHaptics::shared()->clear();
    QTest::keyClick(window.get(), Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_EQ(haptics(), 1);
    EXPECT_FALSE(workspace->isSplit());

    // The split begins once the controller has both a pinned and a dynamic screen. Bare items are
    // enough, since only the controller's state is looked at.
    QQuickItem pinned;
    QQuickItem dynamic;
    workspace->pinScreen(&pinned);
    workspace->setDynamicScreen(&dynamic);
    ASSERT_TRUE(workspace->isSplit());
    // The same shortcut that changed nothing on a single screen now ends the split. Meta is used
    // here and Ctrl above, so both modifiers are covered.
    QTest::keyClick(window.get(), Qt::Key_Backslash, Qt::MetaModifier);
    EXPECT_FALSE(workspace->isSplit()) << "the split view ends";
}

TEST_F(ShellView, HeaderFoldsBehindTheToggle)
{
    // The override is merged over the built-in document, so only the limit of visible actions
    // differs from the defaults. It is installed before the load, so the header is built with it.
    auto config = MorvaneConfig::fromJson(MorvaneConfig::deepMerge(
        MorvaneConfig::builtInDocument(),
        MorvaneJson::parse(R"({"ui": {"headerBar": {"maxVisibleActions": 3}}})")));
    Morvane::installConfig(std::make_shared<const MorvaneConfig>(config));
    QQuickItem *root = load(R"(
import QtQuick
import Morvane.Ui
Rectangle {
    color: Theme.pageBackground
    MorvanerHeaderBar {
        objectName: "bar"
        width: parent.width
        title: "Vintor Doduror"
        quickActions: [ MorvaneQuickAction { icon: "add_call"; label: "Nueva llamada" } ]
        notificationItems: [
            MorvaneNotificationItem { icon: "ring_volume"; type: MorvaneNotificationType.DynamicOnMessage; count: 2 },
            MorvaneNotificationItem { icon: "phone_forwarded"; type: MorvaneNotificationType.DynamicOnMessage; count: 0 },
            MorvaneNotificationItem { icon: "phone_in_talk"; count: 0 },
            MorvaneNotificationItem { icon: "lan"; count: 3 },
            MorvaneNotificationItem { icon: "history"; count: 150; tooltip: "Historial" },
            MorvaneNotificationItem { icon: "voicemail"; count: 1 }
        ]
    }
}
)",
                            {}, QSize(1200, 200));
    ASSERT_TRUE(root);
    QQuickItem *bar = find("bar");
    EXPECT_EQ(bar->height(), 57) << "56 and the divider";
    QQuickItem *toggle = find("headerToggle");
    ASSERT_TRUE(toggle && toggle->isVisible());
    auto shownEntries = [&] {
        int n = 0;
        for (QQuickItem *entry : findAll("headerEntry"))
            n += entry->isVisible() ? 1 : 0;
        return n;
    };
    // The row holds the quick action and five of the six notification items. phone_in_talk also
    // counts 0 but is not dynamic, so it keeps its button.
    EXPECT_EQ(findAll("headerEntry").size(), 6) << "the dynamic item at 0 is no entry";
    // The toggle takes one of the 3 places, which leaves 2 for entries. The last ones stay,
    // history and voicemail, and the first four fold.
    EXPECT_EQ(shownEntries(), 2);
    // The number in the tooltip is that of all entries, not of the 4 folded ones.
    EXPECT_EQ(tip(toggle), QStringLiteral("Ver más acciones (6)"));
    EXPECT_EQ(find("headerToggleBadge")->property("text").toString(), QStringLiteral("5"))
        << "0 + 2 + 0 + 3 folded";
    // Badges come in row order: the quick action, ring_volume, phone_in_talk, lan, history,
    // voicemail. Index 4 is thus history with its 150, cut to 99+, and index 2 is phone_in_talk at
    // 0.
    const QList<QQuickItem *> badges = findAll("headerEntryBadge");
    EXPECT_EQ(badges.at(4)->property("text").toString(), QStringLiteral("99+"));
    EXPECT_FALSE(badges.at(2)->property("shown").toBool()) << "a count of 0 shows no badge";
    screenshot(QStringLiteral("header_folded"));

    click(toggle);
    EXPECT_EQ(shownEntries(), 6);
    EXPECT_EQ(tip(toggle), QStringLiteral("Colapsar acciones"));
    EXPECT_FALSE(find("headerToggleBadge")->isVisible());
    // The arrow turns over some time. The result of the wait is ignored, because the next line
    // checks the same thing and reports the angle reached.
    vtest::waitUntil([&] { return find("headerToggleArrow")->rotation() == 180; }, 2000);
    EXPECT_EQ(find("headerToggleArrow")->rotation(), 180);
    screenshot(QStringLiteral("header_unfolded"));
}

// A count that goes up or down reaches its badge and the folded total alone: the bar's buttons
// stay the ones it made (a flood of calls or registrations changes counts many times a second).
// Only an entry that comes or goes changes the row.
TEST_F(ShellView, HeaderKeepsItsButtonsWhileTheCountsChange)
{
    // With a limit of 2 and the toggle taking one place, a single entry stays visible. That is
    // history, the last one, while the quick action and lines fold.
    auto config = MorvaneConfig::fromJson(MorvaneConfig::deepMerge(
        MorvaneConfig::builtInDocument(),
        MorvaneJson::parse(R"({"ui": {"headerBar": {"maxVisibleActions": 2}}})")));
    Morvane::installConfig(std::make_shared<const MorvaneConfig>(config));
    QQuickItem *root = load(R"(
import QtQuick
import Morvane.Ui
Rectangle {
    color: Theme.pageBackground
    property MorvaneNotificationItem ringing: MorvaneNotificationItem {
        icon: "ring_volume"; type: MorvaneNotificationType.DynamicOnMessage; count: 0 }
    property MorvaneNotificationItem lines: MorvaneNotificationItem { icon: "lan"; count: 3 }
    property MorvaneNotificationItem history: MorvaneNotificationItem { icon: "history"; count: 1 }
    MorvanerHeaderBar {
        width: parent.width
        title: "Vintor Doduror"
        quickActions: [ MorvaneQuickAction { icon: "add_call"; label: "Nueva llamada" } ]
        notificationItems: [ ringing, lines, history ]
    }
}
)",
                            {}, QSize(1200, 200));
    ASSERT_TRUE(root);
    // The notification items are held in properties of the root, so a test can reach the very
    // objects that the header shows and change their counts in place.
    auto item = [&](const char *name) { return root->property(name).value<QObject *>(); };
    auto badgeTexts = [&] {
        QStringList out;
        for (QQuickItem *badge : findAll("headerEntryBadge"))
            out << badge->property("text").toString();
        return out;
    };
    auto toggleBadge = [&] { return find("headerToggleBadge")->property("text").toString(); };
    // Keeps the pointers of the buttons. The later comparisons are by pointer and order, so a
    // header that rebuilt its row with equal looking buttons would still fail.
    const QList<QQuickItem *> made = findAll("headerEntry");
    ASSERT_EQ(made.size(), 3) << "the quick action, the lines and the history";
    EXPECT_EQ(toggleBadge(), QStringLiteral("3")) << "0 + 3 folded";

    // The steps build on each other, as each sets one count and leaves the other where it was.
    // Setting history to 7 while lines stands at 120 gives the badges 99+ and 7. The folded total
    // stays at 99+, since history is not folded and does not enter it.
    const struct Step
    {
        const char *item;
        int count;
        QStringList badges;
        QString folded;
    } steps[] = {
        {"lines", 4, {QString(), QStringLiteral("4"), QStringLiteral("1")}, QStringLiteral("4")},
        {"lines",
         120,
         {QString(), QStringLiteral("99+"), QStringLiteral("1")},
         QStringLiteral("99+")},
        {"history",
         7,
         {QString(), QStringLiteral("99+"), QStringLiteral("7")},
         QStringLiteral("99+")},
        {"lines", 2, {QString(), QStringLiteral("2"), QStringLiteral("7")}, QStringLiteral("2")},
    };
    for (const Step &step : steps) {
        item(step.item)->setProperty("count", step.count);
        vtest::settle(*window);
        EXPECT_EQ(findAll("headerEntry"), made) << step.item << " " << step.count;
        QStringList shown = badgeTexts();
        shown[0] = QString(); // the quick action's badge counts nothing
        EXPECT_EQ(shown, step.badges) << step.item << " " << step.count;
        EXPECT_EQ(toggleBadge(), step.folded) << step.item << " " << step.count;
    }

    // A status item that starts counting becomes an entry, and goes when it stops.
    item("ringing")->setProperty("count", 2);
    vtest::settle(*window);
    EXPECT_EQ(findAll("headerEntry").size(), 4);
    EXPECT_EQ(badgeTexts().mid(1),
              (QStringList{QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("7")}));
    item("ringing")->setProperty("count", 0);
    vtest::settle(*window);
    EXPECT_EQ(findAll("headerEntry").size(), 3);
}

TEST_F(ShellView, HeaderSectionOfTheConfiguration)
{
    // The height is 56 plus the divider's thickness, so a thickness of 2 gives 58. A negative one
    // counts as 0, so -3 gives 56 and no divider. Turning on the brand leaves the logo and title
    // as they were.
    const struct Row
    {
        const char *section;
        double height;
        bool divider, logo, title, brandFallback;
    } rows[] = {
        {R"({})", 57, true, true, true, false},
        {R"({"dividerThickness": 0})", 56, false, true, true, false},
        {R"({"dividerThickness": 2, "dividerColor": "#FF0000"})", 58, true, true, true, false},
        {R"({"dividerThickness": -3})", 56, false, true, true, false},
        {R"({"showIcon": false, "showAppName": false})", 57, true, false, false, false},
        {R"({"showBrand": true})", 57, true, true, true, true},
    };
    for (const Row &row : rows) {
        // The row's text is pasted in as the value of headerBar, so it has to be a complete JSON
        // object. The two braces added after it close ui and the document.
        auto config = MorvaneConfig::fromJson(MorvaneConfig::deepMerge(
            MorvaneConfig::builtInDocument(),
            MorvaneJson::parse(std::string(R"({"ui": {"headerBar": )") + row.section + "}}")));
        Morvane::installConfig(std::make_shared<const MorvaneConfig>(config));
        // Every round loads the same object names again, so what the fixture holds from the round
        // before is dropped first.
        created.clear();
        ASSERT_TRUE(load(R"(
import QtQuick
import Morvane.Ui
Item { MorvanerHeaderBar { objectName: "bar"; width: parent.width; title: "Vintor Doduror" } }
)",
                         {}, QSize(1200, 200)));
        EXPECT_EQ(find("bar")->height(), row.height) << row.section;
        EXPECT_EQ(find("headerDivider")->isVisible(), row.divider) << row.section;
        EXPECT_EQ(find("headerLogo")->isVisible(), row.logo) << row.section;
        EXPECT_EQ(find("headerTitle")->isVisible(), row.title) << row.section;
        EXPECT_EQ(find("headerBrandFallback")->isVisible(), row.brandFallback)
            << row.section << ": the brand asset is not there";
    }
    // Read from the document of the last row, the only one that shows the fallback. That row sets
    // no divider colour, so the alpha of 80 is that of the default divider. A row added at the end
    // would change what these two lines see.
    EXPECT_EQ(find("headerBrandFallback")->property("size").toDouble(), 28);
    EXPECT_EQ(find("headerDivider")->property("color").value<QColor>().alpha(), 80);
}

TEST_F(ShellView, FooterSlotsAndTheMoreSheet)
{
    QQuickItem *root = load(R"(
import QtQuick
import Morvane.Ui
Rectangle {
    id: root
    color: Theme.pageBackground
    property int selected: 4
    property var picks: []
    MorvaneFooterBar {
        objectName: "footer"
        anchors.bottom: parent.bottom
        width: 300
        selectedIndex: root.selected
        onSelect: (i) => { root.picks = root.picks.concat([i]); root.selected = i }
        items: [
            MorvaneSectionItem { label: "Líneas"; icon: "call"; badgeCount: 100 },
            MorvaneSectionItem { label: "Teclado"; icon: "dialpad" },
            MorvaneSectionItem { label: "Agenda"; icon: "contacts" },
            MorvaneSectionItem { label: "Llamadas"; icon: "history"; badgeCount: 7 },
            MorvaneSectionItem { label: "Ajustes"; icon: "settings" }
        ]
    }
}
)",
                            {}, QSize(560, 1000));
    ASSERT_TRUE(root);
    QQuickItem *footer = find("footer");
    ASSERT_FALSE(footer->property("centred").toBool()) << "a portrait tablet: not centred";
    // Four slots in 300 are 75 wide each, enough for the 68 needed. Five would be 60 wide, short
    // of the 80 needed. One of the four goes to the more destination, so three sections are shown
    // directly.
    EXPECT_EQ(footer->property("slotCount").toInt(), 4)
        << "the widest label of the first three and Más needs about 68: four fit in 300, five need "
           "about 80 each";
    EXPECT_EQ(footer->property("shown").toInt(), 3);
    const QList<QQuickItem *> labels = findAll("footerLabel");
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels.at(3)->property("text").toString(), QStringLiteral("Ajustes"))
        << "the hidden selected item names the more destination";
    // The selected section, index 4, is not among the three shown, so the highlight falls on the
    // more destination in slot 3.
    EXPECT_EQ(footer->property("highlighted").toInt(), 3);
    EXPECT_EQ(findAll("footerBadge").at(0)->property("text").toString(), QStringLiteral("99+"));

    MorvaneHaptics::shared()->clear();
    click(findAll("footerDestination").at(3));
    // The sheet may not exist until it is first opened, so each poll looks it up again and checks
    // for null before asking whether it is visible.
    vtest::waitUntil(
        [&] { return find("footerOverflowSheet") && find("footerOverflowSheet")->isVisible(); },
        3000);
    vtest::settle(*window);
    QQuickItem *sheet = find("footerOverflowSheet");
    ASSERT_TRUE(sheet && sheet->isVisible());
    const QList<QQuickItem *> rows = findAll("footerOverflowRow");
    ASSERT_EQ(rows.size(), 2) << "Llamadas and Ajustes";
    EXPECT_FALSE(findAll("footerOverflowCheck").at(0)->isVisible());
    // The second row is Ajustes, index 4, which is the current selection.
    EXPECT_TRUE(findAll("footerOverflowCheck").at(1)->isVisible());
    screenshot(QStringLiteral("footer_more_sheet"));
    // A hidden section's count shows whole over its icon's corner, never cut at the icon's edges.
    QQuickItem *rowBadge = find("footerOverflowBadge");
    ASSERT_TRUE(rowBadge);
    // The search starts at the row's own badge, so a pill of the same name elsewhere in the window
    // cannot be taken for it.
    QQuickItem *pill = rowBadge->findChild<QQuickItem *>(QStringLiteral("badgePill"));
    ASSERT_TRUE(pill && pill->isVisible());
    const QRectF pillRect = sceneRect(pill);
    const QColor fill = pill->property("color").value<QColor>();
    // Samples the painted window 2 pixels inside the pill's top and right edges, where a cut pill
    // would show another colour than its fill. Scene positions are used directly as pixel
    // positions, which holds at a device pixel ratio of 1.
    const QImage grab = window->grabWindow();
    EXPECT_EQ(grab.pixelColor(QPointF(pillRect.center().x(), pillRect.top() + 2).toPoint()), fill)
        << "the pill's top";
    EXPECT_EQ(grab.pixelColor(QPointF(pillRect.right() - 2, pillRect.center().y()).toPoint()), fill)
        << "the pill's right end";
    click(rows.at(0));
    // The pick carries the section's index among all items, 3 for Llamadas, not its row number in
    // the sheet. It is also the only pick, so opening the sheet selected nothing.
    EXPECT_EQ(root->property("picks").toList(), QVariantList{3});
    EXPECT_TRUE(vtest::waitUntil(
        [&] { return !(find("footerOverflowSheet") && find("footerOverflowSheet")->isVisible()); },
        3000));

    // The current destination again: no haptic, no selection.
    root->setProperty("selected", 1);
    vtest::settle(*window);
    MorvaneHaptics::shared()->clear();
    click(findAll("footerDestination").at(1));
    EXPECT_EQ(haptics(), 0);
    EXPECT_EQ(root->property("picks").toList(), QVariantList{3});

    // At 400 wide, five slots get 80 each, just what they need, so all sections fit and the more
    // destination goes.
    footer->setWidth(400);
    vtest::settle(*window);
    EXPECT_EQ(footer->property("slotCount").toInt(), 5);
    EXPECT_FALSE(footer->property("overflow").toBool());

    // A desktop centres a bar of 96-wide slots in the full width.
    resize({1200, 700});
    footer->setWidth(1200);
    vtest::settle(*window);
    EXPECT_TRUE(footer->property("centred").toBool());
    EXPECT_EQ(footer->property("slotCount").toInt(), 5);
    // Five slots of 96 make 480, and (1200 - 480) / 2 = 360 is the space left on each side. The
    // bar is 80 high and stands on the bottom edge of the 700 high window.
    EXPECT_EQ(sceneRect(find("footerDestinations")), QRectF(360, 700 - 80, 480, 80));
    resize({2400, 1500});
    EXPECT_EQ(footer->height(), 60) << "the large desktop profile's footer height";
}

TEST_F(ShellView, DrawerTilesBadgesAndRepeatedPicks)
{
    QQuickItem *root = load(R"(
import QtQuick
import Morvane.Ui
Rectangle {
    id: root
    color: Theme.pageBackground
    property var picks: []
    MorvaneNavigationDrawer {
        objectName: "drawer"
        width: 260; height: parent.height
        selectedIndex: 0
        insetLeft: 12; insetRight: 12; insetTop: 8; insetBottom: 8
        onSelect: (i) => root.picks = root.picks.concat([i])
        items: [
            MorvaneSectionItem { label: "Líneas"; icon: "call"; badgeCount: 0 },
            MorvaneSectionItem { label: "Llamadas"; icon: "history"; badgeCount: 250 },
            MorvaneSectionItem { label: "Una sección con un nombre larguísimo que no entra"; icon: "settings" }
        ]
    }
}
)",
                            {}, QSize(1200, 500));
    ASSERT_TRUE(root);
    const QList<QQuickItem *> tiles = findAll("drawerTile");
    ASSERT_EQ(tiles.size(), 3);
    // The width is 260 less the two insets of 12 and the 1 pixel border, which makes 235. The next
    // tile starts at 60, after the top inset of 8, this tile's 48 and a gap of 4.
    EXPECT_EQ(sceneRect(tiles.at(0)), QRectF(12, 8, 235, 48)) << "inset, minus the border line";
    EXPECT_EQ(sceneRect(tiles.at(1)).top(), 8 + 48 + 4);
    const QList<QQuickItem *> badges = findAll("drawerTileBadge");
    EXPECT_FALSE(badges.at(0)->isVisible());
    EXPECT_EQ(badges.at(1)->property("text").toString(), QStringLiteral("99+"));
    QQuickItem *longLabel = findAll("drawerTileLabel").at(2);
    EXPECT_TRUE(longLabel->property("truncated").toBool()) << "cut with an ellipsis";
    // The long name must not wrap and make its tile taller.
    EXPECT_EQ(tiles.at(2)->height(), 48);
    EXPECT_EQ(find("drawerBorder")->property("color").value<QColor>().alpha(), 60);

    // The drawer reports the current section again on each click, unlike the footer, which ignores
    // it.
    click(tiles.at(0));
    click(tiles.at(0));
    EXPECT_EQ(root->property("picks").toList(), (QVariantList{0, 0}))
        << "the current tile again still selects";
    screenshot(QStringLiteral("drawer_tiles"));
}

TEST_F(ShellView, LogoFallsBackFromImageToStandByToInsignia)
{
    // Removes its files when it goes out of scope, so it has to live until the logos have loaded
    // and been checked.
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.png"));
    // Twice as wide as high, so it can fill a square logo only by being cropped. Its single colour
    // makes it easy to find in the grabbed window.
    QImage image(64, 32, QImage::Format_ARGB32);
    image.fill(QColor(0xFF, 0x80, 0x00));
    ASSERT_TRUE(image.save(good));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An existing file that cannot be decoded fails in another way than a missing one. The logos
    // below meet both kinds. The file is closed before the load so that its content is on disk.
    file.write("not a picture");
    file.close();
    const QString missing = dir.filePath(QStringLiteral("missing.png"));

    QQuickItem *root = load(R"(
import QtQuick
import Morvane.Ui
Rectangle {
    color: Theme.pageBackground
    property string good
    property string broken
    property string missing
    Row {
        x: 40; y: 40; spacing: 40
        MorvaneLogo { objectName: "light"; size: 80; logoAsset: broken; logoAssetLight: good }
        MorvaneLogo { objectName: "standby"; size: 80; logoAsset: good; logoAssetLight: missing }
        MorvaneLogo { objectName: "insignia"; size: 80; logoAsset: missing; logoAssetLight: broken; showGlow: true }
        MorvaneLogo { objectName: "same"; size: 80; logoAsset: broken }
        MorvaneLogo { objectName: "bothMissing"; size: 28; logoAsset: missing; logoAssetLight: missing + ".light" }
        MorvaneLogo { objectName: "none"; size: 28 }
    }
}
)",
                            {{QStringLiteral("good"), good},
                             {QStringLiteral("broken"), broken},
                             {QStringLiteral("missing"), missing}},
                            QSize(640, 200));
    ASSERT_TRUE(root);
    auto shown = [&](const char *name) { return find(name)->property("shownPath").toString(); };
    auto insignia = [&](const char *name) {
        return find(name)->property("showsInsignia").toBool();
    };
    // Each logo has tried its images once these have settled.
    vtest::waitUntil(
        [&] {
            return shown("light") == good && shown("standby") == good && insignia("insignia") &&
                   insignia("same") && insignia("bothMissing");
        },
        3000);
    vtest::settle(*window);
    EXPECT_EQ(shown("light"), good) << "a light theme takes the light image";
    EXPECT_EQ(shown("standby"), good) << "the light image is missing: the stand-by";
    EXPECT_TRUE(insignia("insignia")) << "both fail";
    EXPECT_TRUE(insignia("same")) << "the stand-by equals the failed image";
    EXPECT_TRUE(insignia("bothMissing")) << "neither the light image nor the stand-by is there";
    EXPECT_TRUE(insignia("none"));
    EXPECT_FALSE(find("none")->property("shadowShown").toBool());
    EXPECT_TRUE(find("light")->property("shadowShown").toBool());
    // 22.4 is 0.28 of the logo's size of 80.
    EXPECT_DOUBLE_EQ(find("light")->property("radius").toDouble(), 22.4);

    // The image covers the square and is clipped to its corners.
    const QImage grab = window->grabWindow();
    // The centre must have the image's colour. One pixel in from the corner lies outside a curve
    // of radius 22.4, so the image must not show there.
    const QRectF light = sceneRect(find("light"));
    EXPECT_EQ(grab.pixelColor(light.center().toPoint()), QColor(0xFF, 0x80, 0x00));
    EXPECT_NE(grab.pixelColor((light.topLeft() + QPointF(1, 1)).toPoint()),
              QColor(0xFF, 0x80, 0x00));
    // The insignia is painted there as it is where no image was ever given.
    const QPointF inside(4, 14);
    // Both logos are 28 in size, so the same offset from each corner falls on the same spot of the
    // drawing.
    EXPECT_EQ(grab.pixel((sceneRect(find("bothMissing")).topLeft() + inside).toPoint()),
              grab.pixel((sceneRect(find("none")).topLeft() + inside).toPoint()));
    screenshot(QStringLiteral("logos"));
}

TEST_F(ShellView, SplashHandsOverAfterItsMinimumAndFadesTheNextScreenIn)
{
    // Times are taken by the views themselves, on the event loop.
    QQuickItem *root = load(R"(
import QtQuick
import Morvane.Ui
Item {
    id: root
    property int created: 0
    property double shownAt: 0
    property double createdAt: 0
    property double fadedAt: 0
    property real introAtHandOver: 0
    property bool keepSplash: true
    Loader {
        anchors.fill: parent
        active: root.keepSplash
        sourceComponent: MorvaneSplashScreen {
            id: splash
            objectName: "splash"
            minimumMs: 600
            Component.onCompleted: root.shownAt = Date.now()
            next: Component {
                Rectangle {
                    objectName: "nextScreen"
                    color: Theme.pageBackground
                    Component.onCompleted: {
                        root.created += 1
                        root.createdAt = Date.now()
                        root.introAtHandOver = splash.introProgress
                    }
                    onOpacityChanged: if (opacity === 1) root.fadedAt = Date.now()
                }
            }
        }
    }
}
)",
                            {}, QSize(1440, 900));
    ASSERT_TRUE(root);
    // Reads the times noted by the document with Date.now(). The delay until the test next polls
    // is therefore not part of the measured spans.
    auto number = [&](const char *name) { return root->property(name).toDouble(); };
    // No configuration is installed in this test, so these are the default texts. Tagline and
    // version are hidden.
    EXPECT_EQ(find("splashName")->property("text").toString(), QStringLiteral("Kestrow Morvane"));
    EXPECT_FALSE(find("splashTagline")->isVisible());
    EXPECT_FALSE(find("splashVersion")->isVisible());
    EXPECT_EQ(find("splashFooter")->property("text").toString(),
              QStringLiteral("Powered by Kestrow Morvane"));

    ASSERT_TRUE(vtest::waitUntil([&] { return root->property("created").toInt() == 1; }, 3000));
    // The minimum of 600 is longer than the intro's 500 ms, so introProgress has to be at 1 when
    // the next screen is created.
    EXPECT_GE(number("createdAt") - number("shownAt"), 600) << "not before the minimum";
    EXPECT_EQ(number("introAtHandOver"), 1) << "the 500 ms intro ended before";
    QQuickItem *next = find("nextScreen");
    ASSERT_TRUE(next);
    ASSERT_TRUE(vtest::waitUntil([&] { return number("fadedAt") > 0; }, 2000));
    // fadedAt is written when the next screen's opacity changes to 1, so it stays 0 if no fade
    // takes place. The bound leaves 10 ms of slack below the nominal 350.
    EXPECT_GE(number("fadedAt") - number("createdAt"), 340) << "a 350 ms fade";
    EXPECT_TRUE(vtest::waitUntil([&] { return !find("splashContent")->isVisible(); }, 2000));
    EXPECT_EQ(root->property("created").toInt(), 1) << "handed over once";

    // A splash taken off before its time pushes nothing.
    root->setProperty("keepSplash", false);
    root->setProperty("created", 0);
    root->setProperty("keepSplash", true);
    vtest::runFor(100); // up for 0.1 s, short of its minimum
    root->setProperty("keepSplash", false);
    // Together with the 100 ms before, this makes 900, well past the minimum of 600. A hand-over
    // that outlived the splash would have raised the counter by now.
    vtest::runFor(800); // nothing is handed over meanwhile, its minimum long past
    EXPECT_EQ(root->property("created").toInt(), 0);
}

TEST_F(ShellView, SplashShowsTheConfiguredTexts)
{
    // Only the app's name and three branding texts are replaced, and the rest comes from the
    // built-in document. The footer text is set to an empty string on purpose, to override the
    // default one.
    auto config = MorvaneConfig::fromJson(MorvaneConfig::deepMerge(
        MorvaneConfig::builtInDocument(),
        MorvaneJson::parse(R"({"app": {"name": "Vintor Doduror", "branding": {
            "tagline": "Softphone SIP multilínea", "versionText": "Versión 0.1.0",
            "footerText": ""}}})")));
    Morvane::installConfig(std::make_shared<const MorvaneConfig>(config));
    // The splash is the root here, so introProgress can be read from it directly. A minimum of 60
    // seconds keeps it up far longer than the test runs.
    QQuickItem *root = load(R"(
import QtQuick
import Morvane.Ui
MorvaneSplashScreen { minimumMs: 60000 }
)",
                            {}, QSize(1440, 900));
    ASSERT_TRUE(root);
    // Once the 500 ms intro has played.
    vtest::waitUntil([&] { return root->property("introProgress").toDouble() == 1; }, 3000);
    vtest::settle(*window);
    EXPECT_EQ(find("splashName")->property("text").toString(), QStringLiteral("Vintor Doduror"));
    EXPECT_EQ(find("splashTagline")->property("text").toString(),
              QStringLiteral("Softphone SIP multilínea"));
    EXPECT_TRUE(find("splashVersion")->isVisible());
    EXPECT_FALSE(find("splashFooter")->isVisible()) << "an empty footer text shows no line";
    const QRectF version = sceneRect(find("splashVersion"));
    // The version text ends 16 above the bottom of the 900 high window.
    EXPECT_EQ(version.bottom(), 900 - 16);
    screenshot(QStringLiteral("splash_configured"));
}
