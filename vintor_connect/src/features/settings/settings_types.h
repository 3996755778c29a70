#pragma once

// The settings' values: the line/central/global value cascade. Plain types and pure rules, no
// holder: what other features' domain code may include.

#include "features/settings/domain/cascade.h"
#include "features/settings/domain/cascade_level.h"
