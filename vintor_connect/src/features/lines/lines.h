#pragma once

// The lines feature's public face: the lines' call mute defaults, their modes and the service
// that carries the modes out.

#include "features/lines/data/call_mute_defaults_repository.h"
#include "features/lines/domain/call_mute_defaults.h"
#include "features/lines/data/line_modes_repository.h"
#include "features/lines/domain/line_mode.h"
#include "features/lines/presentation/line_modes_service.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// The lines' call mute defaults ("vintor_call_mute_defaults"), loading from the first read.
extern const Provider<CallMuteDefaultsNotifier> callMuteDefaultsProvider;
/// The lines' explicit modes ("vintor_line_modes").
extern const Provider<LineModesNotifier> lineModesProvider;
/// The one-call-at-a-time switch of the automatic answers ("vintor_auto_one_at_a_time").
extern const Provider<AutoAnswerOneAtATimeNotifier> autoAnswerOneAtATimeProvider;
/// The service carrying out the line modes; runs from the first read. Defined by the
/// composition root.
extern const Provider<LineModesService> lineModesServiceProvider;

/// The holders a line's effective mode is made of, read from the scope.
[[nodiscard]] LineModeSources lineModeSources(StateScope &scope);

} // namespace vintor
