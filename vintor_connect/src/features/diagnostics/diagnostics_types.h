#pragma once

// The diagnostics' values: a line of the diagnostic log and a health check's outcome. Plain
// types and pure rules, no holder: what other features' domain code may include.

#include "features/diagnostics/domain/diagnostic_entry.h"
#include "features/diagnostics/domain/health_check.h"
