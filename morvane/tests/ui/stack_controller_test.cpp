/*
 * Tests the controller that keeps a stack of screens, and the calculation that tells a view how to
 * follow it. The first tests act on a controller and check its entries together with the number of
 * changed signals and selection haptics. Later ones follow the lifetime of screens given to the
 * stack or made by a script, and play a view that feeds its last shown keys back in to get the
 * next set of changes. Three table tests call SetUp again for each row, so that a row starts with
 * a fresh controller holding only the root.
 */
#include "stack/morvane_stack_controller.h"
#include "test_screens.h"

#include <QCoreApplication>
#include <QHash>
#include <QJSEngine>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace morvane;

namespace {

// A stack with its own haptics recorder and a count of notifications.
struct StackFixture : ::testing::Test
{
    // Declared before the stack because the stack is given pointers to both. Members are destroyed
    // in reverse order, so the stack goes first.
    MorvaneHaptics haptics;
    PlainScreen root;
    std::unique_ptr<MorvaneStackController> stack;
    std::unique_ptr<QSignalSpy> changes;

    // Replaces the stack and the spy together, so the signal count belongs to the current stack
    // and starts from zero. The haptics recorder is not renewed: its count goes on until a test
    // clears it.
    void make(MorvaneStackController::Init init)
    {
        init.haptics = &haptics;
        stack = std::make_unique<MorvaneStackController>(init);
        changes = std::make_unique<QSignalSpy>(stack.get(), &MorvaneStackController::changed);
    }
    void SetUp() override
    {
        MorvaneStackController::Init init;
        init.initialScreen = &root;
        init.initialTitle = QStringLiteral("Líneas");
        make(init);
    }
    int notified() const { return int(changes->size()); }
    int selections() const { return haptics.count(MorvaneHaptic::selection); }
};

} // namespace

TEST_F(StackFixture, Construct_RootFromInitialValues_WithoutNotifying)
{
    ASSERT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->top()->screen, &root);
    EXPECT_EQ(stack->top()->title, QStringLiteral("Líneas"));
    EXPECT_EQ(stack->top()->overflowBehavior, MorvaneOverflowBehavior::none);
    EXPECT_FALSE(stack->isPinned());
    EXPECT_EQ(notified(), 0);

    // A stackable root keeps the root screen itself and its own overflow behaviour, but not
    // its title.
    StackableScreen dialer;
    dialer.title = QStringLiteral("Marcador");
    dialer.overflow = MorvaneOverflowBehavior::scaleToFit;
    MorvaneStackController::Init init;
    init.initialScreen = &dialer;
    init.initialPinned = true;
    make(init);
    EXPECT_EQ(stack->top()->screen, &dialer);
    EXPECT_FALSE(stack->top()->title);
    EXPECT_EQ(stack->top()->overflowBehavior, MorvaneOverflowBehavior::scaleToFit);
    EXPECT_TRUE(stack->isPinned());
    EXPECT_TRUE(MorvaneStackController().isEmpty());
}

TEST_F(StackFixture, Push_StackableGivesWhatIsNotExplicit)
{
    PlainScreen content, action;
    StackableScreen screen;
    screen.title = QStringLiteral("Propio");
    screen.subtitle = QStringLiteral("Sub");
    screen.actions = {&action};
    screen.overflow = MorvaneOverflowBehavior::fitOrScroll;
    screen.content = &content;

    MorvaneStackLevel level;
    level.title = QStringLiteral("Explícito");
    stack->push(&screen, level);
    const MorvaneStackEntry top = *stack->top();
    EXPECT_EQ(top.screen, &content) << "the entry shows the stackable's content";
    EXPECT_EQ(top.title, QStringLiteral("Explícito"));
    EXPECT_EQ(top.subtitle, QStringLiteral("Sub"));
    EXPECT_EQ(top.actions, QList<QObject *>{&action});
    EXPECT_EQ(top.overflowBehavior, MorvaneOverflowBehavior::fitOrScroll);
    // The new entry's key differs from the root's, which is what lets a view tell the levels
    // apart.
    EXPECT_NE(top.key, stack->stack().first().key);

    // A screen that is not stackable offers nothing to fall back on, so the title stays unset and
    // the overflow behaviour is none.
    PlainScreen plain;
    stack->push(&plain);
    EXPECT_EQ(stack->top()->screen, &plain);
    EXPECT_FALSE(stack->top()->title);
    EXPECT_EQ(stack->top()->overflowBehavior, MorvaneOverflowBehavior::none);
    EXPECT_EQ(notified(), 2);
    EXPECT_EQ(selections(), 2);
}

// Each row: an operation on a stack of `depth` levels, and what it must leave.
TEST_F(StackFixture, PopRules_Table)
{
    // The last three numbers are the depth, signals and haptics expected from the operation. One
    // that changes nothing, such as a pop of the root, gives neither signal nor haptic. clear
    // signals but gives no haptic, and popToRoot from three levels counts as a single change.
    const struct
    {
        const char *what;
        int depth;
        std::function<void(MorvaneStackController &)> op;
        int depthAfter, notifications, haptics;
    } rows[] = {
        {"pop of the root alone", 1, [](auto &s) { EXPECT_FALSE(s.pop()); }, 1, 0, 0},
        {"pop of two", 2, [](auto &s) { EXPECT_TRUE(s.pop()); }, 1, 1, 1},
        {"popToRoot of one", 1, [](auto &s) { s.popToRoot(); }, 1, 0, 0},
        {"popToRoot of three", 3, [](auto &s) { s.popToRoot(); }, 1, 1, 1},
        {"clear of two", 2, [](auto &s) { s.clear(); }, 0, 1, 0},
        {"togglePin", 1, [](auto &s) { s.togglePin(true); }, 1, 1, 1},
    };
    for (const auto &row : rows) {
        SetUp();
        const quint64 rootKey = stack->stack().first().key;
        // Index 0 stays unused so that i counts the levels above the root: a depth of 3 pushes
        // levels[1] and levels[2].
        PlainScreen levels[3];
        for (int i = 1; i < row.depth; ++i)
            stack->push(&levels[i]);
        // The pushes that built the stack also signalled and gave haptics, so both counts restart
        // here and cover the operation alone.
        changes->clear();
        haptics.clear();
        row.op(*stack);
        EXPECT_EQ(stack->depth(), row.depthAfter) << row.what;
        EXPECT_EQ(notified(), row.notifications) << row.what;
        EXPECT_EQ(selections(), row.haptics) << row.what;
        if (row.depthAfter > 0) {
            EXPECT_EQ(stack->stack().first().key, rootKey) << row.what << ": root keeps its key";
        }
    }
    MorvaneStackController empty(
        MorvaneStackController::Init{nullptr, {}, {}, {}, {}, false, &haptics});
    QSignalSpy emptyChanges(&empty, &MorvaneStackController::changed);
    empty.clear();
    empty.updateTop(QStringLiteral("x"));
    EXPECT_EQ(emptyChanges.size(), 0);
}

TEST_F(StackFixture, ClearAndPush_OneHapticOneNotification)
{
    PlainScreen a, b;
    stack->push(&a);
    changes->clear();
    haptics.clear();
    StackableScreen s;
    s.title = QStringLiteral("Nuevo");
    // Clearing and pushing count as one step: the stack goes from two levels to one new level with
    // a single signal, so a listener is not told of an empty stack in between.
    stack->clearAndPush(&s);
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->top()->title, QStringLiteral("Nuevo"));
    EXPECT_EQ(notified(), 1);
    EXPECT_EQ(selections(), 1);
}

TEST_F(StackFixture, UpdateTop_KeepsKeyAndWhatIsNotGiven)
{
    PlainScreen level, action;
    MorvaneStackLevel given;
    given.title = QStringLiteral("T");
    given.subtitle = QStringLiteral("S");
    given.actions = QList<QObject *>{&action};
    given.overflowBehavior = MorvaneOverflowBehavior::scrollBoth;
    stack->push(&level, given);
    const quint64 key = stack->top()->key;
    changes->clear();
    // Arguments left out mean unchanged. Further down an empty list is a given value, and it does
    // remove the actions.
    stack->updateTop(QStringLiteral("T2"));
    EXPECT_EQ(stack->top()->title, QStringLiteral("T2"));
    EXPECT_EQ(stack->top()->subtitle, QStringLiteral("S"));
    EXPECT_EQ(stack->top()->actions, QList<QObject *>{&action});
    EXPECT_EQ(stack->top()->overflowBehavior, MorvaneOverflowBehavior::scrollBoth);
    EXPECT_EQ(stack->top()->key, key);
    stack->updateTop(QStringLiteral("T3"), QStringLiteral("S3"), QList<QObject *>{});
    EXPECT_EQ(stack->top()->subtitle, QStringLiteral("S3"));
    EXPECT_EQ(stack->top()->actions, QList<QObject *>{});
    EXPECT_EQ(notified(), 2);
}

TEST_F(StackFixture, UpdateRootScreen_EmptySilentDeepReplacesOnlyRoot)
{
    MorvaneStackController::Init init;
    make(init);
    PlainScreen first;
    stack->updateRootScreen(&first, {QStringLiteral("R"), {}, {}, {}});
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(notified(), 0) << "adding the root to an empty stack is silent";

    PlainScreen above;
    stack->push(&above, {{}, {}, {}, MorvaneOverflowBehavior::scrollVertical});
    const quint64 rootKey = stack->stack().first().key;
    changes->clear();
    StackableScreen second;
    second.overflow = MorvaneOverflowBehavior::scaleToFit;
    // Each value is looked up separately: the new screen has no title, so R stays from the old
    // root, while its own overflow behaviour is used. The key stays too, so a view can keep the
    // level and only swap what it shows.
    stack->updateRootScreen(&second);
    ASSERT_EQ(stack->depth(), 2);
    EXPECT_EQ(stack->stack().first().screen, &second);
    EXPECT_EQ(stack->stack().first().title, QStringLiteral("R"))
        << "falls back to the old root's title";
    EXPECT_EQ(stack->stack().first().overflowBehavior, MorvaneOverflowBehavior::scaleToFit);
    EXPECT_EQ(stack->stack().first().key, rootKey);
    EXPECT_EQ(stack->top()->screen, &above);
    EXPECT_EQ(notified(), 1);
}

TEST_F(StackFixture, StackCopyAndShared)
{
    const QList<MorvaneStackEntry> before = stack->stack();
    PlainScreen s;
    stack->push(&s);
    EXPECT_EQ(before.size(), 1);
    EXPECT_EQ(MorvaneStackController::shared(), MorvaneStackController::shared());
}

// Each row: levels given to the stack pushed over the root, an operation, and which of them
// must be gone once the deferred deletions ran (a screen not given stays its maker's).
TEST_F(StackFixture, ScreensGivenToTheStack_DestroyedOnceNoLevelHoldsThem)
{
    // gone says for each of the two given screens, lowest first, whether it must be destroyed
    // after the operation and a flush of deferred deletions.
    const struct
    {
        const char *what;
        std::function<void(MorvaneStackController &, QList<QObject *> &)> op;
        QList<bool> gone;
    } rows[] = {
        {"pop", [](auto &s, auto &) { s.pop(); }, {false, true}},
        {"popToRoot", [](auto &s, auto &) { s.popToRoot(); }, {true, true}},
        {"clear", [](auto &s, auto &) { s.clear(); }, {true, true}},
        {"clearAndPush of one still held",
         [](auto &s, auto &screens) { s.clearAndPush(screens[1]); },
         {true, false}},
        {"updateRootScreen, twice",
         [](auto &s, auto &) {
             // The fixture's root, which was not given, makes way for first, and first makes way
             // for second. From then on no level holds first, so it must be gone, while the two
             // levels above the root stay.
             auto *first = new PlainScreen;
             MorvaneStackable::giveToStack(first);
             QPointer<QObject> replaced = first;
             s.updateRootScreen(first);
             auto *second = new PlainScreen;
             MorvaneStackable::giveToStack(second);
             s.updateRootScreen(second);
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             EXPECT_TRUE(replaced.isNull());
         },
         {false, false}},
        {"moved to another stack, then popped there",
         [](auto &s, auto &screens) {
             // Flushing before the parent check shows that taking the entries over left no
             // deletion pending for them. The pop then drops screens[1], and screens[0] goes when
             // other is destroyed at the end of this lambda, so both are gone.
             MorvaneStackController other;
             other.takeEntriesFrom(&s);
             EXPECT_TRUE(s.isEmpty());
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             EXPECT_EQ(screens[0]->parent(), &other) << "moved with its level";
             other.pop();
         },
         {true, true}},
    };
    for (const auto &row : rows) {
        SetUp();
        QList<QObject *> screens{new PlainScreen, new PlainScreen};
        QList<QPointer<QObject>> watched;
        for (QObject *screen : screens) {
            MorvaneStackable::giveToStack(screen);
            watched << screen;
            stack->push(screen);
        }
        // kept lives in this loop body and is not given, so the stack must let go of it without
        // deleting it. After its pop screens[1] is on top again, ready for the row's operation.
        PlainScreen kept;
        stack->push(&kept);
        stack->pop();
        row.op(*stack, screens);
        // No event loop runs here, so deferred deletions happen only when they are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (qsizetype i = 0; i < screens.size(); ++i)
            EXPECT_EQ(watched[i].isNull(), row.gone[i]) << row.what << ": level " << i + 1;
        // No flush follows this: the screens still held must go together with the stack itself.
        stack.reset();
        // What the stack still held goes with it.
        for (const QPointer<QObject> &screen : watched)
            EXPECT_TRUE(screen.isNull()) << row.what;
    }

    // A stackable given to the stack goes with its content, and a root given to it when the
    // root is replaced.
    SetUp();
    auto *stackable = new StackableScreen;
    stackable->title = QStringLiteral("Propio");
    // The content is a child of its stackable. The entry shows the content, but it is the
    // stackable that is given, so deleting the stackable takes the content along.
    stackable->content = new PlainScreen(stackable);
    QPointer<QObject> content = stackable->content;
    MorvaneStackable::giveToStack(stackable);
    stack->push(stackable);
    EXPECT_EQ(stack->top()->screen, content);
    stack->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(content.isNull());
    EXPECT_EQ(stack->top()->screen, &root) << "the root, not given, stays";
}

// GIVEN screens that a script made without a parent, pushed WHEN the levels that hold them go
// (popped, cleared, the stack gone) and the script lets go of them THEN its garbage collector
// destroys them; while a level holds one, the collector leaves it.
TEST_F(StackFixture, ScreensAScriptMade_GoBackToItsCollectorOnceNoLevelHoldsThem)
{
    const struct
    {
        const char *what;
        std::function<void(std::unique_ptr<MorvaneStackController> &)> op;
        QList<bool> gone;
    } rows[] = {
        {"nothing", [](auto &) {}, {false, false}},
        {"pop", [](auto &s) { s->pop(); }, {false, true}},
        {"popToRoot", [](auto &s) { s->popToRoot(); }, {true, true}},
        {"clear", [](auto &s) { s->clear(); }, {true, true}},
        {"the stack gone", [](auto &s) { s.reset(); }, {true, true}},
        {"popped, then pushed again",
         [](auto &s) {
             // The pop hands the screen back to the script and the push claims it again. With no
             // collection in between, it survives.
             QObject *again = s->top()->screen;
             s->pop();
             s->push(again);
         },
         {false, false}},
    };
    for (const auto &row : rows) {
        SetUp();
        QJSEngine script;
        QList<QPointer<QObject>> watched;
        {
            // These values are the script's references to the screens. The inner block ends them,
            // so that afterwards only the stack can keep the collector away.
            QList<QJSValue> made;
            for (int i = 0; i < 2; ++i) {
                auto *screen = new PlainScreen;
                made << script.newQObject(screen);
                ASSERT_EQ(QJSEngine::objectOwnership(screen), QJSEngine::JavaScriptOwnership);
                watched << screen;
                stack->push(screen);
            }
        }
        row.op(stack);
        // The collector may destroy an object by a deferred deletion, so the flush has to come
        // after it.
        script.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (qsizetype i = 0; i < watched.size(); ++i)
            EXPECT_EQ(watched[i].isNull(), row.gone[i]) << row.what << ": level " << i + 2;
        // The stack goes before the engine, which is local to the loop body and ends after this
        // line.
        stack.reset();
    }
}

// GIVEN a view that shows the stack's levels as the controller tells it WHEN the stack is
// pushed, popped, updated, its root replaced, cleared and pushed, or moved onto another stack
// THEN each time the view makes a level only for a new entry, keeps every other one, removes
// the ones whose entries left, and has the level that comes to the top (pushed or uncovered)
// play its entrance.
TEST_F(StackFixture, ViewChanges_MakeKeepRemoveAndEnter)
{
    PlainScreen a, b, replacement;
    StackableScreen titled;
    titled.title = QStringLiteral("Propio");
    // What a view shows after each step: level views by key, and its top.
    QStringList shown;
    QString shownTop;
    // Remembers the screen last seen for a key, because a removed level is reported by its key
    // alone.
    QHash<QString, QString> names;
    const auto nameOf = [&](QObject *screen) {
        return screen == &root          ? QStringLiteral("root")
               : screen == &a           ? QStringLiteral("a")
               : screen == &b           ? QStringLiteral("b")
               : screen == &replacement ? QStringLiteral("replacement")
                                        : QStringLiteral("titled");
    };
    // "root: new enters top | a" for the levels, "-a" for a removed one.
    const auto step = [&](MorvaneStackController &controller) {
        // The view's last keys and top go in, and the answer replaces them further down, so each
        // step is measured against the one before.
        const MorvaneStackViewChanges changes =
            stackViewChanges(controller.stack(), shown, shownTop);
        QStringList said;
        for (const MorvaneStackLevelChange &level : changes.levels) {
            // Written anew each time, since a root replaced in place keeps its key but changes its
            // screen. That is why the later removal reads -replacement and not -root.
            names[level.key] = nameOf(level.screen);
            QStringList flags;
            if (level.add)
                flags << QStringLiteral("new");
            if (level.enter)
                flags << QStringLiteral("enters");
            if (level.isTop)
                flags << QStringLiteral("top");
            said << names[level.key] + QString::number(level.depth) +
                        (flags.isEmpty() ? QString()
                                         : QStringLiteral(": ") + flags.join(QLatin1Char(' ')));
        }
        for (const QString &key : changes.removed)
            said << QStringLiteral("-") + names.value(key);
        shown.clear();
        for (const MorvaneStackLevelChange &level : changes.levels)
            shown << level.key;
        shownTop = changes.top;
        return said.join(QStringLiteral(" | "));
    };
    MorvaneStackController other;
    // The rows run in order on one stack and one view, so a row depends on those above it. For
    // example, popping b leaves a2, which the view already has, so it is not new; it enters
    // because the view's top was b, and b's key is reported as removed.
    const struct
    {
        const char *what;
        std::function<void()> op;
        const char *expected;
    } steps[] = {
        {"the root shown", [] {}, "root1: new enters top"},
        {"nothing changed", [] {}, "root1: top"},
        {"a pushed", [&] { stack->push(&a); }, "root1 | a2: new enters top"},
        {"b pushed", [&] { stack->push(&b); }, "root1 | a2 | b3: new enters top"},
        {"the top's title changed", [&] { stack->updateTop(QStringLiteral("Otro")); },
         "root1 | a2 | b3: top"},
        {"b popped", [&] { stack->pop(); }, "root1 | a2: enters top | -b"},
        {"the root replaced in place", [&] { stack->updateRootScreen(&replacement); },
         "replacement1 | a2: top"},
        {"popped to the root", [&] { stack->popToRoot(); }, "replacement1: enters top | -a"},
        {"cleared and pushed", [&] { stack->clearAndPush(&titled); },
         "titled1: new enters top | -replacement"},
        {"cleared", [&] { stack->clear(); }, "-titled"},
        {"the entries of another stack taken over",
         [&] {
             // Both entries are new to the view, which the row before emptied, but only b enters,
             // since it alone is on top.
             other.push(&a);
             other.push(&b);
             stack->takeEntriesFrom(&other);
         },
         "a1: new | b2: new enters top"},
    };
    for (const auto &s : steps) {
        s.op();
        EXPECT_EQ(step(*stack), QString::fromLatin1(s.expected)) << s.what;
    }
}

// GIVEN a view whose levels are out of step with the stack (levels of entries gone, a top that
// is no longer one) WHEN it asks the controller THEN it removes those in the order it holds
// them and the real top enters; QML gets the same as a map.
TEST_F(StackFixture, ViewChanges_StaleViewAndTheMapForQml)
{
    PlainScreen a;
    stack->push(&a);
    const QList<MorvaneStackEntry> entries = stack->stack();
    // Here root and top are keys written as strings, the form in which a view holds them; root
    // hides the fixture's screen of that name.
    const QString root = QString::number(entries[0].key);
    const QString top = QString::number(entries[1].key);
    // The view holds two keys that have no entry and believes the root is on top. Both real levels
    // are known to it, so neither is added.
    const MorvaneStackViewChanges changes = stackViewChanges(
        entries, {QStringLiteral("gone"), root, top, QStringLiteral("also gone")}, root);
    EXPECT_EQ(changes.removed, (QStringList{QStringLiteral("gone"), QStringLiteral("also gone")}));
    ASSERT_EQ(changes.levels.size(), 2);
    EXPECT_FALSE(changes.levels[0].add);
    EXPECT_FALSE(changes.levels[0].enter);
    EXPECT_FALSE(changes.levels[1].add);
    EXPECT_TRUE(changes.levels[1].enter) << "the view had the root on top";
    EXPECT_EQ(changes.top, top);

    // This view knows only the root, so the map marks the second level as both added and entering.
    const QVariantMap map = stack->viewChanges({root}, root);
    EXPECT_EQ(map.value(QStringLiteral("top")).toString(), top);
    EXPECT_TRUE(map.value(QStringLiteral("removed")).toStringList().isEmpty());
    const QVariantList levels = map.value(QStringLiteral("levels")).toList();
    ASSERT_EQ(levels.size(), 2);
    const QVariantMap pushed = levels[1].toMap();
    EXPECT_EQ(pushed.value(QStringLiteral("key")).toString(), top);
    EXPECT_EQ(pushed.value(QStringLiteral("screen")).value<QObject *>(), &a);
    EXPECT_EQ(pushed.value(QStringLiteral("depth")).toInt(), 2);
    EXPECT_TRUE(pushed.value(QStringLiteral("isTop")).toBool());
    EXPECT_TRUE(pushed.value(QStringLiteral("add")).toBool());
    EXPECT_TRUE(pushed.value(QStringLiteral("enter")).toBool());
    EXPECT_EQ(pushed.value(QStringLiteral("overflowBehavior")).toInt(),
              int(MorvaneOverflowBehavior::none));
}
