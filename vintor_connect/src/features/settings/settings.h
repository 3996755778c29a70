#pragma once

// The settings' public face: the line/central/global value cascade.

#include "features/settings/domain/cascade.h"
#include "features/settings/domain/cascade_level.h"
