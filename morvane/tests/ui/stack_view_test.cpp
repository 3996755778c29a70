/*
 * Drives a stack screen with simulated keys, clicks and drags and compares what is drawn with the
 * controller's levels. The fixture owns the controller and hands it to a QML document, whose
 * functions push levels and whose counters record close requests and the Escapes that get past the
 * stack. Its tests read both sides: ctl for the depth and titles, and items found by objectName
 * for the header. Effects may need several frames, so the tests settle the window or wait for a
 * condition before they read geometry. One test needs no controller and loads a side screen on its
 * own.
 */
#include "view_test_support.h"

#include "stack/morvane_stack_controller.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <optional>

using namespace morvane;

namespace {

// ctl is a required property, so load has to supply it when the document is created. The detail
// screen is made by the first pushDetail and pushed again by later calls, so one object serves all
// its pushes. A falsy withTitle pushes an empty map, which leaves the title to the screen itself.
// saveAction starts hidden and outside the header, so a test can tell when the stack has taken it.
const QByteArray stackDocument = R"(
import QtQuick
import Morvane.Ui
Item {
    id: root
    required property MorvaneStackController ctl
    property int closes: 0
    // Escapes that travel past the stack, to the handlers around it.
    property int escapesAround: 0
    Keys.onPressed: event => { if (event.key === Qt.Key_Escape) escapesAround++ }
    MorvaneStackScreen {
        anchors.fill: parent
        controller: root.ctl
        child: home
        title: "Ajustes"
        onCloseRequested: root.closes++
    }
    Item {
        id: home
        objectName: "home"
        TextInput { objectName: "form"; x: 10; y: 10; width: 300; height: 30; focus: true }
        Flickable {
            objectName: "flick"
            y: 50; width: 300; height: 200
            contentHeight: 2000
            Rectangle { width: 300; height: 2000; color: Theme.colors.surfaceContainer }
        }
    }
    Component {
        id: detailComponent
        MorvaneSideScreen {
            objectName: "detail"
            title: "Cuenta"
            subtitle: "Editar la cuenta"
            Rectangle { anchors.fill: parent; color: Theme.colors.surfaceContainerLow }
        }
    }
    property Item detail: null
    MorvaneHeaderButton { id: saveAction; objectName: "saveAction"; visible: false; buttonIcon: "save"; tip: "Guardar" }
    Component { id: plainLevel; Item { } }
    function pushWithAction() {
        ctl.pushScreen(plainLevel.createObject(null), {"title": "Editar", "actions": [saveAction]})
    }
    function pushDetail(withTitle) {
        if (!detail)
            detail = detailComponent.createObject(null)
        ctl.pushScreen(detail, withTitle ? {"title": withTitle} : {})
    }
}
)";

} // namespace

class StackView : public ViewFixture
{
protected:
    // Hover is switched on before the document loads, so its controls are created with the hint
    // already set. A fatal failure in SetUp keeps GoogleTest from running the test body, which is
    // why the tests can use root without checking it again.
    void SetUp() override
    {
        ViewFixture::SetUp();
        // Hover as on a desktop (the offscreen platform has none): the tooltips show.
        QGuiApplication::styleHints()->setUseHoverEffects(true);
        root = load(stackDocument, {{QStringLiteral("ctl"), QVariant::fromValue(&ctl)}},
                    QSize(1280, 800));
        ASSERT_TRUE(root);
        vtest::settle(*window);
    }
    QString leadingTip() const { return find("stackLeading")->property("tip").toString(); }
    // Drags from (400, 400) in eight equal moves, so the total distance is 8 * step and the speed
    // follows from waitMs. A waitMs of 0 sends the moves back to back. The release comes at the
    // last move's position, so it adds no distance, and the window settles before the caller reads
    // the depth.
    void swipe(int step, int waitMs)
    {
        QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(400, 400));
        for (int i = 1; i <= 8; ++i) {
            if (waitMs)
                vtest::runFor(waitMs); // the drag's pace
            QTest::mouseMove(window.get(), QPoint(400 + i * step, 400));
        }
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(400 + 8 * step, 400));
        vtest::settle(*window);
    }

    // Declared before ctl, which keeps its address: members are built in this order and destroyed
    // in reverse, so the haptics outlive the controller.
    MorvaneHaptics haptics;
    MorvaneStackController ctl{MorvaneStackController::Init{.haptics = &haptics}};
    QQuickItem *root = nullptr;
};

// With one level there is nothing to pop, so Escape and the leading control both ask the owner to
// close instead. The document only counts the requests, which is why the depth stays 1 after each
// of them and the count goes from 1 to 2.
TEST_F(StackView, OneLevelClosesAndNeverPopsTheRoot)
{
    ASSERT_EQ(ctl.depth(), 1) << "the root screen is pushed onto the empty controller";
    EXPECT_EQ(leadingTip(), QStringLiteral("Cerrar (Esc)"));
    EXPECT_DOUBLE_EQ(find("stackHeader")->height(), 28.8);
    EXPECT_EQ(find("stackTitle")->property("text").toString(), QStringLiteral("Ajustes"));
    EXPECT_FALSE(find("stackClose")->isVisible()) << "never next to a leading close icon";
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(root->property("closes").toInt(), 1);
    EXPECT_EQ(ctl.depth(), 1);
    EXPECT_EQ(root->property("escapesAround").toInt(), 1)
        << "with nothing to close, Escape travels on to the handlers around the stack";
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      sceneRect(find("stackLeading")).center().toPoint());
    EXPECT_EQ(root->property("closes").toInt(), 2);
    EXPECT_EQ(ctl.depth(), 1);
}

// GIVEN a second level WHEN the pointer rests on the back control THEN its tooltip reads
// "Volver (Alt+←)" with an arrow that reads as one: at least as wide as the "+" beside it, in a
// family that has it (the text family's own arrow is a speck that reads as a second "+").
TEST_F(StackView, BackTooltip_DrawsALegibleArrow)
{
    // An untyped QML function parameter is a QVariant to the meta-object system, so the argument
    // has to be passed as one for the call to match. The depth check below would catch a call that
    // did not get through.
    QMetaObject::invokeMethod(root, "pushDetail", Q_ARG(QVariant, QStringLiteral("Temporal")));
    ASSERT_EQ(ctl.depth(), 2);
    vtest::waitUntilStill(*window);
    // Parks the pointer away from the header first, so that the next move enters the control and
    // starts its hover.
    QTest::mouseMove(window.get(), QPoint(600, 400));
    vtest::settle(*window);
    QTest::mouseMove(window.get(), sceneRect(find("stackLeading")).center().toPoint());
    // The texts drawn in the tooltip that shows.
    const auto tipTexts = [&] {
        // Walks the whole item tree with an explicit list. A tooltip's item is known by its
        // QObject parent, the popup, which is not its visual parent; the popup's text picks the
        // right one among several.
        QList<QQuickItem *> drawn;
        QList<QQuickItem *> items{window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeLast();
            QObject *popup = item->parent();
            if (item->isVisible() && popup && popup->inherits("QQuickToolTip") &&
                popup->property("text").toString() == QStringLiteral("Volver (Alt+\u2190)")) {
                QList<QQuickItem *> inside{item};
                while (!inside.isEmpty()) {
                    QQuickItem *part = inside.takeLast();
                    // Effective visibility counts here: a text under a hidden item is itself not
                    // visible, so descending into hidden parts adds nothing.
                    if (part->isVisible() && part->inherits("QQuickText"))
                        drawn << part;
                    inside << part->childItems();
                }
                // This subtree has just been collected, so the outer walk must not enter it again.
                continue;
            }
            items << item->childItems();
        }
        return drawn;
    };
    // The tooltip's parts in the order they are drawn, once its row has placed them (a pass
    // after they are made)
    const auto partsInOrder = [&] {
        QList<QQuickItem *> parts = tipTexts();
        // The walk takes items from the end of its list, so its order says nothing about reading
        // order. Scene x does, and it compares parts that have different parents.
        std::sort(parts.begin(), parts.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({}).x() < b->mapToScene({}).x();
        });
        return parts;
    };
    const auto textOf = [](const QList<QQuickItem *> &parts) {
        QString text;
        for (QQuickItem *part : parts)
            text += part->property("text").toString();
        return text;
    };
    // Waits for the joined text, not just for a visible tooltip: until the parts are in place,
    // sorting by x could give them in the wrong order.
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return textOf(partsInOrder()) == QStringLiteral("Volver (Alt+\u2190)"); }, 3000))
        << "hovered: " << find("stackLeading")->property("hovered").toBool()
        << ", shown: " << textOf(partsInOrder()).toStdString();
    QString shown;
    // Both stay empty until a part with that character turns up, and the assertion after the loop
    // stops the test before an empty one is read. If one part held both characters, both fonts
    // would be that part's.
    std::optional<QFont> arrowFont;
    std::optional<QFont> plusFont;
    const QList<QQuickItem *> parts = partsInOrder();
    for (QQuickItem *part : parts) {
        const QString text = part->property("text").toString();
        EXPECT_EQ(part->property("textFormat").toInt(), int(Qt::PlainText));
        shown += text;
        if (text.contains(QChar(0x2190)))
            arrowFont = part->property("font").value<QFont>();
        if (text.contains(QLatin1Char('+')))
            plusFont = part->property("font").value<QFont>();
    }
    EXPECT_EQ(shown, QStringLiteral("Volver (Alt+\u2190)"));
    ASSERT_TRUE(arrowFont && plusFont);
    const QFontMetricsF arrow(*arrowFont);
    const QFontMetricsF plus(*plusFont);
    EXPECT_TRUE(arrow.inFont(QChar(0x2190))) << arrowFont->family().toStdString();
    // The tight rectangle measures the ink, not the advance, so a tiny arrow with wide margins
    // does not pass. With a "+" 10 px wide the arrow must cover at least 12 px.
    const qreal arrowWidth = arrow.tightBoundingRect(QString(QChar(0x2190))).width();
    const qreal plusWidth = plus.tightBoundingRect(QStringLiteral("+")).width();
    EXPECT_GE(arrowWidth, plusWidth * 1.2) << arrowFont->family().toStdString() << ": the arrow "
                                           << arrowWidth << " px, the + " << plusWidth << " px";
    screenshot(QStringLiteral("stack_back_tooltip"));
}

// Runs as one sequence on the same form and flick objects: state is put into the first level, a
// second level covers it, and each way of popping must bring the depth back to 1. The counters are
// never reset, so their final zeros cover every step before them.
TEST_F(StackView, DeeperLevelsPopByKeysControlAndSwipeKeepingState)
{
    auto *form = find("form");
    auto *flick = find("flick");
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(form).center().toPoint());
    for (char c : {'a', 'b', 'c'})
        QTest::keyClick(window.get(), c);
    // The content is 2000 high in a view of 200, so positions from 0 to 1800 are in range and 500
    // is not pulled back by the bounds.
    flick->setProperty("contentY", 500);

    // A side screen pushed with another title writes its own after its first frame.
    QMetaObject::invokeMethod(root, "pushDetail", Q_ARG(QVariant, QStringLiteral("Temporal")));
    EXPECT_EQ(ctl.depth(), 2);
    EXPECT_EQ(leadingTip(), QStringLiteral("Volver (Alt+\u2190)"));
    EXPECT_TRUE(vtest::waitUntil(
        [&] { return ctl.topEntry().titleText() == QStringLiteral("Cuenta"); }, 2000))
        << ctl.topEntry().titleText().toStdString();
    EXPECT_EQ(ctl.topEntry().subtitleText(), QStringLiteral("Editar la cuenta"));
    vtest::settle(*window);
    // Read after the window has settled, so a screen that kept rewriting its title would show a
    // higher count here.
    EXPECT_EQ(find("detail")->property("writes").toInt(), 1);
    EXPECT_EQ(find("stackHeader")->height(), 44) << "a subtitle makes the header 44 high";
    EXPECT_FALSE(form->isVisible() && form->hasActiveFocus()) << "the hidden level takes no focus";
    screenshot(QStringLiteral("stack_two_levels"));

    // Alt+Left pops, and the uncovered level kept its form and scroll position
    QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(ctl.depth(), 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->property("text").toString(), QStringLiteral("abc"));
    EXPECT_EQ(flick->property("contentY").toDouble(), 500);
    EXPECT_EQ(root->property("closes").toInt(), 0);

    // The back control and Escape pop too
    QMetaObject::invokeMethod(root, "pushDetail", Q_ARG(QVariant, QVariant()));
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      sceneRect(find("stackLeading")).center().toPoint());
    EXPECT_EQ(ctl.depth(), 1);
    QMetaObject::invokeMethod(root, "pushDetail", Q_ARG(QVariant, QVariant()));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(ctl.depth(), 1);
    EXPECT_EQ(root->property("escapesAround").toInt(), 0) << "an Escape that popped stops there";

    // A slow rightward drag does not pop; a fast swipe does
    QMetaObject::invokeMethod(root, "pushDetail", Q_ARG(QVariant, QVariant()));
    // Moves 80 px in eight waits of 60 ms, 480 ms in all. The level must survive, because the fast
    // swipe below pops this same one without another push.
    swipe(10, 60);
    EXPECT_EQ(ctl.depth(), 2) << "about 160 px/s";
    // Covers 240 px without pauses, ending at x = 640, still inside the 1280 px window.
    swipe(30, 0);
    EXPECT_EQ(ctl.depth(), 1);
    EXPECT_EQ(root->property("closes").toInt(), 0);
}

// Outside any stack and any sheet, a side screen builds its own stack screen with a back
// arrow, its title and no pin control.
TEST(SideScreenAlone, BackArrowAndNoPin)
{
    // Uses the host directly, since the StackView fixture would wrap the screen in a stack and
    // hide the case under test.
    ViewFixtureHost host;
    auto *root = host.load(R"(
import QtQuick
import Morvane.Ui
Item {
    MorvaneSideScreen {
        anchors.fill: parent
        title: "Notificaciones"
        Text { x: 16; y: 16; text: "Contenido"; color: Theme.colors.onSurface }
    }
}
)");
    ASSERT_TRUE(root);
    auto *leading = host.find("stackLeading");
    ASSERT_TRUE(leading);
    EXPECT_EQ(leading->property("buttonIcon").toString(), QStringLiteral("arrow_back"));
    EXPECT_EQ(host.find("stackTitle")->property("text").toString(),
              QStringLiteral("Notificaciones"));
    EXPECT_FALSE(host.find("stackPin")->isVisible());
}

TEST_F(StackView, TheTopLevelsActionsSitInTheHeaderAtItsSize)
{
    EXPECT_FALSE(find("saveAction")->isVisible());
    QMetaObject::invokeMethod(root, "pushWithAction");
    auto *action = find("saveAction");
    ASSERT_TRUE(vtest::waitUntil([&] { return action->isVisible(); }, 3000));
    vtest::settle(*window);
    // The header shows the very item that was pushed, moved under a slot of its own, and not a
    // copy of it.
    EXPECT_EQ(action->parentItem()->objectName(), QStringLiteral("headerAction"));
    EXPECT_DOUBLE_EQ(action->height(), 28.8) << "header buttons take the control size";
    EXPECT_DOUBLE_EQ(action->parentItem()->height(), 28.8);
    const QRectF header = sceneRect(find("stackHeader"));
    EXPECT_GE(sceneRect(action).top(), header.top());
    EXPECT_LE(sceneRect(action).bottom(), header.bottom());
    // The half pixel lets the action touch the close button despite fractional positions, but not
    // overlap it visibly.
    EXPECT_LT(sceneRect(action).right(), sceneRect(find("stackClose")).left() + 0.5);
    ctl.pop();
    // Looks the action up afresh on each poll, because leaving the header may take it out of the
    // tree. The null test comes first so the later ones can read the item; a hidden item or a
    // hidden slot also counts as gone.
    const auto gone = [&] {
        QQuickItem *left = find("saveAction");
        return !left || !left->isVisible() || !left->parentItem()->isVisible();
    };
    EXPECT_TRUE(vtest::waitUntil(gone, 3000)) << "a popped level's actions leave the header";
}
