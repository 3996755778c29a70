#pragma once

// The dialer feature's public face: the number and line handed to the dialer, the line last
// used per number, and call placement.

#include "features/dialer/data/call_placer.h"
#include "features/dialer/data/dialer_sources.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// The dialer's number, shared with other screens; "" at start.
extern const Provider<TextHolder> dialNumberProvider;
/// The line the dialer should use ("" for none).
extern const Provider<TextHolder> dialLineIdProvider;
/// The line last used to call each number ("vintor_last_line_by_number").
extern const Provider<LastLineNotifier> lastLineByNumberProvider;
/// Places calls.
extern const Provider<CallPlacer> callPlacerProvider;

} // namespace vintor
