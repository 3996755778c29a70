#pragma once

// The centrals feature's public face: the PBX profiles and the central filter.

#include "features/centrals/centrals_types.h"
#include "features/centrals/data/centrals_notifier.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// The centrals' holder, created on first read; lives as long as the state scope.
extern const Provider<CentralsNotifier> centralsProvider;
/// The central whose lines the lines screen and the account list show.
extern const Provider<CentralFilterNotifier> centralFilterProvider;

} // namespace vintor
