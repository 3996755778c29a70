/*
 * Loads one scene of five overflow containers and checks how the sizes, scales and positions
 * decided for them reach the real items. The scaling and plain cases are read from the container's
 * frame, and the scrolling case is driven with real mouse events on its flickable.
 */
#include "view_test_support.h"

class OverflowView : public ViewFixture
{
protected:
    QQuickItem *container(const char *name) const { return find(name); }
    // The frame is what the container sizes and scales. The name must belong to the loaded scene,
    // because the item found is used without a null check.
    QQuickItem *frameOf(const char *name) const
    {
        return container(name)->property("frame").value<QQuickItem *>();
    }
};

TEST_F(OverflowView, ScalesScrollsOrLeavesItsChild)
{
    // The containers do not overlap, so a press at (1000, 500) reaches the scroller, which spans
    // 840 to 1240 across and 440 to 740 down.
    auto *root = load(R"(
import QtQuick
import Morvane.Ui
Item {
    MorvaneOverflowContainer {
        objectName: "roomy"; width: 400; height: 700
        behavior: MorvaneOverflowBehavior.ScaleToFit; designWidth: 360; designHeight: 680
        Rectangle { color: Theme.colors.primaryContainer }
    }
    MorvaneOverflowContainer {
        objectName: "tight"; x: 420; width: 400; height: 500
        behavior: MorvaneOverflowBehavior.ScaleToFit; designWidth: 360; designHeight: 680
        Rectangle { color: Theme.colors.secondaryContainer }
    }
    MorvaneOverflowContainer {
        objectName: "small"; x: 840; width: 400; height: 300
        behavior: MorvaneOverflowBehavior.ScaleToFit
        Rectangle { implicitWidth: 100; implicitHeight: 100; color: Theme.colors.tertiaryContainer }
    }
    MorvaneOverflowContainer {
        objectName: "plain"; x: 840; y: 320; width: 400; height: 100
        Rectangle { color: Theme.colors.surfaceContainer }
    }
    MorvaneOverflowContainer {
        objectName: "scroller"; x: 840; y: 440; width: 400; height: 300
        behavior: MorvaneOverflowBehavior.ScrollVertical
        Rectangle { implicitHeight: 120; color: Theme.colors.surfaceContainerHigh }
    }
}
)");
    ASSERT_TRUE(root);
    // Large enough: laid out at the space's size, unscaled.
    EXPECT_EQ(frameOf("roomy")->size(), QSizeF(400, 700));
    EXPECT_EQ(frameOf("roomy")->scale(), 1);
    // Too small: laid out at the design size and drawn smaller, at the top centre.
    auto *tight = frameOf("tight");
    EXPECT_EQ(tight->size(), QSizeF(360, 680));
    // The height decides: 500 / 680 is about 0.74, while 400 / 360 is above 1.
    const double scale = 500.0 / 680;
    EXPECT_DOUBLE_EQ(tight->scale(), scale);
    // Scaling leaves size() at 360 x 680, so the place where the frame is drawn has to be read in
    // scene coordinates.
    const QRectF drawn = sceneRect(tight);
    EXPECT_NEAR(drawn.top(), 0, 1e-6);
    EXPECT_NEAR(drawn.center().x(), 420 + 200, 1e-6);
    // Without a design size a small child is never enlarged.
    EXPECT_EQ(frameOf("small")->scale(), 1);
    // The child's implicit size stands in for the missing design size.
    EXPECT_EQ(frameOf("small")->size(), QSizeF(100, 100));
    // `none`: the child fills the space.
    EXPECT_EQ(frameOf("plain")->size(), QSizeF(400, 100));

    // A vertical scroller can be dragged even when its content fits.
    auto *flick = container("scroller")->property("flickable").value<QQuickItem *>();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(1000, 500));
    // Small steps let the drag pass the threshold at which a flickable takes over the pointer.
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(window.get(), QPoint(1000, 500 + 10 * i));
    // Content 120 high in a 300 high view has nowhere to scroll, so dragging down pulls contentY
    // below 0. It is read before the release, after which the content returns to its bounds.
    EXPECT_LT(flick->property("contentY").toDouble(), 0) << "it moves with the pointer";
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(1000, 600));
    screenshot(QStringLiteral("overflow"));
}
