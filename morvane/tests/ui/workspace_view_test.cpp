/*
 * Tests the workspace on screen at two levels: first the plain calculations of pane rectangles and
 * header sizes, then a real container in a window driven by mouse and keys. In the view tests a
 * local controller is handed to the QML scene and both sides are checked: calls on the controller
 * must move the items, and input on the items must change the controller. After a change of layout
 * the window has to settle before rectangles are read or clicked.
 */
#include "view_test_support.h"

#include "workspace/morvane_workspace_controller.h"
#include "workspace/morvane_workspace_layout.h"

using namespace morvane;

namespace {

// One layout input with the rectangles it must give. Without a split the three rectangles stay
// empty and are not compared; the single pane is expected to fill the box instead.
struct GeometryCase
{
    const char *name;
    MorvaneWorkspaceLayoutInput in;
    bool split;
    QRectF dynamicPane, divider, fixedPane;
};

// Builds an input in which the controller is always split, so that the size of the box and the
// pinning flag decide whether the layout really splits. The defaults describe two equal panes side
// by side without a gap.
MorvaneWorkspaceLayoutInput
input(QSizeF box, MorvaneFixedPosition position = MorvaneFixedPosition::right, double ratio = 0.5,
      double gap = 0, MorvaneSplitAxis axis = MorvaneSplitAxis::horizontal, bool pinning = true)
{
    MorvaneWorkspaceLayoutInput in;
    in.box = box;
    in.controllerSplit = true;
    in.pinningAllowed = pinning;
    in.paneGap = gap;
    in.fixedPosition = position;
    in.splitRatio = ratio;
    in.axis = axis;
    return in;
}

} // namespace

// Split only from 600 × 450 with pinning allowed; pane sizes follow ratio, side, gap and axis.
TEST(WorkspaceGeometry, PanesForBoxRatioSideAndAxis)
{
    using P = MorvaneFixedPosition;
    // The divider is taken from the second pane, whichever that is. With the fixed pane on the
    // left and a ratio of 0.3, the 1000 are shared as 700 and 300; the fixed pane keeps its 700,
    // the divider takes 700 to 704 and the dynamic pane is left with 296. A gap of 8 first insets
    // the box of 1016 × 616 to 1000 × 600 and is then also the divider's thickness, which gives
    // 500, 8 and 492.
    const GeometryCase cases[] = {
        {"smallest split",
         input({600, 450}),
         true,
         {0, 0, 300, 450},
         {300, 0, 4, 450},
         {304, 0, 296, 450}},
        {"599 wide", input({599, 450}), false, {}, {}, {}},
        {"449 high", input({600, 449}), false, {}, {}, {}},
        {"no pinning",
         input({1280, 800}, P::right, 0.5, 0, MorvaneSplitAxis::horizontal, false),
         false,
         {},
         {},
         {}},
        // The ratio measures the dynamic pane, whichever side it is on.
        {"fixed left, 0.3",
         input({1000, 600}, P::left, 0.3),
         true,
         {704, 0, 296, 600},
         {700, 0, 4, 600},
         {0, 0, 700, 600}},
        {"fixed right, 0.3",
         input({1000, 600}, P::right, 0.3),
         true,
         {0, 0, 300, 600},
         {300, 0, 4, 600},
         {304, 0, 696, 600}},
        {"gap 8",
         input({1016, 616}, P::right, 0.5, 8),
         true,
         {8, 8, 500, 600},
         {508, 8, 8, 600},
         {516, 8, 492, 600}},
        {"vertical, fixed top",
         input({800, 1000}, P::top, 0.4, 0, MorvaneSplitAxis::vertical),
         true,
         {0, 604, 800, 396},
         {0, 600, 800, 4},
         {0, 0, 800, 600}},
    };
    for (const GeometryCase &c : cases) {
        const auto g = MorvaneWorkspaceGeometry::compute(c.in);
        EXPECT_EQ(g.split, c.split) << c.name;
        if (!c.split) {
            // The unsplit cases have no gap, so the single pane covers the box without an inset.
            EXPECT_EQ(g.single, QRectF(QPointF(0, 0), c.in.box)) << c.name;
            continue;
        }
        EXPECT_EQ(g.dynamicPane, c.dynamicPane) << c.name;
        EXPECT_EQ(g.dividerRect, c.divider) << c.name;
        EXPECT_EQ(g.fixedPane, c.fixedPane) << c.name;
    }
}

// The divider's thickness is the area to grab, and the drawn line within it is thinner: 2 in a
// divider of 4, 3.5 in 10 and 6 in 24.
TEST(WorkspaceGeometry, DividerThicknessAndLine)
{
    auto in = input({1000, 600});
    in.resizeHandleWidth = 2;
    auto g = MorvaneWorkspaceGeometry::compute(in);
    EXPECT_EQ(g.divider, 4) << "never thinner than 4";
    EXPECT_EQ(g.lineThickness, 2);
    in.resizeHandleWidth = 10;
    g = MorvaneWorkspaceGeometry::compute(in);
    EXPECT_EQ(g.divider, 10);
    EXPECT_DOUBLE_EQ(g.lineThickness, 3.5);
    // The handle width of 10 is still set, so this shows which of the two values counts when there
    // is a gap.
    in.paneGap = 24;
    g = MorvaneWorkspaceGeometry::compute(in);
    EXPECT_EQ(g.divider, 24) << "the gap replaces the configured width";
    EXPECT_EQ(g.lineThickness, 6);
}

// Sizes without a given value, then with one. A subtitle raises the stack header from 28.8 to 44,
// and a given value is not taken as it stands: 20 ends at a height of 44 and 80 at 64.
TEST(HeaderMetrics, PaneAndStackHeaders)
{
    const auto pane = MorvaneHeaderMetrics::pane(std::nullopt, false);
    EXPECT_DOUBLE_EQ(pane.height, 28.8);
    EXPECT_DOUBLE_EQ(pane.controlSize, 28.8);
    EXPECT_DOUBLE_EQ(pane.iconSize, 15.84);
    EXPECT_DOUBLE_EQ(pane.titleSize, 12.672);
    const auto subtitled = MorvaneHeaderMetrics::stack(std::nullopt, false, true);
    EXPECT_EQ(subtitled.height, 44);
    EXPECT_EQ(subtitled.titleSize, 15);
    EXPECT_EQ(subtitled.subtitleSize, 12);
    const auto plain = MorvaneHeaderMetrics::stack(std::nullopt, false, false);
    EXPECT_DOUBLE_EQ(plain.height, 28.8);
    EXPECT_DOUBLE_EQ(plain.titleSize, 12.672);
    const auto phone = MorvaneHeaderMetrics::stack(20.0, true, false);
    EXPECT_EQ(phone.height, 44);
    EXPECT_EQ(phone.controlSize, 44);
    EXPECT_DOUBLE_EQ(phone.iconSize, 21.12);
    // 80 is more than the header may take, so the height stops at 64.
    EXPECT_EQ(MorvaneHeaderMetrics::pane(80.0, true).height, 64);
}

// Adds a scene with two titled panes to the window fixture. Only home is the container's child;
// the other pane waits until openOther makes it the dynamic screen.
class WorkspaceView : public ViewFixture
{
protected:
    // The controller goes in as an initial property, since the root declares it as required and
    // could not be created without it. The caller keeps ownership. The size matters beyond the
    // geometry, as the device profile and with it the gap and the axis follow from it.
    QQuickItem *loadWorkspace(MorvaneWorkspaceController *workspace, QSize size = QSize(1280, 800))
    {
        return load(R"(
import QtQuick
import Morvane.Ui
Item {
    id: root
    required property MorvaneWorkspaceController workspace
    property alias container: container
    MorvaneWorkspaceContainer {
        id: container
        objectName: "container"
        anchors.fill: parent
        controller: root.workspace
        child: home
    }
    MorvaneWorkspacePane {
        id: home
        objectName: "home"
        title: "Teclado"
        Rectangle { objectName: "homeContent"; anchors.fill: parent; color: Theme.colors.surface }
    }
    MorvaneWorkspacePane {
        id: other
        objectName: "other"
        title: "Historial"
        property int typed: 0
        TextInput { objectName: "otherInput"; width: 200; height: 30; focus: true }
    }
    function openOther() { workspace.setDynamicScreen(other) }
}
)",
                    {{QStringLiteral("workspace"), QVariant::fromValue(workspace)}}, size);
    }
};

// One long scenario in which the steps build on each other: the drag gives the divider the focus
// that the keys need, and the text typed in the middle is looked for again at the end.
TEST_F(WorkspaceView, SplitPanesDividerDragStepsAndReset)
{
    MorvaneWorkspaceController workspace;
    // A large desktop's window (17.7 inches at 160 logical pixels an inch).
    auto *root = loadWorkspace(&workspace, QSize(2400, 1500));
    ASSERT_TRUE(root);
    auto *home = find("home");
    ASSERT_EQ(workspace.dynamicScreen(), home) << "the child is attached silently";
    auto *dynamicFrame = find("dynamicPane");
    auto *fixedFrame = find("fixedPane");
    ASSERT_TRUE(dynamicFrame && fixedFrame);
    // The large desktop profile's pane gap of 12 insets the content and is the divider.
    EXPECT_TRUE(dynamicFrame->isVisible());
    // The 2400 × 1500 of the window less 12 on all four sides.
    EXPECT_EQ(sceneRect(dynamicFrame), QRectF(12, 12, 2376, 1476));

    // WHEN the home pane is pinned (on the left) and another opens, THEN two panes
    workspace.togglePin(home);
    // The function is declared in QML, so it can be reached only by its name.
    QMetaObject::invokeMethod(root, "openOther");
    vtest::settle(*window);
    ASSERT_TRUE(workspace.isSplit());
    ASSERT_EQ(workspace.fixedPosition(), MorvaneFixedPosition::left);
    auto *divider = find("resizeHandle");
    ASSERT_TRUE(divider);
    ASSERT_TRUE(divider->isVisible());
    // The content is 2376 wide and half of it is 1188, so the fixed pane ends at 1200. The divider
    // takes 12 from the dynamic pane, which keeps 1176.
    EXPECT_EQ(sceneRect(fixedFrame), QRectF(12, 12, 1188, 1476));
    EXPECT_EQ(sceneRect(divider), QRectF(1200, 12, 12, 1476));
    EXPECT_EQ(sceneRect(dynamicFrame), QRectF(1212, 12, 1176, 1476));
    // The home item itself has moved from the dynamic frame into the fixed one.
    EXPECT_EQ(home->parentItem()->parentItem(), fixedFrame);

    // WHEN the divider is dragged 128 px to the right, the fixed pane (first) follows it
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(1206, 700));
    // The press was at 1206, the middle of the divider. Eight steps of 16 then lead to 1334, as a
    // hand would move it, and not in one jump.
    for (int x = 1206 + 16; x <= 1206 + 128; x += 16)
        QTest::mouseMove(window.get(), QPoint(x, 700));
    // The ratio measures the dynamic pane, which is on the right and loses what the fixed one
    // gains: 128 of 2376 is about 0.054, which leaves 0.446.
    const double dragged = 0.5 - 128.0 / 2376;
    // Read before the release, so the ratio has to follow the pointer during the drag.
    EXPECT_NEAR(workspace.splitRatio(), dragged, 1e-9);
    EXPECT_NEAR(sceneRect(fixedFrame).width(), 1188 + 128, 1e-6);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(1206 + 128, 700));
    EXPECT_NEAR(workspace.splitRatio(), dragged, 1e-9) << "0.446 is not near a snapping point";

    // WHEN the focused divider gets keys: Left always shrinks the dynamic pane, Space resets
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_DOUBLE_EQ(workspace.splitRatio(), 0.5);
    // A key step is 0.05. The dynamic pane is on the right here, so shrinking it moves the divider
    // to the right although the key is Left.
    QTest::keyClick(window.get(), Qt::Key_Left);
    EXPECT_NEAR(workspace.splitRatio(), 0.45, 1e-9);
    QTest::keyClick(window.get(), Qt::Key_Up);
    EXPECT_NEAR(workspace.splitRatio(), 0.40, 1e-9);
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_NEAR(workspace.splitRatio(), 0.45, 1e-9);

    // WHEN a double-click resets
    vtest::settle(*window);
    // The keys have moved the divider to a ratio of 0.45, so its centre is worked out anew once
    // the layout has settled.
    const QPoint onDivider = sceneRect(divider).center().toPoint();
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, onDivider);
    EXPECT_DOUBLE_EQ(workspace.splitRatio(), 0.5);
    vtest::settle(*window);

    // WHEN the user presses into a pane, it becomes active and the press still lands
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(300, 300));
    // The click at 300, 300 lies in the fixed pane, which reaches from 12 to 1200.
    EXPECT_EQ(workspace.activePane(), MorvaneWorkspacePaneType::fixedPane);
    auto *input = find("otherInput");
    ASSERT_TRUE(input);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(input).center().toPoint());
    EXPECT_EQ(workspace.activePane(), MorvaneWorkspacePaneType::dynamicPane);
    EXPECT_TRUE(input->hasActiveFocus()) << "the press reached the pane's content";
    // Typed now to show later that the pane was hidden and not built again.
    for (char c : {'h', 'o', 'l', 'a'})
        QTest::keyClick(window.get(), c);
    screenshot(QStringLiteral("workspace_split"));

    // WHEN the window shrinks below 600 wide, only the pinned screen shows, as the fixed pane
    window->resize(599, 800);
    vtest::settle(*window);
    EXPECT_FALSE(divider->isVisible());
    EXPECT_FALSE(dynamicFrame->isVisible());
    const QRectF single = sceneRect(fixedFrame);
    // The pane is inset by x on both sides, so the sum is 599 whatever gap the smaller window's
    // profile brings.
    EXPECT_EQ(single.width() + 2 * single.x(), 599) << "the whole width, less any pane gap";
    // Wide enough this time, but one short of the 450 in height.
    window->resize(1280, 449);
    vtest::settle(*window);
    EXPECT_FALSE(divider->isVisible());
    // AND back at full size the other pane kept its typed text
    window->resize(2400, 1500);
    vtest::settle(*window);
    EXPECT_TRUE(divider->isVisible());
    // The text can only be there still if the input item lived through both unsplit layouts.
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("hola"));
}

TEST_F(WorkspaceView, EmptyPaneAndPaneControls)
{
    MorvaneWorkspaceController workspace;
    auto *root = load(R"(
import QtQuick
import Morvane.Ui
MorvaneWorkspaceContainer { controller: ws; property MorvaneWorkspaceController ws }
)",
                      {{QStringLiteral("ws"), QVariant::fromValue(&workspace)}});
    ASSERT_TRUE(root);
    // With no child set and no screen in the controller, the container shows its placeholder.
    auto *empty = find("workspaceEmptyPane");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->property("text").toString(), QStringLiteral("Espacio de trabajo disponible"));
    screenshot(QStringLiteral("workspace_empty"));
}

TEST_F(WorkspaceView, PinAndCloseControlsOfTitledPanes)
{
    MorvaneWorkspaceController workspace;
    auto *root = loadWorkspace(&workspace);
    ASSERT_TRUE(root);
    auto *pin = find("panePin");
    ASSERT_TRUE(pin && pin->isVisible());
    // find prefers a visible item, so getting a hidden one means that no close control is visible.
    EXPECT_FALSE(find("paneClose")->isVisible()) << "close shows only while split";
    EXPECT_DOUBLE_EQ(find("paneHeader")->height(), 28.8);
    EXPECT_DOUBLE_EQ(pin->width(), 28.8);
    // The pin control's click pins the pane.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(pin).center().toPoint());
    // The click pins the pane the control sits in, and home was the one shown.
    EXPECT_TRUE(workspace.isScreenPinned(find("home")));
    QMetaObject::invokeMethod(root, "openOther");
    vtest::settle(*window);
    // The close control of the fixed pane (left) closes it.
    QQuickItem *fixedClose = nullptr;
    // Both panes have a close control by now. The window is 1280 wide, so the one left of 640
    // belongs to the fixed pane.
    for (auto *c : findAll("paneClose"))
        if (c->isVisible() && sceneRect(c).x() < 640)
            fixedClose = c;
    ASSERT_TRUE(fixedClose);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(fixedClose).center().toPoint());
    // The other screen stays in the dynamic pane, so closing the fixed one ends the split without
    // emptying the workspace.
    EXPECT_FALSE(workspace.isSplit());
    EXPECT_EQ(workspace.pinnedScreen(), nullptr);
}

TEST_F(WorkspaceView, PortraitProfilesSplitOneAboveTheOther)
{
    MorvaneWorkspaceController workspace;
    auto *root = loadWorkspace(&workspace, QSize(900, 1400));
    ASSERT_TRUE(root);
    workspace.togglePin(find("home"));
    QMetaObject::invokeMethod(root, "openOther");
    vtest::settle(*window);
    // Asked for the real window's metrics, so that a failure here tells a wrong profile apart from
    // a wrong layout.
    const MorvaneSplitAxis axis =
        MorvaneWorkspaceController::resolveSplitAxis(metricsOf(window.get()));
    ASSERT_EQ(axis, MorvaneSplitAxis::vertical)
        << "a window taller than wide takes a portrait profile";
    auto *divider = find("resizeHandle");
    ASSERT_TRUE(divider && divider->isVisible());
    const QRectF line = sceneRect(divider);
    EXPECT_GT(line.width(), line.height()) << "the divider lies across";
    // Pinning puts the fixed pane first, which means on top when the panes are stacked.
    EXPECT_LT(sceneRect(find("fixedPane")).bottom(), sceneRect(find("dynamicPane")).top());
    // Up shrinks the dynamic pane on this axis too.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, line.center().toPoint());
    // The click before this gives the divider the focus and leaves the ratio at 0.5, so one step
    // leads to 0.45.
    QTest::keyClick(window.get(), Qt::Key_Up);
    EXPECT_NEAR(workspace.splitRatio(), 0.45, 1e-9);
}
