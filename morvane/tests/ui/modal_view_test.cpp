#include "view_test_support.h"

#include "modal/morvane_modal.h"

#include <qcoro/qcorotask.h>

using namespace morvane;

namespace {

struct Outcome
{
    bool done = false;
    QVariant value;
};

QCoro::Task<void> awaitInto(QCoro::Task<QVariant> task, Outcome *outcome)
{
    outcome->value = co_await std::move(task);
    outcome->done = true;
}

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

class ModalView : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        root = load(modalDocument);
        ASSERT_TRUE(root);
    }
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
    ASSERT_TRUE(escaped.done);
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
    EXPECT_NEAR(sceneRect(sheet).bottom(), 800, 0.5);
    EXPECT_EQ(sheet->width(), 640);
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
    sheet = find("sheet");
    EXPECT_DOUBLE_EQ(sheet->height(), 0.85 * 800);
    auto *body = find("sheetBody");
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
    EXPECT_DOUBLE_EQ(find("sheet")->height(), 0.9 * 800);
    // A click on the barrier closes with nothing.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(640, 30));
    ASSERT_TRUE(wider.done);
    EXPECT_FALSE(wider.value.isValid());

    // A downward drag closes it too.
    Outcome dragged;
    auto fourth = openSheet(&dragged);
    waitUntilOpen();
    const QPoint start = sceneRect(find("sheet")).center().toPoint();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, start);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(window.get(), start + QPoint(0, 15 * i));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, start + QPoint(0, 150));
    vtest::settle(*window);
    ASSERT_TRUE(dragged.done);
    EXPECT_FALSE(dragged.value.isValid());
}
