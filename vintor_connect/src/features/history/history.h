#pragma once

// The history feature's public face: the call history, its read state and the badge count.
// Their accessors join the history with the SIP engine and the voice messages, so the
// composition root defines them.

#include "features/history/data/call_history_notifiers.h"
#include "features/history/data/history_details_flag.h"
#include "features/history/history_types.h"
