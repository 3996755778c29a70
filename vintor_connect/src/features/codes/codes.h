#pragma once

// The feature codes' public face: the PBX star codes, general and per central.

#include "features/codes/codes_types.h"
#include "features/codes/data/feature_codes_notifier.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// The feature codes' holder, created on first read; lives as long as the state scope.
extern const Provider<FeatureCodesNotifier> featureCodesProvider;

} // namespace vintor
