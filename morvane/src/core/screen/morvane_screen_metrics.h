#pragma once

#include <QSizeF>

#include <optional>

class QWindow;

namespace morvane {

/// What the classification reads of a window: its logical size, the pixel ratio and, when the
/// platform tells the screen's size, the window's physical diagonal.
struct MorvaneScreenMetrics
{
    QSizeF size;
    double devicePixelRatio = 1.0;
    /// The window's diagonal in inches; none when the platform reports neither a physical
    /// screen size nor a logical density.
    std::optional<double> diagonalInches;

    friend bool operator==(const MorvaneScreenMetrics &, const MorvaneScreenMetrics &) = default;
};

/// What a screen reports, as Qt gives it.
struct MorvaneScreenFacts
{
    /// The screen's size in logical pixels.
    QSizeF logicalSize;
    /// Millimetres; empty when the platform does not know it.
    QSizeF physicalSizeMm;
    /// Logical dots per inch; 0 or less when absent.
    double logicalDotsPerInch = 0;
    double devicePixelRatio = 1.0;
};

/// The metrics of a window of `windowSize` on a screen with `facts`: the diagonal in inches
/// from the screen's physical size, else from its logical density, else none.
MorvaneScreenMetrics metricsFor(QSizeF windowSize, const MorvaneScreenFacts &facts);

/// The facts of the screen `window` is on (the primary screen when it has none).
MorvaneScreenFacts screenFactsOf(const QWindow *window);

/// `metricsFor` the window's size on its screen.
MorvaneScreenMetrics metricsOf(const QWindow *window);

} // namespace morvane
