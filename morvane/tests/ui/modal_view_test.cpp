/*
 * Drives dialogs and bottom sheets with mouse and keys on a window and checks what the opener gets
 * back. One fixture opens them from C++ and copies each awaited result into an Outcome; the other
 * opens a dialog declared in QML, whose promise and `closed` handler write to properties of the
 * root item. Opening returns before there is an answer, so the tests wait for the surface, act on
 * it, and then read the result. In both routes an invalid QVariant means that it closed without an
 * answer.
 */
#include "view_test_support.h"

#include "modal/morvane_dialog.h"
#include "modal/morvane_modal.h"

#include <QSet>

#include <qcoro/qcorotask.h>

using namespace morvane;

namespace {

// Shows a test how an awaited modal ended. `done` is needed beside `value`, because a modal that
// is still open and one that closed with nothing both leave `value` invalid.
struct Outcome
{
    bool done = false;
    QVariant value;
};

// Runs at once up to the co_await, as QCoro tasks start eagerly, and resumes when the modal
// completes. It writes through `outcome` at that point, so the Outcome must outlive the open
// modal. The task is taken by value, which keeps it alive in the coroutine's frame.
QCoro::Task<void> awaitInto(QCoro::Task<QVariant> task, Outcome *outcome)
{
    outcome->value = co_await std::move(task);
    outcome->done = true;
}

// `bodyHeight` switches the sheet between two cases: at 100 it has a subtitle and an action, and
// above 500 it loses both. The dialog's body and buttons start hidden, and the fixture hands them
// to showDialog. Each button closes the modal with its own value, which is what the awaiting
// caller receives.
const QByteArray modalDocument = R"(
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
Rectangle {
    id: root
    color: Theme.pageBackground
    property real bodyHeight: 100
    Text { objectName: "page"; text: "Página"; x: 20; y: 20 }
    Text {
        objectName: "dialogBody"; visible: false; width: 300
        text: "Se borrará la cuenta y su historial."; wrapMode: Text.Wrap
    }
    Button { objectName: "cancel"; visible: false; text: "Cancelar"; onClicked: MorvaneModal.close(this, false) }
    Button { objectName: "confirm"; visible: false; text: "Borrar"; onClicked: MorvaneModal.close(this, true) }
    MorvaneModalSheet {
        objectName: "exportSheet"
        visible: false
        title: "Exportar configuración"
        subtitle: root.bodyHeight > 500 ? "" : "Guardar en un archivo"
        icon: "edit"
        Rectangle { objectName: "sheetContent"; width: 200; height: root.bodyHeight; color: Theme.colors.surfaceContainer }
        actions: root.bodyHeight > 500 ? [] : [exportButton]
    }
    Button { id: exportButton; objectName: "export"; text: "Exportar"; onClicked: MorvaneModal.close(this, "archivo.json") }
}
)";

} // namespace

// Loads the page afresh for each test and holds the steps for opening and clicking. The surfaces
// are built from items of this page, so a test can open the same dialog or sheet several times.
class ModalView : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        root = load(modalDocument);
        ASSERT_TRUE(root);
    }
    // Clicks the centre of the named item in window coordinates, then lets the window settle so
    // that the effects can be checked next. A failed ASSERT here leaves only this helper; the test
    // itself goes on to its next line.
    void click(const char *name)
    {
        QQuickItem *item = find(name);
        ASSERT_TRUE(item) << name;
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(item).center().toPoint());
        vtest::settle(*window);
    }
    /// Waits until a dialog or sheet is open on the window and laid out.
    void waitUntilOpen()
    {
        // A null surface means that nothing is open. The wait's result isn't checked here, so a
        // modal that never opens shows up in the test's later checks.
        vtest::waitUntil([&] { return MorvaneModal::openSurface(window.get()) != nullptr; }, 3000);
        vtest::settle(*window);
    }
    QCoro::Task<void> openDialog(Outcome *outcome)
    {
        return awaitInto(MorvaneModal::showDialog(find("page"), QStringLiteral("Borrar cuenta"),
                                                  QStringLiteral("!"), find("dialogBody"),
                                                  {find("cancel"), find("confirm")}),
                         outcome);
    }
    // Without a fraction the argument is left out altogether, so that the sheet's own default
    // limit is what gets tested.
    QCoro::Task<void> openSheet(Outcome *outcome, std::optional<double> fraction = std::nullopt)
    {
        auto *sheet = find("exportSheet");
        return awaitInto(fraction ? MorvaneModal::showBottomSheet(find("page"), sheet, *fraction)
                                  : MorvaneModal::showBottomSheet(find("page"), sheet),
                         outcome);
    }

    QQuickItem *root = nullptr;
};

TEST_F(ModalView, DialogStaysOpenOnOutsideClicksAndReturnsItsActionsValue)
{
    Outcome outcome;
    auto task = openDialog(&outcome);
    EXPECT_FALSE(outcome.done) << "the caller awaits; nothing blocks";
    waitUntilOpen();
    auto *dialog = find("dialog");
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(find("dialogTitle")->property("text").toString(), QStringLiteral("Borrar cuenta"));
    screenshot(QStringLiteral("dialog"));

    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(30, 30));
    vtest::settle(*window);
    EXPECT_FALSE(outcome.done) << "a click outside leaves it open";
    EXPECT_TRUE(dialog->isVisible());

    click("confirm");
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.value, QVariant(true));
    // The answer can arrive while the dialog is still on its way out, so its disappearance is
    // waited for instead of checked at once.
    EXPECT_TRUE(
        vtest::waitUntil([&] { return MorvaneModal::openSurface(window.get()) == nullptr; }, 3000));

    // Cancel returns false; Escape closes with nothing.
    Outcome cancelled;
    auto second = openDialog(&cancelled);
    waitUntilOpen();
    click("cancel");
    ASSERT_TRUE(cancelled.done);
    EXPECT_EQ(cancelled.value, QVariant(false));
    Outcome escaped;
    auto third = openDialog(&escaped);
    waitUntilOpen();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // Nothing settles the window between the key and this check: Escape has to complete the
    // awaiting coroutine by the time keyClick returns.
    ASSERT_TRUE(escaped.done);
    // Invalid is not the same as Cancel's `false`, though toBool() would give false for both.
    EXPECT_FALSE(escaped.value.isValid());
}

TEST_F(ModalView, BottomSheetHeightLimitsScrollingAndClosingRules)
{
    // A short body gives a short sheet; its action returns its value.
    Outcome picked;
    auto task = openSheet(&picked);
    waitUntilOpen();
    auto *sheet = find("sheet");
    ASSERT_TRUE(sheet);
    EXPECT_LT(sheet->height(), 400);
    // The sheet stands on the lower edge of a window 800 high.
    EXPECT_NEAR(sceneRect(sheet).bottom(), 800, 0.5);
    EXPECT_EQ(sheet->width(), 640);
    // With a width of 640, a left edge at 320 leaves another 320 on the right, which makes 1280 in
    // all.
    EXPECT_EQ(sceneRect(sheet).left(), 320) << "centred in a wider window";
    EXPECT_TRUE(find("sheetActions")->isVisible());
    EXPECT_TRUE(find("sheetSubtitle")->isVisible());
    screenshot(QStringLiteral("bottom_sheet"));
    click("export");
    ASSERT_TRUE(picked.done);
    EXPECT_EQ(picked.value.toString(), QStringLiteral("archivo.json"));

    // A tall body: never above 85 % (or the fraction given); only the body scrolls.
    root->setProperty("bodyHeight", 2000);
    Outcome tall;
    auto second = openSheet(&tall);
    waitUntilOpen();
    // Looked up again for this opening, so that no pointer to the first sheet is relied on.
    sheet = find("sheet");
    // The limit is 0.85 * 800 = 680, far below the 2000 that the body asks for.
    EXPECT_DOUBLE_EQ(sheet->height(), 0.85 * 800);
    auto *body = find("sheetBody");
    // Content taller than its viewport is what makes the body scroll while the sheet keeps to its
    // limit.
    EXPECT_GT(body->property("contentHeight").toDouble(), body->height());
    EXPECT_FALSE(find("sheetActions")->isVisible()) << "no row for empty actions";
    EXPECT_FALSE(find("sheetSubtitle")->isVisible());
    const QRectF chip = sceneRect(find("sheetIconChip"));
    EXPECT_NEAR(sceneRect(find("sheetTitle")).center().y(), chip.center().y(), 1.0)
        << "a title alone is centred against the icon chip";
    // "Cerrar" completes with nothing.
    click("sheetClose");
    ASSERT_TRUE(tall.done);
    EXPECT_FALSE(tall.value.isValid());

    Outcome wider;
    auto third = openSheet(&wider, 0.9);
    waitUntilOpen();
    // 0.9 * 800 is 720, so a sheet at the bottom leaves the top 80 of the window free. The click
    // below at y 30 therefore lands on the barrier and not on the sheet.
    EXPECT_DOUBLE_EQ(find("sheet")->height(), 0.9 * 800);
    // A click on the barrier closes with nothing.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(640, 30));
    ASSERT_TRUE(wider.done);
    EXPECT_FALSE(wider.value.isValid());

    // A downward drag closes it too.
    Outcome dragged;
    auto fourth = openSheet(&dragged);
    waitUntilOpen();
    // The body is still 2000 tall, so the sheet is 680 high and its centre lies at y 460. Ten
    // moves of 15 take the pointer to y 610; going in steps makes it a drag that handlers can
    // follow, not a single jump.
    const QPoint start = sceneRect(find("sheet")).center().toPoint();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, start);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(window.get(), start + QPoint(0, 15 * i));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, start + QPoint(0, 150));
    vtest::settle(*window);
    ASSERT_TRUE(dragged.done);
    EXPECT_FALSE(dragged.value.isValid());
}

namespace {

// A dialog declared where it is used: a question with a field, two answers, and its result
// and `closed` announcement written where the test reads them.
const QByteArray declaredDialogDocument = R"(
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
Rectangle {
    id: root
    color: Theme.pageBackground
    property var result: "pending"
    property var announced: "none"
    property string typedWhenClosed
    property alias dialog: dialog
    property alias holder: holder
    function ask() { dialog.open().then(value => root.result = value) }
    function askHeld() { holder.item.open() }
    // What the user was typing into when the dialog came up.
    TextField { objectName: "behindField"; x: 20; y: 720; width: 300 }
    MorvaneDialog {
        id: dialog
        title: "Renombrar"
        icon: "edit"
        text: "El nombre nuevo se ve en todas las listas."
        content: TextField { objectName: "nameField"; width: 300 }
        MorvaneDialogAction { objectName: "no"; text: "Cancelar"; value: false }
        MorvaneDialogAction { objectName: "yes"; text: "Renombrar"; value: true; kind: "filled" }
        onClosed: value => {
            root.announced = value
            root.typedWhenClosed = contentItem ? contentItem.text : "<gone>"
        }
    }
    Loader {
        id: holder
        sourceComponent: MorvaneDialog {
            title: "Se va con su pantalla"
            MorvaneDialogAction { text: "Ok" }
        }
    }
}
)";

} // namespace

// Works on a dialog that lives in the page itself. Its answers are read from the root's `result`,
// `announced` and `typedWhenClosed` properties, so no coroutine is involved on the C++ side.
class DeclaredDialogView : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        root = load(declaredDialogDocument);
        ASSERT_TRUE(root);
        // The root's alias exposes the declared object. The conversion gives null if the property
        // holds anything else, and the assertion then stops the test before its body.
        dialog = root->property("dialog").value<MorvaneDialog *>();
        ASSERT_TRUE(dialog);
    }
    // Calls the QML function by name. The promise from open() is handled there, so the answer
    // turns up later in `result`.
    void ask() { QMetaObject::invokeMethod(root, "ask"); }
    void click(const char *name)
    {
        QQuickItem *item = find(name);
        ASSERT_TRUE(item && item->isVisible()) << name;
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(item).center().toPoint());
        vtest::settle(*window);
    }
    // Gives null for a missing item as well as for a hidden one, so it can be polled before the
    // dialog has made its content.
    [[nodiscard]] QQuickItem *shown(const char *name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }

    QQuickItem *root = nullptr;
    MorvaneDialog *dialog = nullptr;
};

// GIVEN a dialog declared in a view WHEN it is opened, answered, opened again and dismissed
// THEN it shows its title, text, content and one button per action; the awaited result and
// `closed` carry the answer, with the content still readable then and gone after; each opening
// starts with fresh content, and Escape answers nothing.
TEST_F(DeclaredDialogView, OpensFreshAnswersWithItsActionsValueAndLeavesNothing)
{
    EXPECT_FALSE(shown("nameField")) << "nothing is made before it opens";
    ask();
    ASSERT_TRUE(vtest::waitUntil([&] { return shown("dialog") && shown("nameField"); }));
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_EQ(find("dialogTitle")->property("text").toString(), QStringLiteral("Renombrar"));
    EXPECT_EQ(find("dialogText")->property("text").toString(),
              QStringLiteral("El nombre nuevo se ve en todas las listas."));
    ASSERT_TRUE(shown("nameField"));
    EXPECT_EQ(dialog->contentItem(), find("nameField"));
    EXPECT_EQ(find("no")->property("text").toString(), QStringLiteral("Cancelar"));
    EXPECT_EQ(find("yes")->property("kind").toString(), QStringLiteral("filled"));
    EXPECT_LT(sceneRect(find("no")).x(), sceneRect(find("yes")).x()) << "actions in their order";
    // This text is the probe for `typedWhenClosed`: the `closed` handler can copy it only while
    // the field still exists.
    find("nameField")->setProperty("text", QStringLiteral("Ventas"));
    screenshot(QStringLiteral("declared_dialog"));

    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(30, 30));
    vtest::settle(*window);
    EXPECT_TRUE(dialog->isOpen()) << "a click outside leaves it open";

    click("yes");
    // A promise's callback runs after the click has been handled, so `result` is polled until it
    // is no longer "pending".
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return root->property("result") != QVariant(QStringLiteral("pending")); }));
    EXPECT_EQ(root->property("result"), QVariant(true));
    EXPECT_EQ(root->property("announced"), QVariant(true));
    EXPECT_EQ(root->property("typedWhenClosed").toString(), QStringLiteral("Ventas"))
        << "`closed` still sees the content";
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_EQ(dialog->contentItem(), nullptr);
    // contentItem() is null straight after closing, but the field itself may leave the item tree a
    // little later, hence the wait.
    ASSERT_TRUE(vtest::waitUntil([&] { return findAll("nameField").isEmpty(); }))
        << "the content goes with the surface";
    EXPECT_EQ(MorvaneModal::openSurface(window.get()), nullptr);

    // Opened again: a new, empty field; Escape closes with nothing.
    root->setProperty("result", QStringLiteral("pending"));
    ask();
    ASSERT_TRUE(vtest::waitUntil([&] { return shown("nameField"); }));
    // "Ventas" from the first opening must not come back.
    EXPECT_TRUE(find("nameField")->property("text").toString().isEmpty());
    click("no");
    ASSERT_TRUE(vtest::waitUntil([&] { return root->property("result") == QVariant(false); }));
    // Put back to "pending" before the next opening; otherwise the wait after Escape would see the
    // `false` just given and end at once.
    root->setProperty("result", QStringLiteral("pending"));
    ask();
    ASSERT_TRUE(vtest::waitUntil([&] { return shown("nameField"); }));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return root->property("result") != QVariant(QStringLiteral("pending")); }));
    // JavaScript's undefined reaches C++ as an invalid QVariant, both from the promise and from
    // the `closed` handler.
    EXPECT_FALSE(root->property("result").isValid());
    EXPECT_FALSE(root->property("announced").isValid());
}

// GIVEN a dialog that is open WHEN the view it is declared in goes THEN its surface closes.
TEST_F(DeclaredDialogView, GoesWithTheViewItIsDeclaredIn)
{
    QMetaObject::invokeMethod(root, "askHeld");
    ASSERT_TRUE(
        vtest::waitUntil([&] { return MorvaneModal::openSurface(window.get()) != nullptr; }));
    // Deactivating the Loader destroys the dialog it made. Nothing calls close, so the surface has
    // to go because its owner does.
    root->property("holder").value<QObject *>()->setProperty("active", false);
    ASSERT_TRUE(
        vtest::waitUntil([&] { return MorvaneModal::openSurface(window.get()) == nullptr; }));
    EXPECT_FALSE(shown("dialog"));
}

// GIVEN the user typing into a field of the view WHEN a dialog comes up over it and the user
// goes round it with Tab and Shift+Tab THEN the focus never leaves the dialog for the view
// behind: what is typed lands in the dialog, and Escape still closes it with nothing.
TEST_F(DeclaredDialogView, TabAndBacktabGoRoundTheDialogNeverBehindIt)
{
    // The view's field must hold the focus first: only then does the test show that the dialog
    // takes it over and keeps it.
    click("behindField");
    ASSERT_TRUE(find("behindField")->hasActiveFocus());
    ask();
    ASSERT_TRUE(vtest::waitUntil([&] { return shown("nameField") != nullptr; }, 3000));
    // Fetched once the dialog is up, since it is null before. Each focused item is then checked to
    // be a descendant of this surface.
    MorvaneModalSurface *surface = MorvaneModal::openSurface(window.get());
    ASSERT_NE(surface, nullptr);

    // One way of going round: the key and the modifiers sent with it on each press.
    struct Round
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Further than the dialog's three stops each way, so that both ends are passed.
    int ringsShown = 0;
    // Shift+Tab can arrive as Backtab or as Tab with Shift held, so the backward direction is
    // tried in both forms.
    for (const Round round : {Round{Qt::Key_Tab, {}}, Round{Qt::Key_Backtab, Qt::ShiftModifier},
                              Round{Qt::Key_Tab, Qt::ShiftModifier}}) {
        QSet<QQuickItem *> visited;
        // Seven presses over three stops make two full laps and one step more.
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(window.get(), round.key, round.modifiers);
            QQuickItem *focused = window->activeFocusItem();
            ASSERT_TRUE(focused && surface->isAncestorOf(focused))
                << "key " << round.key << " press " << i + 1 << " left the dialog for "
                << (focused ? focused->objectName().toStdString() : "nothing");
            // The set drops repeats, so its size is the number of different stops reached and not
            // the number of presses.
            visited.insert(focused);
            // A button the keyboard reached shows where the focus is.
            if (auto *ring = focused->findChild<QQuickItem *>(QStringLiteral("focusRing")))
                ringsShown += ring->isVisible() ? 1 : 0;
        }
        EXPECT_GE(visited.size(), 3) << "the field and both buttons are reached";
    }
    // Counted over all three rounds together; an item without a "focusRing" child, or with a
    // hidden one, adds nothing.
    EXPECT_GT(ringsShown, 0) << "no button reached by Tab showed its focus ring";
    screenshot(QStringLiteral("declared_dialog_tab_round"));
    // After this Tab the focus may be on a button, so the digits need not appear anywhere. The
    // check is only that the field behind the dialog stays empty.
    QTest::keyClick(window.get(), Qt::Key_Tab);
    QTest::keyClick(window.get(), Qt::Key_4);
    QTest::keyClick(window.get(), Qt::Key_2);
    EXPECT_TRUE(find("behindField")->property("text").toString().isEmpty());

    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return root->property("result") != QVariant(QStringLiteral("pending")); }, 3000));
    EXPECT_FALSE(root->property("result").isValid());
}
