/*
 * Checks the workspace controller without a window: which screens sit in the pinned and the
 * dynamic pane, on which side, which pane is active, and how often a change is notified or felt as
 * a haptic. The tests bring a controller into a known state through its public operations, apply
 * one or more further ones and compare the result. The screens are locals of the tests and the
 * controller hands back the same addresses, so results are compared by pointer. The side action
 * scopes at the end work through the same controller, but their effect comes after the event loop
 * has run.
 */
#include "core/screen/morvane_screen_info.h"
#include "side_action/morvane_side_action_scope.h"
#include "test_screens.h"
#include "workspace/morvane_workspace_controller.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace morvane;

namespace {

using Pane = MorvaneWorkspacePaneType;

// For tests that do not count haptics.
MorvaneHaptics *quietHaptics()
{
    // One object shared by the tests that use it, so its counts add up across them; a test that
    // reads counts needs its own instance.
    static MorvaneHaptics haptics;
    return &haptics;
}
using Pos = MorvaneFixedPosition;

// The screens a controller is given in one test or table row. Declared before the controller, they
// are destroyed after it, so its pointers stay valid for its whole life.
struct Views
{
    PlainScreen a, b, c, panel;
};

// The four pane states, built with the public operations from an empty workspace.
enum class Start { empty, dynamicOnly, pinnedOnly, split };

// Leaves the side and the active pane as the operations set them, which the expected rows depend
// on: with dynamicOnly the side is still the initial right, while togglePin on an empty workspace
// puts the pinned screen on the left.
void arrange(MorvaneWorkspaceController &w, Views &v, Start start)
{
    switch (start) {
    case Start::empty:
        break;
    case Start::dynamicOnly:
        w.setDynamicScreen(&v.a);
        break;
    case Start::pinnedOnly:
        w.togglePin(&v.a);
        break;
    case Start::split:
        w.togglePin(&v.a); // a pinned, on the left
        // Opening b also makes the dynamic pane active, so a split starts with the pinned pane
        // inactive.
        w.setDynamicScreen(&v.b);
        break;
    }
}

} // namespace

// Every row of the pane-state transitions: the resulting screens, position and active pane,
// exactly one notification and one selection haptic where the operation plays one.
TEST(WorkspaceController, Transitions_Table)
{
    using Op = std::function<void(MorvaneWorkspaceController &, Views &)>;
    using Member = PlainScreen Views::*;
    // A null pointer to member stands for a pane that holds no screen.
    const Member none = nullptr;
    // Screens are named by member and not by address, since the table is built before the Views of
    // a row exist. An example: in a split with a pinned on the left and b dynamic, toggling c pins
    // c, moves a to the dynamic pane and drops b. The side flips to the right, so a stays on the
    // left of the screen where it was.
    const struct
    {
        const char *what;
        Start start;
        Op op;
        Member pinned;
        Member dynamic;
        // The side is kept even when nothing is pinned: unpinning from the left leaves it at left.
        // togglePin on an empty workspace sets left, whereas pinScreen gives right from all four
        // starting states.
        Pos position;
        // Where no screen is left pinned the dynamic pane is the active one, even if it is empty.
        Pane active;
        // Zero for setDynamicScreen and one for the pinning and closing operations, including a
        // close that finds nothing to close.
        int haptics;
    } rows[] = {
        {"empty + setDynamicScreen", Start::empty,
         [](auto &w, auto &v) { w.setDynamicScreen(&v.b); }, none, &Views::b, Pos::right,
         Pane::dynamicPane, 0},
        {"dynamic + setDynamicScreen", Start::dynamicOnly,
         [](auto &w, auto &v) { w.setDynamicScreen(&v.b); }, none, &Views::b, Pos::right,
         Pane::dynamicPane, 0},
        {"pinned + setDynamicScreen", Start::pinnedOnly,
         [](auto &w, auto &v) { w.setDynamicScreen(&v.b); }, &Views::a, &Views::b, Pos::left,
         Pane::dynamicPane, 0},
        {"split + setDynamicScreen", Start::split,
         [](auto &w, auto &v) { w.setDynamicScreen(&v.c); }, &Views::a, &Views::c, Pos::left,
         Pane::dynamicPane, 0},
        {"empty + togglePin", Start::empty, [](auto &w, auto &v) { w.togglePin(&v.b); }, &Views::b,
         none, Pos::left, Pane::fixedPane, 1},
        {"dynamic + togglePin of it", Start::dynamicOnly,
         [](auto &w, auto &v) { w.togglePin(&v.a); }, &Views::a, none, Pos::left, Pane::fixedPane,
         1},
        {"pinned + togglePin of it", Start::pinnedOnly, [](auto &w, auto &v) { w.togglePin(&v.a); },
         none, &Views::a, Pos::left, Pane::dynamicPane, 1},
        {"pinned + togglePin of another", Start::pinnedOnly,
         [](auto &w, auto &v) { w.togglePin(&v.b); }, &Views::b, none, Pos::left, Pane::fixedPane,
         1},
        {"split + togglePin of the pinned", Start::split,
         [](auto &w, auto &v) { w.togglePin(&v.a); }, none, &Views::b, Pos::left, Pane::dynamicPane,
         1},
        {"split + unpin", Start::split, [](auto &w, auto &) { w.unpin(); }, none, &Views::b,
         Pos::left, Pane::dynamicPane, 1},
        {"split + closePane(fixed)", Start::split,
         [](auto &w, auto &) { w.closePane(Pane::fixedPane); }, none, &Views::b, Pos::left,
         Pane::dynamicPane, 1},
        {"split + togglePin of the dynamic: swap, flip", Start::split,
         [](auto &w, auto &v) { w.togglePin(&v.b); }, &Views::b, &Views::a, Pos::right,
         Pane::fixedPane, 1},
        {"split + togglePin of a third: replace, flip", Start::split,
         [](auto &w, auto &v) { w.togglePin(&v.c); }, &Views::c, &Views::a, Pos::right,
         Pane::fixedPane, 1},
        {"split + closePane(dynamic)", Start::split,
         [](auto &w, auto &) { w.closePane(Pane::dynamicPane); }, none, &Views::a, Pos::left,
         Pane::dynamicPane, 1},
        {"pinned + unpin", Start::pinnedOnly, [](auto &w, auto &) { w.unpin(); }, none, &Views::a,
         Pos::left, Pane::dynamicPane, 1},
        {"empty + pinScreen", Start::empty, [](auto &w, auto &v) { w.pinScreen(&v.panel); },
         &Views::panel, none, Pos::right, Pane::fixedPane, 1},
        {"dynamic + pinScreen", Start::dynamicOnly, [](auto &w, auto &v) { w.pinScreen(&v.panel); },
         &Views::panel, &Views::a, Pos::right, Pane::fixedPane, 1},
        {"pinned + pinScreen", Start::pinnedOnly, [](auto &w, auto &v) { w.pinScreen(&v.panel); },
         &Views::panel, &Views::a, Pos::right, Pane::fixedPane, 1},
        {"split + pinScreen: pinned moves over, dynamic dropped", Start::split,
         [](auto &w, auto &v) { w.pinScreen(&v.panel); }, &Views::panel, &Views::a, Pos::right,
         Pane::fixedPane, 1},
        {"dynamic + closePane(dynamic)", Start::dynamicOnly,
         [](auto &w, auto &) { w.closePane(Pane::dynamicPane); }, none, none, Pos::right,
         Pane::dynamicPane, 1},
        {"pinned + closePane(fixed)", Start::pinnedOnly,
         [](auto &w, auto &) { w.closePane(Pane::fixedPane); }, none, none, Pos::left,
         Pane::dynamicPane, 1},
        {"empty + closePane: still haptic and notifies", Start::empty,
         [](auto &w, auto &) { w.closePane(Pane::fixedPane); }, none, none, Pos::right,
         Pane::dynamicPane, 1},
    };
    // A new set of screens, haptics and controller for each row, so that no row depends on the one
    // before it.
    for (const auto &row : rows) {
        Views v;
        MorvaneHaptics haptics;
        MorvaneWorkspaceController w(&haptics);
        arrange(w, v, row.start);
        // The spy is connected after arrange, and the haptics are cleared after it, so that only
        // the operation under test is counted.
        QSignalSpy changes(&w, &MorvaneWorkspaceController::changed);
        haptics.clear();
        row.op(w, v);
        // The row's member is applied to this row's Views here; the null member has to be tested
        // first, as applying it would be undefined.
        QObject *pinned = row.pinned ? &(v.*row.pinned) : nullptr;
        QObject *dynamic = row.dynamic ? &(v.*row.dynamic) : nullptr;
        EXPECT_EQ(w.pinnedScreen(), pinned) << row.what;
        EXPECT_EQ(w.dynamicScreen(), dynamic) << row.what;
        EXPECT_EQ(w.fixedPosition(), row.position) << row.what;
        EXPECT_EQ(w.activePane(), row.active) << row.what;
        // Exactly one signal even where the operation changes both panes, the side and the active
        // pane together, so a listener does not see a half-done state announced.
        EXPECT_EQ(changes.size(), 1) << row.what;
        EXPECT_EQ(haptics.count(MorvaneHaptic::selection), row.haptics) << row.what;
    }
}

// Calls that leave the state as it is stay silent, and so do the two methods that change it
// silently by contract. The one signal expected in the end comes from the switch to the fixed
// pane.
TEST(WorkspaceController, NoOps_NeitherNotifyNorPlay)
{
    Views v;
    MorvaneHaptics haptics;
    MorvaneWorkspaceController w(&haptics);
    QSignalSpy changes(&w, &MorvaneWorkspaceController::changed);
    // With nothing pinned, unpin is silent, unlike closePane on an empty workspace, which notifies
    // and plays.
    w.unpin();
    // The dynamic pane and the ratio of 0.5 are what a new controller starts with, so these calls
    // set the values already held.
    w.setActivePane(Pane::dynamicPane);
    w.setSplitRatio(0.5);
    w.setPaneActions(Pane::fixedPane, {});
    // The first attach fills the empty pane with a; the second finds it taken and leaves a in
    // place.
    w.attachScreensSilently(&v.a);
    w.attachScreensSilently(&v.b);
    EXPECT_EQ(w.dynamicScreen(), &v.a) << "attach only fills an empty dynamic pane";
    // Unlike attach, this one replaces a screen that is already there, and sets the side with it,
    // still without a signal.
    w.updateScreensSilently(&v.c, Pos::top);
    EXPECT_EQ(w.dynamicScreen(), &v.c);
    EXPECT_EQ(w.fixedPosition(), Pos::top);
    // A real change of the active pane: it notifies once and plays no haptic.
    w.setActivePane(Pane::fixedPane);
    EXPECT_EQ(changes.size(), 1);
    // A different screen would have made the dynamic pane active; the one already shown returns
    // without touching the active pane.
    w.setDynamicScreen(&v.c);
    EXPECT_EQ(w.activePane(), Pane::fixedPane) << "the same screen changes nothing";
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(haptics.total(), 0);
}

// Two different objects can count as the same screen: by an equal key, or by the same type with
// the same controller. A screen that matches the dynamic pane is not reported as pinned, even when
// it is the very object in the pinned pane.
TEST(WorkspaceController, IsScreenPinned_IdentityKeysAndSharedControllers)
{
    MorvaneWorkspaceController w(quietHaptics());
    // Declared before the panels that point to them, so they outlive those panels.
    QObject stackA, stackB;
    FakeStackPanel pinned(&stackA), sameStack(&stackA), otherStack(&stackB), noController;
    KeyedScreen keyed(QStringLiteral("lines")), sameKey(QStringLiteral("lines"));
    PlainScreen plainA, plainB;

    w.togglePin(&pinned);
    EXPECT_TRUE(w.isScreenPinned(&pinned));
    EXPECT_TRUE(w.isScreenPinned(&sameStack)) << "same type, same controller";
    EXPECT_FALSE(w.isScreenPinned(&otherStack));
    EXPECT_FALSE(w.isScreenPinned(&noController));
    EXPECT_FALSE(w.isScreenPinned(&plainA));

    // With one pane only, this replaces the pinned panel by plainA. plainB has the same type, but
    // that is not enough without a controller to compare.
    w.togglePin(&plainA);
    EXPECT_FALSE(w.isScreenPinned(&plainB)) << "a type without controller never matches";

    MorvaneWorkspaceController k(quietHaptics());
    k.togglePin(&keyed);
    EXPECT_TRUE(k.isScreenPinned(&sameKey));
    // Now keyed is pinned and sameKey is dynamic, both with the key "lines". The match with the
    // dynamic pane wins, so both questions are answered with false.
    k.setDynamicScreen(&sameKey);
    EXPECT_FALSE(k.isScreenPinned(&keyed)) << "a view equal by key to the dynamic one";
    EXPECT_FALSE(k.isScreenPinned(&sameKey));

    // closeScreen closes the pane the screen is shown in.
    k.closeScreen(&keyed);
    // keyed was the pinned object, yet the dynamic pane was the one closed, since keyed equals its
    // screen by key. That dropped sameKey and moved keyed over.
    EXPECT_EQ(k.pinnedScreen(), nullptr) << "closing the dynamic pane moves the pinned over";
    EXPECT_EQ(k.dynamicScreen(), &keyed);
}

// The answer is true when the workspace is split and either pane holds a stack view, whichever of
// the two is the pinned one.
TEST(WorkspaceController, IsStackPinned_OnlyWhenSplitWithAStackView)
{
    MorvaneWorkspaceController w(quietHaptics());
    FakeStackPanel panel;
    // A view can also say through its flag whether it is a stack view, and a flag of false counts
    // like having none.
    FlaggedView flagged(true), notStack(false);
    PlainScreen plain;
    EXPECT_TRUE(MorvaneWorkspaceController::isStackView(&panel));
    EXPECT_TRUE(MorvaneWorkspaceController::isStackView(&flagged));
    EXPECT_FALSE(MorvaneWorkspaceController::isStackView(&notStack));
    EXPECT_FALSE(MorvaneWorkspaceController::isStackView(&plain));
    w.togglePin(&panel);
    EXPECT_FALSE(w.isStackPinned()) << "one pane only";
    w.setDynamicScreen(&plain);
    EXPECT_TRUE(w.isStackPinned());
    // A third screen pinned into a split: notStack takes the pinned pane, panel moves to the
    // dynamic one and plain is dropped. The stack view is therefore still on screen.
    w.togglePin(&notStack);
    EXPECT_TRUE(w.isStackPinned()) << "the former pinned panel moved to the dynamic pane";
    w.setDynamicScreen(&plain);
    EXPECT_FALSE(w.isStackPinned()) << "neither view is a stack view";
}

// A ratio is held between 0.2 and 0.8, and snaps to a nearby point only when asked to.
TEST(WorkspaceController, SplitRatio_ClampAndSnap)
{
    // With snapping, 0.345 is 0.015 away from 0.33 and goes there, while 0.35 is 0.02 away and
    // stays. 0.51 becomes 0.5 with snapping and is kept without it. The limits hold in both modes:
    // 0.15 with snapping still ends at 0.2.
    const struct
    {
        double ratio;
        bool snap;
        double stored;
    } rows[] = {{0.95, false, 0.8},  {0.1, false, 0.2},   {0.51, true, 0.5},
                {0.345, true, 0.33}, {0.35, true, 0.35},  {0.8, true, 0.8},
                {0.67, true, 0.66},  {0.51, false, 0.51}, {0.15, true, 0.2}};
    for (const auto &row : rows) {
        // A new controller for each row, so that the stored ratio does not come from an earlier
        // one.
        MorvaneWorkspaceController w(quietHaptics());
        w.setSplitRatio(row.ratio, row.snap);
        EXPECT_DOUBLE_EQ(w.splitRatio(), row.stored) << row.ratio << (row.snap ? " snap" : "");
    }
    MorvaneHaptics haptics;
    MorvaneWorkspaceController w(&haptics);
    QSignalSpy changes(&w, &MorvaneWorkspaceController::changed);
    w.resetSplitRatio();
    EXPECT_EQ(changes.size(), 1) << "reset notifies even at 0.5";
    EXPECT_EQ(haptics.count(MorvaneHaptic::selection), 1);
    // Snapping is on, but 0.45 is too far from 0.5 to be pulled back.
    w.adjustSplitRatio(-0.05, true);
    EXPECT_DOUBLE_EQ(w.splitRatio(), 0.45);
    // Without snapping 0.49 is kept, although it is within reach of 0.5; the explicit snap that
    // follows moves it there.
    w.adjustSplitRatio(0.04);
    EXPECT_DOUBLE_EQ(w.splitRatio(), 0.49);
    w.snapCurrentSplitRatio();
    EXPECT_DOUBLE_EQ(w.splitRatio(), 0.5);
    // One signal each for the reset, the two adjustments and the snap.
    EXPECT_EQ(changes.size(), 4);
}

// An action list belongs to the screen in a pane, so it has to move along when screens change
// panes; otherwise a pane would offer the actions of another screen.
TEST(WorkspaceController, PaneActions_FollowTheirPanes)
{
    Views v;
    MorvaneWorkspaceController w(quietHaptics());
    const QList<MorvaneSideAction> fixed{{QStringLiteral("f")}};
    const QList<MorvaneSideAction> dynamic{{QStringLiteral("d")}};
    w.togglePin(&v.a);
    w.setDynamicScreen(&v.b);
    w.setPaneActions(Pane::fixedPane, fixed);
    w.setPaneActions(Pane::dynamicPane, dynamic);
    EXPECT_EQ(w.activePaneActions(), dynamic);
    w.setActivePane(Pane::fixedPane);
    EXPECT_EQ(w.activePaneActions(), fixed);
    // Pinning b swaps the panes, so b takes its list "d" into the fixed pane and a takes "f" into
    // the dynamic one.
    w.togglePin(&v.b); // swap: the lists swap panes too
    EXPECT_EQ(w.paneActions(Pane::fixedPane), dynamic);
    EXPECT_EQ(w.paneActions(Pane::dynamicPane), fixed);
    // This drops a together with "f". b moves over with "d", and the fixed pane is left without a
    // list.
    w.closePane(Pane::dynamicPane); // the fixed list becomes the dynamic one
    EXPECT_EQ(w.paneActions(Pane::dynamicPane), dynamic);
    EXPECT_FALSE(w.paneActions(Pane::fixedPane));

    MorvaneWorkspaceController p(quietHaptics());
    p.togglePin(&v.c);
    p.setPaneActions(Pane::fixedPane, fixed);
    // The dynamic pane is active but empty here, so the active list has to come from the pane that
    // is shown.
    p.setActivePane(Pane::dynamicPane);
    EXPECT_EQ(p.activePaneActions(), fixed) << "only pinned: the fixed pane's list";
}

// Goes through all listed profiles and expects a horizontal axis unless the profile is named here,
// so a new portrait profile has to be added to the condition.
TEST(WorkspaceController, ResolveSplitAxis_PortraitProfilesStack)
{
    for (MorvaneDeviceProfile profile : allDeviceProfiles) {
        const bool portrait = profile == MorvaneDeviceProfile::phoneLowResPortrait ||
                              profile == MorvaneDeviceProfile::phoneHighResPortrait ||
                              profile == MorvaneDeviceProfile::tabletPortrait ||
                              profile == MorvaneDeviceProfile::desktopPortrait;
        EXPECT_EQ(MorvaneWorkspaceController::resolveSplitAxis(profile),
                  portrait ? MorvaneSplitAxis::vertical : MorvaneSplitAxis::horizontal)
            << memberName(profile).toStdString();
    }
}

// The classification the split axis rests on: width classes at their bounds, the diagonal at
// 160 logical pixels to the inch, and the axis the window's profile gives.
TEST(WorkspaceController, ResolveSplitAxis_FromTheWindowsClassification)
{
    // The bounds belong to the upper class: 600 is already medium and 840 already expanded.
    const struct
    {
        double width;
        MorvaneWindowClass windowClass;
    } widths[] = {{599, MorvaneWindowClass::compact},
                  {600, MorvaneWindowClass::medium},
                  {839, MorvaneWindowClass::medium},
                  {840, MorvaneWindowClass::expanded}};
    for (const auto &row : widths)
        EXPECT_EQ(MorvaneScreenInfo::windowClassFor(row.width), row.windowClass) << row.width;

    // The diagonal is in logical pixels divided by 160: for 1440 × 900 it is about 1698, which
    // gives 10.61 inches. The pixel ratio does not enter it, as 400 × 700 gives 5.04 at a ratio of
    // 2. A square window counts as landscape and splits horizontally.
    const struct
    {
        QSizeF size;
        double dpr;
        double diagonal;
        MorvaneSplitAxis axis;
    } windows[] = {{{1440, 900}, 1, 10.61, MorvaneSplitAxis::horizontal},
                   {{400, 700}, 2, 5.04, MorvaneSplitAxis::vertical},
                   {{700, 400}, 2, 5.04, MorvaneSplitAxis::horizontal},
                   {{800, 1100}, 1, 8.50, MorvaneSplitAxis::vertical},
                   {{1600, 1600}, 1, 14.14, MorvaneSplitAxis::horizontal}};
    for (const auto &row : windows) {
        const MorvaneScreenMetrics metrics = MorvaneScreenInfo::referenceMetrics(row.size, row.dpr);
        const MorvaneScreenInfo info = MorvaneScreenInfo::classify(metrics);
        // Stops the test before an empty optional would be dereferenced below.
        ASSERT_TRUE(info.diagonalInches);
        EXPECT_NEAR(*info.diagonalInches, row.diagonal, 0.01) << row.size.width();
        EXPECT_EQ(MorvaneWorkspaceController::resolveSplitAxis(metrics), row.axis)
            << row.size.width() << "x" << row.size.height();
    }
}

TEST(SideActionScope, Registration_DeferredForThePaneWithoutNotifying)
{
    MorvaneWorkspaceController w(quietHaptics());
    QSignalSpy changes(&w, &MorvaneWorkspaceController::changed);

    // Inside a workspace pane: nothing registered, nothing notified.
    MorvaneSideActionScope inPane;
    inPane.resolveAndRegister(Pane::fixedPane, &w);
    EXPECT_EQ(inPane.paneType(), Pane::fixedPane);
    // Runs the work the scope may have queued, so that the checks after it would see a late
    // registration.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.paneActions(Pane::fixedPane));
    EXPECT_EQ(changes.size(), 0);

    // Outside any pane: the dynamic pane; an old list there is removed, with one notification.
    w.setPaneActions(Pane::dynamicPane, {{QStringLiteral("old")}});
    // Drops the signal that setting the old list caused, which leaves the removal as the one to be
    // counted.
    changes.clear();
    MorvaneSideActionScope outside;
    // No pane type means the scope is outside a pane, and it then takes the dynamic one.
    outside.resolveAndRegister(std::nullopt, &w);
    EXPECT_EQ(outside.paneType(), Pane::dynamicPane);
    EXPECT_TRUE(w.paneActions(Pane::dynamicPane)) << "deferred to the end of the frame";
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.paneActions(Pane::dynamicPane));
    EXPECT_EQ(changes.size(), 1);

    // Left the tree before the frame ended: skipped. Outside any workspace: nothing at all.
    w.setPaneActions(Pane::dynamicPane, {{QStringLiteral("old")}});
    MorvaneSideActionScope leaving;
    leaving.resolveAndRegister(Pane::dynamicPane, &w);
    // Leaving comes before the event loop runs, so the queued work must find the scope gone and
    // keep the old list.
    leaving.leaveTree();
    MorvaneSideActionScope noWorkspace;
    noWorkspace.resolveAndRegister(Pane::fixedPane, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.paneActions(Pane::dynamicPane));
    EXPECT_EQ(noWorkspace.controller(), nullptr);
    // A missing list and an empty one are treated alike: the bar is hidden for both.
    EXPECT_FALSE(MorvaneSideActionBar::shows(std::nullopt));
    EXPECT_FALSE(MorvaneSideActionBar::shows(QList<MorvaneSideAction>{}));
}
