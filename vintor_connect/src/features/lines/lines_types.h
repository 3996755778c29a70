#pragma once

// The lines feature's values: a line's status, its mode and its call mute defaults. Plain types
// and pure rules, no holder: what other features' domain code may include.

#include "features/lines/domain/call_mute_defaults.h"
#include "features/lines/domain/line_mode.h"
#include "features/lines/domain/line_status.h"
