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

/// A bracketed IPv6 address (the form `isValidSipHost` accepts).
[[nodiscard]] bool isIpv6Literal(const QString &host);
/// The host of a plain SIP URI (after the user part, without the port).
[[nodiscard]] QString sipUriHost(const QString &uri);
/// A display name without control characters (quotes and backslashes are escaped when the
/// header is written).
[[nodiscard]] bool isValidDisplayName(const QString &name);
/// The URI with "#" in its user part written as "%23", which the SIP stack requires.
[[nodiscard]] QString withEscapedUserPart(const QString &uri);

/// What a domain or target that is an IPv6 address is refused with, before the address.
inline const QString kNoIpv6Message =
    QStringLiteral("Las direcciones IPv6 no se pueden usar (IPv6 está apagado): ");

} // namespace vintor
