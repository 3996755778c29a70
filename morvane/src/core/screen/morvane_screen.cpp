/*
 * Keeps the latest screen classification for the process and signals its changes; the info is
 * stored before its signal, so a slot already reads the new one.
 */
#include "morvane_screen.h"

namespace morvane {

MorvaneScreen *MorvaneScreen::instance()
{
    static MorvaneScreen *screen = new MorvaneScreen;
    return screen;
}

MorvaneScreenInfo MorvaneScreen::updateFromMetrics(const MorvaneScreenMetrics &metrics)
{
    const MorvaneScreenInfo info = MorvaneScreenInfo::classify(metrics);
    _info = info;
    // While this signal runs, `fantasyDevice()` still returns the previous value.
    Q_EMIT infoChanged();
    if (info.fantasyDevice != _fantasyDevice) {
        _fantasyDevice = info.fantasyDevice;
        Q_EMIT fantasyDeviceChanged();
    }
    return info;
}

void MorvaneScreen::resetForTesting()
{
    _info.reset();
    _fantasyDevice = MorvaneDeviceFantasy::pocketHandheld;
}

} // namespace morvane
