#pragma once

// The lines feature's public face: the lines' call mute defaults.

#include "features/lines/data/call_mute_defaults_repository.h"
#include "features/lines/domain/call_mute_defaults.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// The lines' call mute defaults ("vintor_call_mute_defaults"), loading from the first read.
extern const Provider<CallMuteDefaultsNotifier> callMuteDefaultsProvider;

} // namespace vintor
