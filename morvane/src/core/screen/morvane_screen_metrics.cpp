#include "morvane_screen_metrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace morvane {

namespace {

double diagonal(QSizeF size)
{
    return std::hypot(size.width(), size.height());
}

} // namespace

MorvaneScreenMetrics metricsFor(QSizeF windowSize, const MorvaneScreenFacts &facts)
{
    MorvaneScreenMetrics metrics;
    metrics.size = windowSize;
    metrics.devicePixelRatio = facts.devicePixelRatio;
    const double windowDiagonal = diagonal(windowSize);
    const double screenPixels = diagonal(facts.logicalSize);
    const double screenMm = diagonal(facts.physicalSizeMm);
    // Real inches: a laptop's window is not a tablet because its scaling shrinks the logical
    // size, and a window on a large monitor is as large as it looks.
    if (screenMm > 0 && screenPixels > 0)
        metrics.diagonalInches = windowDiagonal * (screenMm / 25.4) / screenPixels;
    else if (facts.logicalDotsPerInch > 0)
        metrics.diagonalInches = windowDiagonal / facts.logicalDotsPerInch;
    return metrics;
}

MorvaneScreenFacts screenFactsOf(const QWindow *window)
{
    MorvaneScreenFacts facts;
    QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return facts;
    facts.logicalSize = screen->geometry().size().toSizeF();
    facts.physicalSizeMm = screen->physicalSize();
    facts.logicalDotsPerInch = screen->logicalDotsPerInch();
    facts.devicePixelRatio = window ? window->devicePixelRatio() : screen->devicePixelRatio();
    return facts;
}

MorvaneScreenMetrics metricsOf(const QWindow *window)
{
    const QSizeF size = window ? window->size().toSizeF() : QSizeF();
    return metricsFor(size, screenFactsOf(window));
}

} // namespace morvane
