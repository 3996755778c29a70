#pragma once

#include "theme/morvane_theme_manager.h"

#include "vintor_namespace.h"

namespace vintor {

/// The program's accent and its light form.
inline constexpr morvane::MorvaneArgb vintorAccent = 0xFF3C80B4;
inline constexpr morvane::MorvaneArgb vintorLightAccent = 0xFF65A6D4;

/// The program's looks laid over a base theme: Montserrat for every text, the accent as the
/// primary colour with white on it (filled buttons, switches on, links), body texts in the
/// on-surface colour, dialogs on the surface colour without tint, and chips, switches and
/// outlined buttons drawn in the accent and its light form.
[[nodiscard]] morvane::MorvaneThemeData vintorTheme(morvane::MorvaneThemeData base);

} // namespace vintor
