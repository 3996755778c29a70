#pragma once

#include <QMarginsF>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

// Its enumerators include names that platform headers define as macros (`None`).
#include "core/foreign_macros_push.h"

namespace morvane {

namespace MorvaneOverflow {
Q_NAMESPACE
QML_NAMED_ELEMENT(MorvaneOverflowBehavior)
/// How content suits a space that does not fit it.
enum MorvaneOverflowBehavior {
    none,             ///< the content unchanged
    scrollVertical,   ///< vertical scrolling
    scrollHorizontal, ///< horizontal scrolling
    scrollBoth,       ///< scrolling in both directions
    scaleToFit,       ///< fill a large enough space, else scale down
    fitOrScroll,      ///< scale down in a bounded space, else scroll vertically
    // Aliases for views, which read enumerators only by a capitalised name.
    None = none,
    ScrollVertical = scrollVertical,
    ScrollHorizontal = scrollHorizontal,
    ScrollBoth = scrollBoth,
    ScaleToFit = scaleToFit,
    FitOrScroll = fitOrScroll
};
Q_ENUM_NS(MorvaneOverflowBehavior)
} // namespace MorvaneOverflow
using MorvaneOverflowBehavior = MorvaneOverflow::MorvaneOverflowBehavior;

/// The space a container is given; a missing side is unbounded.
struct MorvaneOverflowSpace
{
    std::optional<double> width;
    std::optional<double> height;
};

/// What an overflow container builds around its child.
struct MorvaneOverflowDecision
{
    enum class Layer {
        child,  ///< the child itself, no extra layer
        padded, ///< the child inside the padding
        scroll, ///< scroll views, the padding inside the scrolled area
        scaled  ///< the child laid out at `layoutSize` and drawn at `scale`, top centre
    };
    Layer layer = Layer::child;
    /// Scrolling directions; the two-way scroll is a horizontal view around a vertical one.
    bool scrollsVertically = false;
    bool scrollsHorizontally = false;
    bool scrollbar = false;
    /// Bounces at its ends and can be dragged even when the content fits.
    bool bounces = false;
    /// The size the child is laid out at; none: its own size.
    std::optional<QSizeF> layoutSize;
    /// At most 1: content is never scaled up.
    double scale = 1.0;
    /// Where the drawn child's top left lies inside the padded space.
    QPointF offset;

    friend bool operator==(const MorvaneOverflowDecision &,
                           const MorvaneOverflowDecision &) = default;
};

/// The decision for `behavior` in `space`, for a child whose own size is `childSize`, with an
/// optional design size and padding.
MorvaneOverflowDecision decideOverflow(MorvaneOverflowBehavior behavior,
                                       const MorvaneOverflowSpace &space, QSizeF childSize,
                                       std::optional<QSizeF> designSize = std::nullopt,
                                       QMarginsF padding = {});

} // namespace morvane

#include "core/foreign_macros_pop.h"
