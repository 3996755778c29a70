/*
 * Checks in plain tables, with no window or QML, what decideOverflow answers for a behaviour, a
 * space, a child size, an optional design size and padding. The first table holds the answers that
 * do not scroll: the child as it is, padded, or scaled with a layout size, scale and offset. The
 * second holds the scrolling answers and their flags. A separate test checks that shortcut labels,
 * tooltips and key bindings agree on the platform's primary modifier.
 */
#include "overflow/morvane_overflow.h"
#include "shortcuts/morvane_shortcuts.h"

#include <gtest/gtest.h>

using namespace morvane;

// A scaled child gets the smaller of the width and height ratios, capped at 1. Its drawn width is
// centred and its top stays at 0. For a 1000 x 340 space and the 360 x 680 design, min(2.78, 0.5)
// gives 0.5, the drawn width is 180 and the offset is (1000 - 180) / 2 = 410.
TEST(OverflowDecision, Behaviours_Table)
{
    using Layer = MorvaneOverflowDecision::Layer;
    using B = MorvaneOverflowBehavior;
    const QSizeF design(360, 680);
    const struct
    {
        const char *what;
        B behavior;
        // Width, then height. A nullopt side sets no bound, so the scale comes from the other side
        // alone.
        MorvaneOverflowSpace space;
        QSizeF child;
        std::optional<QSizeF> design;
        // Left, top, right, bottom, taken off the space before scaling: 220 - 10 - 10 leaves 200,
        // and 200 / 400 gives 0.5. The offset is counted inside the padding.
        QMarginsF padding;
        Layer layer;
        // Empty for the child and padded layers. A bounded space that holds the whole design is
        // used as the layout size itself (400 x 700); otherwise the child keeps its design or own
        // size.
        std::optional<QSizeF> layoutSize;
        double scale;
        QPointF offset;
    } rows[] = {
        {"none: the child itself", B::none, {400, 700}, {10, 10}, {}, {}, Layer::child, {}, 1, {}},
        {"none with padding",
         B::none,
         {400, 700},
         {10, 10},
         {},
         {8, 8, 8, 8},
         Layer::padded,
         {},
         1,
         {}},
        {"scaleToFit, room enough: fills",
         B::scaleToFit,
         {400, 700},
         {1, 1},
         design,
         {},
         Layer::scaled,
         QSizeF(400, 700),
         1,
         {}},
        {"scaleToFit, exactly the design size",
         B::scaleToFit,
         {360, 680},
         {1, 1},
         design,
         {},
         Layer::scaled,
         QSizeF(360, 680),
         1,
         {}},
        {"scaleToFit, narrow: design size drawn smaller at the top centre",
         B::scaleToFit,
         {300, 680},
         {1, 1},
         design,
         {},
         Layer::scaled,
         design,
         300.0 / 360.0,
         {0, 0}},
        {"scaleToFit, short and wide: centred",
         B::scaleToFit,
         {1000, 340},
         {1, 1},
         design,
         {},
         Layer::scaled,
         design,
         0.5,
         {410, 0}},
        {"scaleToFit, unbounded height, fits in width",
         B::scaleToFit,
         {400, std::nullopt},
         {1, 1},
         design,
         {},
         Layer::scaled,
         design,
         1,
         {20, 0}},
        {"scaleToFit, unbounded height, too narrow",
         B::scaleToFit,
         {180, std::nullopt},
         {1, 1},
         design,
         {},
         Layer::scaled,
         design,
         0.5,
         {0, 0}},
        {"scaleToFit without design: never enlarged",
         B::scaleToFit,
         {400, 700},
         {100, 50},
         {},
         {},
         Layer::scaled,
         QSizeF(100, 50),
         1,
         {150, 0}},
        {"scaleToFit without design: shrunk inside the padding",
         B::scaleToFit,
         {220, 700},
         {400, 100},
         {},
         {10, 0, 10, 0},
         Layer::scaled,
         QSizeF(400, 100),
         0.5,
         {0, 0}},
        {"fitOrScroll bounded: scaled",
         B::fitOrScroll,
         {180, std::nullopt},
         {1, 1},
         design,
         {},
         Layer::scaled,
         design,
         0.5,
         {0, 0}},
    };
    for (const auto &row : rows) {
        const MorvaneOverflowDecision d =
            decideOverflow(row.behavior, row.space, row.child, row.design, row.padding);
        EXPECT_EQ(d.layer, row.layer) << row.what;
        EXPECT_EQ(d.layoutSize, row.layoutSize) << row.what;
        EXPECT_DOUBLE_EQ(d.scale, row.scale) << row.what;
        EXPECT_EQ(d.offset, row.offset) << row.what;
        EXPECT_FALSE(d.scrollsVertically || d.scrollsHorizontally) << row.what;
    }
}

TEST(OverflowDecision, Scrolling_DirectionsBounceAndScrollbar)
{
    using B = MorvaneOverflowBehavior;
    const struct
    {
        B behavior;
        // fitOrScroll is the odd one: it scrolls without a scrollbar and without bouncing.
        bool vertical, horizontal, scrollbar, bounces;
    } rows[] = {{B::scrollVertical, true, false, true, true},
                {B::scrollHorizontal, false, true, true, true},
                {B::scrollBoth, true, true, true, true},
                {B::fitOrScroll, true, false, false, false}};
    for (const auto &row : rows) {
        // With an empty space fitOrScroll has no bound to scale against, so it scrolls; given a
        // width of 180 in the table above, it scales.
        const auto d = decideOverflow(row.behavior, {}, {10, 10});
        EXPECT_EQ(d.layer, MorvaneOverflowDecision::Layer::scroll) << int(row.behavior);
        EXPECT_EQ(d.scrollsVertically, row.vertical) << int(row.behavior);
        EXPECT_EQ(d.scrollsHorizontally, row.horizontal) << int(row.behavior);
        EXPECT_EQ(d.scrollbar, row.scrollbar) << int(row.behavior);
        EXPECT_EQ(d.bounces, row.bounces) << int(row.behavior);
    }
}

TEST(Shortcuts, PrimaryModifier_OneHelperForLabelsAndBindings)
{
#ifdef Q_OS_MACOS
    const QString name = QStringLiteral("Cmd");
#else
    const QString name = QStringLiteral("Ctrl");
#endif
    EXPECT_EQ(MorvaneShortcuts::primaryModifierName(), name);
    EXPECT_EQ(MorvaneShortcuts::label(QStringLiteral("K")), name + QStringLiteral("+K"));
    EXPECT_EQ(MorvaneShortcuts::tooltip(QStringLiteral("Buscar"), QStringLiteral("K")),
              QStringLiteral("Buscar (") + name + QStringLiteral("+K)"));
    // On macOS Qt maps Qt::CTRL to the Command key by default, so one binding suits both labels.
    EXPECT_EQ(MorvaneShortcuts::withPrimary(Qt::Key_K), QKeySequence(Qt::CTRL | Qt::Key_K));
}
