#pragma once

#include <QString>

#include "vintor_namespace.h"

namespace vintor {

/// The level at which a cascade value is set, or from which a resolved value came.
enum class CascadeLevel { line, central, global };

/// "la línea", "la central", "el general"; screens show it after "de ".
[[nodiscard]] QString cascadeLevelLabel(CascadeLevel level);

} // namespace vintor
