#pragma once

// The call feature's values: the calls' and lines' state as the controller keeps it, and the fixed
// colours, talk times and registration health shown for them. Plain types and pure rules, no
// holder: what other features' domain code may include.

#include "features/call/domain/call_colors.h"
#include "features/call/domain/sip_state.h"
