#pragma once

#include <QString>

#include <optional>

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

// The rules a line's fields must meet before the engine registers it. The editors check the
// same rules while the user types, so a saved line never fails them at registration.

/// Why a field of a line cannot be used; `ok` when it can.
enum class SipFieldProblem { ok, empty, invalid, percentEscape, ipv6 };

/// A user name or authentication user: a plain user part without %-escapes (a %-escape would
/// be sent as such in the digest, where the registrar compares it unescaped).
[[nodiscard]] SipFieldProblem checkSipUser(const QString &user);
/// The host of a central: a host name or IPv4 address (an IPv6 address is valid in a URI but
/// the engine runs on IPv4 only).
[[nodiscard]] SipFieldProblem checkSipHost(const QString &host);
/// A SIP port: 1 to 65535.
[[nodiscard]] bool isValidSipPort(int port);
/// A port as typed: the trimmed text as a whole decimal number from 1 to 65535, else nothing.
[[nodiscard]] std::optional<int> parseSipPort(const QString &text);

/// What an invalid authentication user is refused with.
inline const QString kInvalidAuthUserMessage = QStringLiteral(
    "Usuario de autenticación inválido: solo letras, números y -_.!~*'()&=+$,#");
/// What a user name with a %-escape is refused with, before the name.
inline const QString kPercentUserMessage =
    QStringLiteral("El usuario SIP no puede llevar secuencias con «%»: ");
/// What a display name with control characters is refused with.
inline const QString kInvalidDisplayNameMessage =
    QStringLiteral("Nombre para mostrar inválido: no puede llevar caracteres de control");

} // namespace vintor
