#pragma once

// The stored JSON form of a line's connection settings, apart from the SIP types so that a
// file using those does not compile the JSON library with them.

#include "sip_types.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace vintor {

/// A SIP port read from JSON: a JSON integer from 1 to 65535, else nothing (real numbers,
/// texts and integers out of range, which reading as `int` would wrap into another port).
[[nodiscard]] std::optional<int> sipPortFromJson(const nlohmann::ordered_json &value);

/// Parses the JSON form; throws std::invalid_argument for a missing or mistyped field and for
/// a port that `sipPortFromJson` refuses.
[[nodiscard]] SipAccount sipAccountFromJson(const nlohmann::ordered_json &json);
[[nodiscard]] nlohmann::ordered_json sipAccountToJson(const SipAccount &account);

} // namespace vintor
