#pragma once

// The centrals feature's values: a PBX profile and the lines a central has. Plain types and pure
// rules, no holder: what other features' domain code may include.

#include "features/centrals/domain/central.h"
#include "features/centrals/domain/central_lines.h"
