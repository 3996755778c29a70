#pragma once

// The centrals feature's public face: the PBX profiles and the central filter.

#include "features/centrals/centrals_types.h"
#include "features/centrals/data/centrals_notifier.h"
#include "state_scope.h"
#include "value_holder.h"

#include <QString>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The centrals' holder, created on first read; lives as long as the state scope.
extern const Provider<CentralsNotifier> centralsProvider;
/// The central whose lines the lines screen and the account list show; nothing for all. Starts
/// empty at every launch; not stored.
extern const Provider<ValueHolder<std::optional<QString>>> centralFilterProvider;

} // namespace vintor
