#pragma once

#include <QString>

namespace vintor {

// Checks that keep user texts from adding URI parameters or headers to the SIP URIs the engine
// builds: only plain user parts and hosts pass.

/// A host name, an IPv4 address or a bracketed IPv6 address.
[[nodiscard]] bool isValidSipHost(const QString &host);
/// A user part of unreserved characters, "&=+$,*#" and %-escapes; nothing that starts a
/// parameter or header.
[[nodiscard]] bool isValidSipUser(const QString &user);
/// "sip:" or "sips:", an optional valid user part with "@", a valid host and an optional port,
/// and nothing else.
[[nodiscard]] bool isPlainSipUri(const QString &uri);

} // namespace vintor
