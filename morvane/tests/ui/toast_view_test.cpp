#include "view_test_support.h"

#include "theme/morvane_theme_manager.h"
#include "toast/morvane_toast.h"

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
    ASSERT_TRUE(MorvaneToast::show(page, QStringLiteral("Archivo guardado"), ToastType::success));
    QTest::qWait(250);
    EXPECT_TRUE(shown());
    EXPECT_EQ(text(), QStringLiteral("Archivo guardado"));
    EXPECT_EQ(toast->property("color").value<QColor>(), colours.successBackground);
    EXPECT_EQ(find("toastText")->property("color").value<QColor>(), colours.successForeground);
    const QRectF box = sceneRect(toast);
    EXPECT_EQ(box.left(), 16);
    EXPECT_EQ(box.right(), 1280 - 16);
    EXPECT_NEAR(box.bottom(), 800 - 16, 0.5);
    screenshot(QStringLiteral("toast_success"));
    QTest::qWait(2600);
    EXPECT_TRUE(toast->isVisible()) << "still there before its 3 s ran out";
    QTest::qWait(700);
    EXPECT_FALSE(toast->isVisible()) << "closed by itself";

    // Without a type: the info look. An error uses the error pair.
    MorvaneToast::show(page, QStringLiteral("Hola"));
    QTest::qWait(250);
    EXPECT_EQ(toast->property("color").value<QColor>(), colours.notificationBackground);
    MorvaneToast::show(page, QStringLiteral("No hay ninguna cuenta registrada"), ToastType::error);
    QTest::qWait(450);
    EXPECT_EQ(toast->property("color").value<QColor>(), colours.errorBackground);
    EXPECT_EQ(find("toastText")->property("color").value<QColor>(), colours.errorForeground);
}

TEST_F(ToastView, ANewShowDismissesTheVisibleOneAndNeverWaitsAnExtraPeriod)
{
    MorvaneToast::show(page, QStringLiteral("Primero"));
    QTest::qWait(100);
    MorvaneToast::show(page, QStringLiteral("Segundo"));
    MorvaneToast::show(page, QStringLiteral("Tercero"), ToastType::warning);
    // The first closes at once (animated); the newest follows it and the middle one is dropped.
    EXPECT_EQ(text(), QStringLiteral("Primero"));
    QTest::qWait(MorvaneToastQueue::closingMs() + 60);
    EXPECT_EQ(text(), QStringLiteral("Tercero"));
    QTest::qWait(200);
    EXPECT_TRUE(shown());
    QTest::qWait(2600);
    EXPECT_TRUE(shown()) << "the newest gets its full 3 s";
    EXPECT_EQ(text(), QStringLiteral("Tercero"));
    QTest::qWait(700);
    EXPECT_FALSE(toast->isVisible()) << "and nothing follows it";
}

TEST_F(ToastView, LongMessagesWrapAndShowWithoutHostIsRefused)
{
    MorvaneToast::show(page, QStringLiteral("Un mensaje muy largo ").repeated(12), ToastType::info);
    QTest::qWait(250);
    auto *message = find("toastText");
    EXPECT_GT(message->property("lineCount").toInt(), 1);
    EXPECT_EQ(sceneRect(find("toastIcon")).left(), 32) << "the icon stays at the row's start";
    EXPECT_LE(sceneRect(message).right(), 1280 - 32);

    QQuickItem orphan;
    EXPECT_FALSE(MorvaneToast::show(&orphan, QStringLiteral("Nada")));
}
