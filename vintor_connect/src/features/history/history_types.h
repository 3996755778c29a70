#pragma once

// The history feature's values: one entry of the call history. Plain types and pure rules, no
// holder: what other features' domain code may include.

#include "features/history/domain/call_log_entry.h"
