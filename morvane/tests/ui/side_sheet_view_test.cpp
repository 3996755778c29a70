/*
 * Checks the side sheet in two ways: its width arithmetic as plain functions, then the sheet in a
 * window driven by mouse and keys. The view tests load a small QML workspace, make screens from it
 * and hand them to MorvaneNav, which shows them in a sheet backed by the shared stack controller.
 * That controller outlives a test, so the fixture empties it before and after each one. Tests wait
 * for the slide-in before they measure or click, since the positions are final only then.
 */
#include "view_test_support.h"

#include "sheet/morvane_side_sheet.h"

#include <qcoro/qcorotask.h>

using namespace morvane;

namespace {

struct Outcome
{
    bool done = false;
    QVariant value;
};

// Runs a task to its end and leaves the result where a test can poll it. The value is written
// before done, so a test that sees done may read it. The coroutine keeps a raw pointer, so the
// outcome must live until the task has finished.
QCoro::Task<void> awaitInto(QCoro::Task<QVariant> task, Outcome *outcome)
{
    outcome->value = co_await std::move(task);
    outcome->done = true;
}

MorvaneSideSheetFacts desktop(double width)
{
    return MorvaneSideSheetFacts{width, false, true, false, false};
}

} // namespace

TEST(SideSheetGeometry, WidthsDragsAndFullWidthCases)
{
    using namespace MorvaneSideSheetGeometry;
    const auto wide = desktop(1280);
    // With no width chosen yet the sheet takes 45 % of the window: 1280 * 0.45 = 576. A drag
    // subtracts its delta, so 576 - (-100) = 676.
    EXPECT_DOUBLE_EQ(width(wide, std::nullopt), 576);
    EXPECT_DOUBLE_EQ(dragged(wide, std::nullopt, -100), 676) << "leftwards widens";
    // Both drags overshoot: 676 + 5000 stops at 85 % of 1280, which is 1088, and 676 - 5000 stops
    // at the least width, 340.
    EXPECT_DOUBLE_EQ(dragged(wide, 676, -5000), 1088);
    EXPECT_DOUBLE_EQ(dragged(wide, 676, 5000), 340);
    EXPECT_DOUBLE_EQ(width(desktop(700), std::nullopt), 340) << "315 is raised to 340";
    EXPECT_FALSE(fullWidth(desktop(700)));

    // Each row has one value that is enough for full width: the window width of 599, then the
    // first, second and third flag turned from its desktop setting. The chosen width of 500 is
    // ignored in all of them.
    const MorvaneSideSheetFacts full[] = {{599, false, true, false, false},
                                          {800, true, true, false, false},
                                          {900, false, false, false, false},
                                          {800, false, true, true, false}};
    for (const auto &f : full) {
        EXPECT_TRUE(fullWidth(f)) << f.windowWidth;
        EXPECT_DOUBLE_EQ(width(f, 500), f.windowWidth);
    }
    // The last flag raises the default share to 90 %, so 1000 gives 900. Even a drag by 0 applies
    // the 85 % limit and shrinks the sheet to 850.
    const MorvaneSideSheetFacts portrait{1000, false, true, false, true};
    EXPECT_DOUBLE_EQ(width(portrait, std::nullopt), 900);
    EXPECT_DOUBLE_EQ(dragged(portrait, std::nullopt, 0), 850) << "a drag stops at 85 %";
}

namespace {

// make builds a screen without a parent, so it has no place in the scene until a sheet or pane
// takes it. Each screen has its own text field, whose typed text later shows whether the same item
// survived a move.
const QByteArray navDocument = R"(
import QtQuick
import Morvane.Ui
Rectangle {
    id: root
    color: Theme.pageBackground
    required property MorvaneWorkspaceController ws
    MorvaneWorkspaceContainer {
        objectName: "container"
        anchors.fill: parent
        controller: root.ws
        child: home
    }
    MorvaneWorkspacePane {
        id: home
        objectName: "home"
        title: "Teclado"
        Text { objectName: "homeText"; x: 16; y: 16; text: "Marcador"; color: Theme.colors.onSurface }
    }
    Component {
        id: screen
        Rectangle {
            property string stackTitle
            property string stackSubtitle
            color: Theme.colors.surface
            Text { x: 16; y: 16; text: parent.stackTitle; color: Theme.colors.onSurface }
            TextInput { objectName: "field"; x: 16; y: 48; width: 300; height: 30 }
        }
    }
    function make(title, name) {
        return screen.createObject(null, {"stackTitle": title, "objectName": name})
    }
}
)";

} // namespace

class SideSheetView : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        MorvaneStackController::shared()->clear();
        root = load(navDocument, {{QStringLiteral("ws"), QVariant::fromValue(&workspace)}});
        ASSERT_TRUE(root);
        home = find("homeText");
    }
    void TearDown() override
    {
        // Closes a sheet the test left open, and lets that finish before the stack is emptied and
        // the base fixture is torn down.
        MorvaneNav::maybePop(window.get());
        vtest::settle(*window);
        MorvaneStackController::shared()->clear();
        ViewFixture::TearDown();
    }
    // Calls the QML function, whose untyped arguments and result travel as QVariant. Titles are
    // read as UTF-8 because they hold accents.
    QQuickItem *make(const char *title, const char *name)
    {
        QVariant made;
        QMetaObject::invokeMethod(root, "make", Q_RETURN_ARG(QVariant, made),
                                  Q_ARG(QVariant, QString::fromUtf8(title)),
                                  Q_ARG(QVariant, QString::fromLatin1(name)));
        return made.value<QQuickItem *>();
    }
    QQuickItem *sheet() const
    {
        for (QQuickItem *s : findAll("sideSheet"))
            if (s->isVisible() && s->parentItem()->isVisible())
                return s;
        return nullptr;
    }
    /// Waits until a side sheet is open and slid in to the window's right edge.
    QQuickItem *slidIn()
    {
        // The exact comparison holds only once the slide is over. If the wait runs out, the caller
        // still gets whatever sheet is visible, or null.
        vtest::waitUntil(
            [&] {
                QQuickItem *s = sheet();
                return s && sceneRect(s).right() == window->width();
            },
            3000);
        vtest::settle(*window);
        return sheet();
    }
    // Searches only below the given item, so equal names in other levels don't match, and skips
    // hidden items. Null thus means absent or hidden, which is how tests check that a control is
    // not offered.
    QQuickItem *within(QQuickItem *scope, const char *name) const
    {
        QList<QQuickItem *> found;
        collect(scope, QString::fromLatin1(name), found);
        for (QQuickItem *item : found)
            if (item->isVisible())
                return item;
        return nullptr;
    }

    MorvaneWorkspaceController workspace;
    QQuickItem *root = nullptr;
    QQuickItem *home = nullptr;
};

TEST_F(SideSheetView, OpensAt45PercentDragsAndClosesByItsDismissArea)
{
    Outcome outcome;
    auto task = awaitInto(MorvaneNav::show(home, make("Cuenta", "a")), &outcome);
    QQuickItem *s = slidIn();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width(), 576);
    EXPECT_EQ(sceneRect(s).right(), 1280) << "at the right edge, slid in";
    EXPECT_EQ(MorvaneStackController::shared()->depth(), 1);
    auto *handle = within(s, "sideSheetHandle");
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->width(), 32);
    EXPECT_TRUE(within(s, "stackPin")) << "a narrower sheet can be pinned";

    const QPoint grip = sceneRect(handle).center().toPoint();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, grip);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(window.get(), grip - QPoint(10 * i, 0));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, grip - QPoint(100, 0));
    EXPECT_EQ(s->width(), 676);
    // The handle moved with the sheet's edge, so this drag starts 100 further left. It asks for
    // 676 + 1000, and the limit of 1088 holds.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, grip - QPoint(100, 0));
    for (int i = 1; i <= 20; ++i)
        QTest::mouseMove(window.get(), grip - QPoint(100 + 50 * i, 0));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, grip - QPoint(1100, 0));
    EXPECT_EQ(s->width(), 1088);

    // A tap beside the sheet closes it, and the shared stack is emptied.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(60, 400));
    // The sheet now covers x from 192 (1280 - 1088) to 1280, so the click at x 60 landed beside
    // it.
    EXPECT_TRUE(vtest::waitUntil([&] { return outcome.done; }, 3000));
    EXPECT_TRUE(MorvaneStackController::shared()->isEmpty());
}

TEST_F(SideSheetView, FullWidthBelow600HasNoHandleNoPinNoDismissArea)
{
    window->resize(560, 800);
    vtest::settle(*window);
    Outcome outcome;
    auto task = awaitInto(MorvaneNav::show(home, make("Cuenta", "a")), &outcome);
    QQuickItem *s = slidIn();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width(), 560);
    EXPECT_EQ(s->property("radius").toDouble(), 0);
    EXPECT_FALSE(within(s, "sideSheetHandle"));
    EXPECT_FALSE(within(s, "stackPin"));
    // On a full-width sheet this point lies on the sheet itself, so the click must leave the task
    // unfinished.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(30, 400));
    vtest::settle(*window);
    EXPECT_FALSE(outcome.done) << "no dismiss area";
    // Its leading close control closes it.
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      sceneRect(within(s, "stackLeading")).center().toPoint());
    EXPECT_TRUE(vtest::waitUntil([&] { return outcome.done; }, 3000));
}

TEST_F(SideSheetView, NavOpenPopAndPinningAThreeLevelSheet)
{
    // Not split: open brings a sheet holding only the new screen.
    MorvaneNav::open(home, make("Cuenta", "a"));
    ASSERT_TRUE(slidIn());
    MorvaneStackController *shared = MorvaneStackController::shared();
    EXPECT_EQ(shared->depth(), 1);
    shared->push(make("Audio", "b"));
    shared->push(make("Códecs", "c"));
    vtest::waitUntil([&] { return find("c") && find("c")->isVisible(); }, 3000);
    vtest::settle(*window);
    ASSERT_EQ(shared->depth(), 3);
    // pop inside a stack of several levels pops one
    QQuickItem *c = find("c");
    ASSERT_TRUE(c);
    EXPECT_TRUE(MorvaneNav::pop(c));
    EXPECT_EQ(shared->depth(), 2);
    shared->push(make("Códecs", "c2"));
    vtest::waitUntil(
        [&] { return find("c2") && find("c2")->isVisible() && within(find("c2"), "field"); }, 3000);
    vtest::settle(*window);
    QQuickItem *field = within(find("c2"), "field");
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(field).center().toPoint());
    for (char ch : {'x', 'y', 'z'})
        QTest::keyClick(window.get(), ch);

    // Pinning moves the three levels, as they are, into a stack panel on the right.
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      sceneRect(within(sheet(), "stackPin")).center().toPoint());
    EXPECT_TRUE(vtest::waitUntil([&] { return !sheet(); }, 3000)) << "the sheet closed";
    vtest::settle(*window);
    EXPECT_TRUE(shared->isEmpty());
    ASSERT_TRUE(workspace.isSplit());
    QObject *panel = workspace.pinnedScreen();
    ASSERT_TRUE(panel && panel->property("morvaneStackPanel").toBool());
    auto *controller =
        qobject_cast<MorvaneStackController *>(panel->property("controller").value<QObject *>());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->depth(), 3);
    EXPECT_GT(sceneRect(qobject_cast<QQuickItem *>(panel)).left(), 640)
        << "fixed pane on the right";
    // The pointer taken before pinning still names a live item, so its text proves the level was
    // moved and not built again.
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("xyz"))
        << "the level kept its state";

    // Split with a stack view: open from the other pane pushes onto the pinned stack.
    MorvaneNav::open(home, make("Detalle", "d"));
    vtest::settle(*window);
    EXPECT_EQ(controller->depth(), 4);
    EXPECT_FALSE(sheet());

    // A side sheet over the split workspace, for people to look at.
    Outcome outcome;
    auto task =
        awaitInto(MorvaneNav::show(home, make("Ajustes de la línea", "e"), &workspace), &outcome);
    ASSERT_TRUE(slidIn());
    screenshot(QStringLiteral("workspace_split_with_side_sheet"));
    MorvaneNav::maybePop(window.get());
    EXPECT_TRUE(vtest::waitUntil([&] { return outcome.done; }, 3000));
    EXPECT_TRUE(workspace.isSplit());

    // pop from the other pane pops the pinned stack, then unpins it.
    EXPECT_TRUE(MorvaneNav::pop(home));
    EXPECT_EQ(controller->depth(), 3);
    // One pop took four levels to three. With only the root left, the next pop has no level to
    // take off and ends the split instead.
    controller->popToRoot();
    EXPECT_TRUE(MorvaneNav::pop(home));
    EXPECT_FALSE(workspace.isSplit());
}
