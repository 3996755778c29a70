#pragma once

#include <QSizeF>

#include <optional>

class QWindow;

namespace morvane {

/// What the classification reads of a window: its logical size, the pixel ratio and its
/// diagonal in inches.
struct MorvaneScreenMetrics
{
    QSizeF size;
    double devicePixelRatio = 1.0;
    /// The window's diagonal in inches, at 160 logical pixels to the inch; none only in
    /// metrics made by hand (the window then counts as a desktop).
    std::optional<double> diagonalInches;

    friend bool operator==(const MorvaneScreenMetrics &, const MorvaneScreenMetrics &) = default;
};

/// The metrics of a window of `windowSize` logical pixels at `devicePixelRatio`: its diagonal
/// counts 160 logical pixels as one inch, whatever the screen's physical size or density, so
/// that a window is classified by how much it holds, the same on every monitor.
MorvaneScreenMetrics metricsFor(QSizeF windowSize, double devicePixelRatio);

/// `metricsFor` the window's size and pixel ratio (the primary screen's ratio when it has
/// none).
MorvaneScreenMetrics metricsOf(const QWindow *window);

} // namespace morvane
