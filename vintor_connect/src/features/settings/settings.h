#pragma once

// The settings' public face: the line/central/global value cascade.

#include "features/settings/settings_types.h"
