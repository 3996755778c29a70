#pragma once

// The call feature's public face: the call controller, its state and the sets of calls that
// automation drives. Other features include this header, never the feature's folders.

#include "features/call/call_types.h"
#include "features/call/data/call_id_set.h"
#include "features/call/data/sip_controller.h"
#include "sip_engine.h"
#include "state_scope.h"
#include "value_holder.h"

#include "vintor_namespace.h"

namespace vintor {

/// Calls driven by automation (line modes, answering machine): the call controller neither
/// holds them on its own nor holds other calls because of them.
extern const Provider<CallIdSet> automatedCallsProvider;
/// Calls that a line mode answered silently.
extern const Provider<CallIdSet> silentCallsProvider;
/// Whether the calls overlay of a narrow window is open; false at start, not stored.
extern const Provider<ValueHolder<bool>> callsPanelOpenProvider;

} // namespace vintor
