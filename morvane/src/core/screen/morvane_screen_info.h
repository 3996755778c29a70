#pragma once

#include "config/device_config.h"
#include "morvane_screen_metrics.h"

#include <QSizeF>

#include <optional>

namespace morvane {

/// Device pixel ratio at most 1.25, 1.75, 2.5, above.
enum class MorvaneDensityCategory { low, medium, high, ultra };

/// The kind of device a window's size suggests.
enum class MorvaneDeviceType { phone, tabletCompact, tabletLarge, desktop };

/// Logical width below 600, below 840, 840 or more.
enum class MorvaneWindowClass { compact, medium, expanded };

/// Phone upright, phone on its side, tablet upright, tablet on its side, desktop.
enum class MorvaneDeviceFantasy {
    pocketHandheld,
    consoleDeck,
    tabletFolio,
    tabletopArena,
    desktopStation
};

/// The classification of one window. Orientation is derived from `size` (portrait when
/// taller than wide; a square window is landscape).
class MorvaneScreenInfo
{
public:
    /// Logical pixels to the inch of every diagonal the classification reads; the pixel
    /// ratio and the screen's physical size do not enter.
    static constexpr double referencePixelsPerInch = 160.0;

    QSizeF size;
    double devicePixelRatio = 1.0;
    /// None only for metrics made by hand without one (the window counts as a desktop).
    std::optional<double> diagonalInches;
    MorvaneDensityCategory density = MorvaneDensityCategory::low;
    MorvaneDeviceType deviceType = MorvaneDeviceType::desktop;
    MorvaneWindowClass windowClass = MorvaneWindowClass::expanded;
    MorvaneDeviceFantasy fantasyDevice = MorvaneDeviceFantasy::desktopStation;

    /// Classifies the window the metrics describe.
    static MorvaneScreenInfo classify(const MorvaneScreenMetrics &metrics);
    /// Metrics whose diagonal counts `referencePixelsPerInch` logical pixels to the inch.
    static MorvaneScreenMetrics referenceMetrics(QSizeF size, double devicePixelRatio);

    static MorvaneDensityCategory densityFor(double devicePixelRatio);
    static MorvaneWindowClass windowClassFor(double width);
    static MorvaneDeviceType deviceTypeFor(QSizeF size, std::optional<double> diagonalInches);
    static MorvaneDeviceFantasy resolveFantasyDevice(MorvaneDeviceType type, bool portrait,
                                                     MorvaneWindowClass windowClass,
                                                     std::optional<double> diagonalInches);

    [[nodiscard]] bool isPortrait() const { return size.height() > size.width(); }
    [[nodiscard]] double shortestSide() const;

    /// The configured device definition that fits this window: none before start-up or when
    /// the diagonal is unknown; otherwise the configuration's matcher's answer.
    [[nodiscard]] const MorvaneDeviceDefinition *deviceDefinition() const;
    /// A definition named exactly as a profile gives that profile; otherwise the built-in
    /// rules decide.
    [[nodiscard]] MorvaneDeviceProfile deviceProfile() const;
    /// The built-in rules alone.
    [[nodiscard]] MorvaneDeviceProfile builtInProfile() const;
};

} // namespace morvane
