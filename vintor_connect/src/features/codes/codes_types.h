#pragma once

// The feature codes' values: a PBX star code, general or per central. Plain types and pure rules,
// no holder: what other features' domain code may include.

#include "features/codes/domain/feature_code.h"
