/*
 * Sorts a window's metrics into density, window class, device type and fantasy device, and picks a
 * device profile from them. `classify` works in a fixed order, because the fantasy device is
 * derived from the device type and window class found just before it. The profile is worked out on
 * demand: a matching configured definition with a known name wins, otherwise `builtInProfile`
 * decides from the classification alone.
 */
#include "morvane_screen_info.h"

#include "config/morvane_config.h"
#include "core/morvane.h"

#include <algorithm>
#include <cmath>

namespace morvane {

MorvaneDensityCategory MorvaneScreenInfo::densityFor(double r)
{
    // A limit belongs to the lower category: 1.25 is still low and 2.5 still high.
    if (r <= 1.25)
        return MorvaneDensityCategory::low;
    if (r <= 1.75)
        return MorvaneDensityCategory::medium;
    if (r <= 2.5)
        return MorvaneDensityCategory::high;
    return MorvaneDensityCategory::ultra;
}

MorvaneWindowClass MorvaneScreenInfo::windowClassFor(double width)
{
    // Here a limit belongs to the upper class: 600 is medium and 840 is expanded.
    if (width < 600)
        return MorvaneWindowClass::compact;
    if (width < 840)
        return MorvaneWindowClass::medium;
    return MorvaneWindowClass::expanded;
}

MorvaneDeviceType MorvaneScreenInfo::deviceTypeFor(QSizeF size, std::optional<double> inches)
{
    // With no diagonal the size is not looked at, and the fantasy device becomes `desktopStation`
    // too.
    if (!inches)
        return MorvaneDeviceType::desktop;
    const double d = *inches;
    const double s = std::min(size.width(), size.height());
    const double l = std::max(size.width(), size.height());
    // Size alone can outweigh the diagonal: 1200 x 700 at 9 inches is a desktop.
    if (d > 10 || (l >= 1100 && s >= 600))
        return MorvaneDeviceType::desktop;
    const bool tabletDiagonal = d >= 7 && d <= 10;
    // 800 x 600 gives `tabletLarge` at 9 inches and `tabletCompact` at 7.5.
    if (s >= 550 && l >= 650 && tabletDiagonal)
        return d >= 8.5 ? MorvaneDeviceType::tabletLarge : MorvaneDeviceType::tabletCompact;
    // Takes windows too small for the test above: 1000 x 500 at 9 inches is compact despite its
    // diagonal.
    if (tabletDiagonal && s >= 480)
        return MorvaneDeviceType::tabletCompact;
    return MorvaneDeviceType::phone;
}

MorvaneDeviceFantasy MorvaneScreenInfo::resolveFantasyDevice(MorvaneDeviceType type, bool portrait,
                                                             MorvaneWindowClass windowClass,
                                                             std::optional<double> inches)
{
    // An expanded window on a tablet diagonal is not large, so 900 x 700 at 9 inches keeps its
    // tablet form.
    const bool large = !inches || *inches > 10;
    if (type == MorvaneDeviceType::desktop ||
        (windowClass == MorvaneWindowClass::expanded && large))
        return MorvaneDeviceFantasy::desktopStation;
    if (type == MorvaneDeviceType::tabletCompact || type == MorvaneDeviceType::tabletLarge)
        return portrait ? MorvaneDeviceFantasy::tabletFolio : MorvaneDeviceFantasy::tabletopArena;
    return portrait ? MorvaneDeviceFantasy::pocketHandheld : MorvaneDeviceFantasy::consoleDeck;
}

MorvaneScreenMetrics MorvaneScreenInfo::referenceMetrics(QSizeF size, double devicePixelRatio)
{
    MorvaneScreenMetrics metrics;
    metrics.size = size;
    metrics.devicePixelRatio = devicePixelRatio;
    // The diagonal comes from the size at a fixed density; the device pixel ratio plays no part in
    // it.
    metrics.diagonalInches =
        std::hypot(size.width() / referencePixelsPerInch, size.height() / referencePixelsPerInch);
    return metrics;
}

MorvaneScreenInfo MorvaneScreenInfo::classify(const MorvaneScreenMetrics &metrics)
{
    MorvaneScreenInfo info;
    info.size = metrics.size;
    // A ratio of zero or less becomes 1.0, which then counts as low density.
    info.devicePixelRatio = metrics.devicePixelRatio > 0 ? metrics.devicePixelRatio : 1.0;
    info.diagonalInches = metrics.diagonalInches;
    info.density = densityFor(info.devicePixelRatio);
    info.deviceType = deviceTypeFor(info.size, info.diagonalInches);
    info.windowClass = windowClassFor(info.size.width());
    info.fantasyDevice = resolveFantasyDevice(info.deviceType, info.isPortrait(), info.windowClass,
                                              info.diagonalInches);
    return info;
}

double MorvaneScreenInfo::shortestSide() const
{
    return std::min(size.width(), size.height());
}

const MorvaneDeviceDefinition *MorvaneScreenInfo::deviceDefinition() const
{
    // The initialisation test has to come first, since `config()` throws before start-up.
    if (!Morvane::isInitialized() || !diagonalInches)
        return nullptr;
    return Morvane::config().matchDevice(isPortrait(), devicePixelRatio, *diagonalInches,
                                         shortestSide());
}

MorvaneDeviceProfile MorvaneScreenInfo::deviceProfile() const
{
    if (const MorvaneDeviceDefinition *definition = deviceDefinition()) {
        // A definition whose name matches no profile falls through to the built-in choice.
        if (const auto profile = deviceProfileFromName(definition->name))
            return *profile;
    }
    return builtInProfile();
}

MorvaneDeviceProfile MorvaneScreenInfo::builtInProfile() const
{
    using P = MorvaneDeviceProfile;
    const bool portrait = isPortrait();
    switch (deviceType) {
    case MorvaneDeviceType::phone:
        // One of the three conditions is enough. The last uses the height, not the longer side, so
        // turning a phone can change the result: at ratio 2, 400 x 800 is high-res, but 800 x 400
        // is low-res.
        if (density == MorvaneDensityCategory::low || shortestSide() < 360 || size.height() < 500)
            return portrait ? P::phoneLowResPortrait : P::phoneLowResLandscape;
        return portrait ? P::phoneHighResPortrait : P::phoneHighResLandscape;
    case MorvaneDeviceType::tabletCompact:
    case MorvaneDeviceType::tabletLarge:
        return portrait ? P::tabletPortrait : P::tabletLandscape;
    case MorvaneDeviceType::desktop:
        break;
    }
    if (portrait)
        return P::desktopPortrait;
    // A missing diagonal, or one of exactly 15 inches, gives the ordinary desktop profile.
    return diagonalInches && *diagonalInches > 15 ? P::largeDesktopLandscape : P::desktopLandscape;
}

} // namespace morvane
