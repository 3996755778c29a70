#pragma once

// The stored JSON form of a line's connection settings, apart from the SIP types so that a
// file using those does not compile the JSON library with them.

#include "sip_types.h"

#include <nlohmann/json.hpp>

namespace vintor {

/// Parses the JSON form; throws std::invalid_argument for a missing or mistyped field.
[[nodiscard]] SipAccount sipAccountFromJson(const nlohmann::ordered_json &json);
[[nodiscard]] nlohmann::ordered_json sipAccountToJson(const SipAccount &account);

} // namespace vintor
