#pragma once

// The diagnostics' public face: the session's in-memory diagnostic log.

#include "features/diagnostics/domain/diagnostic_log.h"
