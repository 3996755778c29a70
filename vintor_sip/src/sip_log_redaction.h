#pragma once

#include <QString>

namespace vintor {

/// The SIP engine's log text with the values of Authorization and Proxy-Authorization headers
/// (digest responses) replaced, for anything that shows or exports the log.
[[nodiscard]] QString redactSipAuthorization(const QString &logText);

} // namespace vintor
