/*
 * Decides how a container treats content that may not fit, as pure functions without state.
 * `decideOverflow` picks the case and mostly leaves the filling in to `scroll` or `scaledDown`;
 * fields that a case does not set keep the defaults of `MorvaneOverflowDecision`.
 */
#include "morvane_overflow.h"

#include <algorithm>

namespace morvane {

namespace {

using Decision = MorvaneOverflowDecision;

// Leaves `layoutSize` unset, so the child keeps its own size inside the scrolled area.
Decision scroll(bool vertical, bool horizontal)
{
    Decision d;
    d.layer = Decision::Layer::scroll;
    d.scrollsVertically = vertical;
    d.scrollsHorizontally = horizontal;
    d.scrollbar = true;
    d.bounces = true;
    return d;
}

// `content` laid out at its size and scaled down (never up) into `space` less the padding,
// keeping its proportions, at the top centre. An unbounded side does not constrain.
Decision scaledDown(QSizeF content, const MorvaneOverflowSpace &space, QMarginsF padding)
{
    Decision d;
    d.layer = Decision::Layer::scaled;
    d.layoutSize = content;
    // Content of 400x300 in a space of 420x170 with padding 10 has 400x150 inside: the factors are
    // 1 and 0.5, the smaller wins, the content is drawn 200 wide and its x offset is (400 - 200) /
    // 2 = 100.
    double factor = 1.0;
    std::optional<double> innerWidth;
    if (space.width) {
        // Padding larger than the space counts as zero room, which gives a scale of 0 instead of a
        // negative one.
        innerWidth = std::max(0.0, *space.width - padding.left() - padding.right());
        if (content.width() > 0)
            factor = std::min(factor, *innerWidth / content.width());
    }
    if (space.height) {
        const double innerHeight = std::max(0.0, *space.height - padding.top() - padding.bottom());
        // Content without extent on this side would divide by zero, so it does not constrain the
        // scale.
        if (content.height() > 0)
            factor = std::min(factor, innerHeight / content.height());
    }
    d.scale = factor;
    const double drawnWidth = content.width() * factor;
    d.offset = QPointF(innerWidth ? (*innerWidth - drawnWidth) / 2.0 : 0.0, 0.0);
    return d;
}

} // namespace

MorvaneOverflowDecision decideOverflow(MorvaneOverflowBehavior behavior,
                                       const MorvaneOverflowSpace &space, QSizeF childSize,
                                       std::optional<QSizeF> designSize, QMarginsF padding)
{
    switch (behavior) {
    case MorvaneOverflowBehavior::none: {
        Decision d;
        d.layer = padding.isNull() ? Decision::Layer::child : Decision::Layer::padded;
        return d;
    }
    case MorvaneOverflowBehavior::scrollVertical:
        return scroll(true, false);
    case MorvaneOverflowBehavior::scrollHorizontal:
        return scroll(false, true);
    case MorvaneOverflowBehavior::scrollBoth:
        return scroll(true, true);
    case MorvaneOverflowBehavior::scaleToFit:
        if (!designSize)
            return scaledDown(childSize, space, padding);
        if (space.width && space.height && *space.width >= designSize->width() &&
            *space.height >= designSize->height()) {
            // Room enough: the child fills the space as it is.
            Decision d;
            d.layer = Decision::Layer::scaled;
            // With a design of 400x300, a space of 800x600 and padding 10, the child is laid out
            // at 780x580 and the scale stays 1.
            d.layoutSize = QSizeF(*space.width - padding.left() - padding.right(),
                                  *space.height - padding.top() - padding.bottom());
            return d;
        }
        return scaledDown(*designSize, space, padding);
    case MorvaneOverflowBehavior::fitOrScroll:
        // One bounded side is enough to scale down; scrolling is left for a space unbounded both
        // ways. Unlike `scroll`, this case leaves `scrollbar` and `bounces` off.
        if (!space.width && !space.height) {
            Decision d;
            d.layer = Decision::Layer::scroll;
            d.scrollsVertically = true;
            d.layoutSize = designSize;
            return d;
        }
        return scaledDown(designSize.value_or(childSize), space, padding);
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace morvane
