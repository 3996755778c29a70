#pragma once

#include "config_json.h"

namespace morvane {

/// Lays `over` onto `base`: objects merge key by key, lists whose first item (on either side)
/// is an object with a "name" or "id" key merge item by item on that identity, anything else
/// in `over` replaces. Keys keep `base`'s order; new keys follow in `over`'s order.
MorvaneJson morvaneDeepMerge(const MorvaneJson &base, const MorvaneJson &over);

} // namespace morvane
