#pragma once

// The tray feature's values: the tray's look (its icon, tooltip and menu). Plain types and pure
// rules, no holder: what other features' domain code may include.

#include "features/tray/domain/tray_config.h"
