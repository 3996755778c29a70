/*
 * Drives the toast host end to end in an offscreen 1280 × 800 window: a toast is asked for through
 * a page item, then the host's item is polled for its text, colours, place and time on screen. The
 * tests work on a single toast item that successive messages reuse, so a wait for a new message
 * has to look at the text as well as at visibility. Durations run on the real clock, and the
 * checks keep some slack on both sides of the 3 seconds.
 */
#include "view_test_support.h"

#include "modal/morvane_modal.h"
#include "theme/morvane_theme_manager.h"
#include "toast/morvane_toast.h"

#include <QElapsedTimer>

#include <algorithm>

using namespace morvane;

class ToastView : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        root = load(R"(
import QtQuick
import Morvane.Ui
Rectangle {
    color: Theme.pageBackground
    Item { id: page; objectName: "page"; anchors.fill: parent }
    MorvaneToastHost { }
}
)");
        ASSERT_TRUE(root);
        page = find("page");
        toast = find("toast");
        ASSERT_TRUE(toast);
    }
    bool shown() const
    {
        // Qt Quick calls an item visible at any opacity, so the fade has to be nearly over before
        // colours are compared.
        return toast->isVisible() && toast->property("opacity").toDouble() > 0.99;
    }
    QString text() const { return toast->property("message").toString(); }

    QQuickItem *root = nullptr;
    QQuickItem *page = nullptr;
    QQuickItem *toast = nullptr;
};

TEST_F(ToastView, ShowsForThreeSecondsInTheKindsColours)
{
    const MorvaneNotificationColors colours = MorvaneThemeManager::shared()->notification();
    QElapsedTimer sinceShow;
    // Started before the toast is asked for, so that the check at 2850 ms comes about 150 ms
    // before the 3 s can run out.
    sinceShow.start();
    ASSERT_TRUE(MorvaneToast::show(page, QStringLiteral("Archivo guardado"), ToastType::success));
    EXPECT_TRUE(vtest::waitUntil([&] { return shown(); }, 2000));
    EXPECT_EQ(text(), QStringLiteral("Archivo guardado"));
    EXPECT_EQ(toast->property("color").value<QColor>(), colours.successBackground);
    EXPECT_EQ(find("toastText")->property("color").value<QColor>(), colours.successForeground);
    const QRectF box = sceneRect(toast);
    // The toast spans the window less 16 on either side: from 16 to 1264 across, with its bottom
    // edge at 784.
    EXPECT_EQ(box.left(), 16);
    EXPECT_EQ(box.right(), 1280 - 16);
    EXPECT_NEAR(box.bottom(), 800 - 16, 0.5);
    screenshot(QStringLiteral("toast_success"));
    vtest::runFor(std::max<qint64>(0, 2850 - sinceShow.elapsed())); // it stays until then
    EXPECT_TRUE(toast->isVisible()) << "still there before its 3 s ran out";
    EXPECT_TRUE(vtest::waitUntil([&] { return !toast->isVisible(); }, 1500)) << "closed by itself";

    // Without a type: the info look. An error uses the error pair.
    MorvaneToast::show(page, QStringLiteral("Hola"));
    vtest::waitUntil([&] { return shown() && text() == QStringLiteral("Hola"); }, 2000);
    EXPECT_EQ(toast->property("color").value<QColor>(), colours.notificationBackground);
    MorvaneToast::show(page, QStringLiteral("No hay ninguna cuenta registrada"), ToastType::error);
    // The previous toast can still be up here, so shown() by itself would pass on the old message
    // and the colours would be read too early.
    vtest::waitUntil(
        [&] { return shown() && text() == QStringLiteral("No hay ninguna cuenta registrada"); },
        2000);
    EXPECT_EQ(toast->property("color").value<QColor>(), colours.errorBackground);
    EXPECT_EQ(find("toastText")->property("color").value<QColor>(), colours.errorForeground);
}

TEST_F(ToastView, ANewShowDismissesTheVisibleOneAndNeverWaitsAnExtraPeriod)
{
    MorvaneToast::show(page, QStringLiteral("Primero"));
    vtest::waitUntil([&] { return toast->isVisible() && text() == QStringLiteral("Primero"); },
                     2000);
    MorvaneToast::show(page, QStringLiteral("Segundo"));
    MorvaneToast::show(page, QStringLiteral("Tercero"), ToastType::warning);
    // The first closes at once (animated); the newest follows it and the middle one is dropped.
    EXPECT_EQ(text(), QStringLiteral("Primero"));
    EXPECT_TRUE(vtest::waitUntil([&] { return text() == QStringLiteral("Tercero"); },
                                 MorvaneToastQueue::closingMs() + 1000))
        << "right after the first's closing, not a display period later";
    // Counted from the change of text and not from the call to show, since the newest toast first
    // had to wait for the other one to close.
    QElapsedTimer sinceNewest;
    sinceNewest.start();
    EXPECT_TRUE(vtest::waitUntil([&] { return shown(); }, 2000));
    vtest::runFor(std::max<qint64>(0, 2800 - sinceNewest.elapsed())); // it stays until then
    EXPECT_TRUE(shown()) << "the newest gets its full 3 s";
    EXPECT_EQ(text(), QStringLiteral("Tercero"));
    EXPECT_TRUE(vtest::waitUntil([&] { return !toast->isVisible(); }, 1500)) << "it closes";
    vtest::runFor(MorvaneToastQueue::closingMs() + 300); // no other toast comes meanwhile
    EXPECT_FALSE(toast->isVisible()) << "and nothing follows it";
}

TEST_F(ToastView, LongMessagesWrapAndShowWithoutHostIsRefused)
{
    MorvaneToast::show(page, QStringLiteral("Un mensaje muy largo ").repeated(12), ToastType::info);
    vtest::waitUntil([&] { return shown(); }, 2000);
    auto *message = find("toastText");
    EXPECT_GT(message->property("lineCount").toInt(), 1);
    // The 32 on either side is the toast's outer margin of 16 and another 16 inside it.
    EXPECT_EQ(sceneRect(find("toastIcon")).left(), 32) << "the icon stays at the row's start";
    EXPECT_LE(sceneRect(message).right(), 1280 - 32);

    // An item with no parent and no window leads to no host, which show reports by returning
    // false.
    QQuickItem orphan;
    EXPECT_FALSE(MorvaneToast::show(&orphan, QStringLiteral("Nada")));
}

// GIVEN a dialog open over the page, its dimmed overlay over the whole window WHEN a toast is
// shown THEN the toast is drawn above the overlay, in its own colours, not dimmed with the
// page.
TEST_F(ToastView, ShownWhileADialogIsOpen_IsDrawnAboveTheDimmedOverlay)
{
    const MorvaneNotificationColors colours = MorvaneThemeManager::shared()->notification();
    // The task is kept but not awaited, so the test goes on while the dialog is open.
    QCoro::Task<QVariant> dialog = MorvaneModal::showDialog(page, QStringLiteral("Borrar cuenta"),
                                                            QStringLiteral("delete"), nullptr, {});
    ASSERT_TRUE(vtest::waitUntil([&] { return MorvaneModal::openSurface(window.get()); }, 3000));
    // The dialog has to finish its opening, and the toast its own further down, or the grabbed
    // pixel could be a blend of two states.
    vtest::waitUntilStill(*window);
    MorvaneToast::show(page, QStringLiteral("Archivo guardado"), ToastType::success);
    ASSERT_TRUE(vtest::waitUntil([&] { return shown(); }, 2000));
    vtest::waitUntilStill(*window);
    const QImage frame = window->grabWindow();
    // A point of the toast's background, clear of its icon and text.
    const QRectF box = sceneRect(toast);
    // The toast ends at 1264, so this is x = 1256 at half its height. The scene position serves as
    // a pixel index, which fits a device pixel ratio of 1.
    const QPoint inside(int(box.right()) - 8, int(box.center().y()));
    // rgb() leaves the alpha out, so the comparison rests on the three colour channels.
    EXPECT_EQ(QColor(frame.pixel(inside)).rgb(), colours.successBackground.rgb())
        << "the toast is under the dialog's overlay: "
        << QColor(frame.pixel(inside)).name().toStdString();
    screenshot(QStringLiteral("toast_over_dialog"));
    // The dialog is closed here so that it does not stay open into the fixture's teardown of the
    // window.
    MorvaneModal::close(MorvaneModal::openSurface(window.get()), false);
}
