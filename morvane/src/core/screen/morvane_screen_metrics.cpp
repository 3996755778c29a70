/*
 * Turns a window, or a bare size and pixel ratio, into the metrics the classification reads.
 */
#include "morvane_screen_metrics.h"

#include "morvane_screen_info.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace morvane {

MorvaneScreenMetrics metricsFor(QSizeF windowSize, double devicePixelRatio)
{
    return MorvaneScreenInfo::referenceMetrics(windowSize, devicePixelRatio);
}

MorvaneScreenMetrics metricsOf(const QWindow *window)
{
    // Without a window this is a default QSizeF, which is invalid (-1 by -1) rather than zero.
    const QSizeF size = window ? window->size().toSizeF() : QSizeF();
    double ratio = 1.0;
    if (window)
        ratio = window->devicePixelRatio();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        ratio = screen->devicePixelRatio();
    return metricsFor(size, ratio);
}

} // namespace morvane
