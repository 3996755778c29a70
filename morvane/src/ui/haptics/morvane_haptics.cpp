#include "morvane_haptics.h"

namespace morvane {

MorvaneHaptics *MorvaneHaptics::shared()
{
    static MorvaneHaptics *haptics = new MorvaneHaptics();
    return haptics;
}

void MorvaneHaptics::trigger(MorvaneHaptic kind)
{
    if (kind == MorvaneHaptic::none)
        return;
    _requests.append(kind);
    Q_EMIT triggered(kind);
}

} // namespace morvane
