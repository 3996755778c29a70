/*
 * Counts haptic requests by kind in a fixed array and announces each counted one by signal; the
 * shared instance is never deleted.
 */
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
    // The kind indexes `_counts`, so a value outside 0 to 4 stops here.
    if (kind < 0 || kind > MorvaneHaptic::heavy)
        return;
    ++_counts[kind];
    Q_EMIT triggered(kind);
}

qint64 MorvaneHaptics::count(MorvaneHaptic kind) const
{
    return kind >= 0 && kind <= MorvaneHaptic::heavy ? _counts[kind] : 0;
}

qint64 MorvaneHaptics::total() const
{
    qint64 all = 0;
    for (const qint64 n : _counts)
        all += n;
    return all;
}

} // namespace morvane
