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

/// The scope's one SIP engine, the platform's: a program's composition says how it is made
/// (`Provider::makeWith`, from its `StateScope::Setup`), and a test installs its own
/// (`overrideWith`). Without either, reading it ends the program with a message saying so.
/// Disposed when the scope ends.
extern const Provider<SipEngine> sipEngineProvider;
/// The application's call controller over `sipEngineProvider`, with `automatedCallsProvider`;
/// the lines' mute defaults join it where the composition makes it. Lives for the whole run.
extern const Provider<SipController> sipControllerProvider;

/// Calls driven by automation (line modes, answering machine): the call controller neither
/// holds them on its own nor holds other calls because of them.
extern const Provider<CallIdSet> automatedCallsProvider;
/// Calls that a line mode answered silently.
extern const Provider<CallIdSet> silentCallsProvider;
/// Whether the calls overlay of a narrow window is open; false at start, not stored.
extern const Provider<ValueHolder<bool>> callsPanelOpenProvider;

} // namespace vintor
