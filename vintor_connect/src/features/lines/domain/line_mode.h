#pragma once

#include <QString>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// What happens when a call comes in on a line.
enum class LineMode { normal, doNotDisturb, autoAnswer, autoHangup, silentAnswer, answeringMachine };

[[nodiscard]] QString memberName(LineMode mode);
/// The member of that exact name, or none.
[[nodiscard]] std::optional<LineMode> lineModeNamed(const QString &name);
/// The mode's label for the user.
[[nodiscard]] QString label(LineMode mode);

} // namespace vintor
