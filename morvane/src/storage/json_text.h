#pragma once

#include "config/config_json.h"

#include <string_view>

namespace morvane {

/// How deep stored and imported JSON may nest: objects and lists inside each other, the
/// outermost counting as one.
inline constexpr int jsonTextDepthLimit = 64;

/// The JSON value of a stored or imported text. A text that is not JSON, or that nests deeper
/// than `jsonTextDepthLimit`, gives a discarded value (`is_discarded()`), never an exception:
/// parser messages could quote the text, secrets included.
[[nodiscard]] MorvaneJson parseJsonText(std::string_view text);

} // namespace morvane
