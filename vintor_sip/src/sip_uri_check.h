#pragma once

#include "sip_types.h"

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
inline const QString noIpv6Message =
    QStringLiteral("Las direcciones IPv6 no se pueden usar (IPv6 está apagado): ");

// The rules a line's fields must meet before the engine registers it. The editors check the
// same rules while the user types, so a saved line never fails them at registration.

// How long the texts that go into SIP messages may be. The SIP stack under liblinphone 5.1
// crashes (SIGSEGV while it adds the digest to a challenged REGISTER) once the From header's
// address (display name, user name and domain together) reaches about 1030 characters: with
// the domain 127.0.0.1, a user name of 1019 characters and no display name, or 615 with a
// display name of 400 (1018 and 610 do not crash). With every field at its bound the address
// is 775 characters. Extensions, numbers, account names and display names stay far below 256.

/// The longest user name, authentication user, or user part of a dialled address.
inline constexpr qsizetype maxSipUserLength = 256;
/// The longest host: a DNS name's own limit.
inline constexpr qsizetype maxSipHostLength = 253;
/// The longest display name.
inline constexpr qsizetype maxDisplayNameLength = 256;

/// Why a field of a line cannot be used; `ok` when it can.
enum class SipFieldProblem { ok, empty, invalid, percentEscape, ipv6, tooLong };

/// A user name or authentication user: a plain user part without %-escapes (a %-escape would
/// be sent as such in the digest, where the registrar compares it unescaped), at most
/// `maxSipUserLength` characters.
[[nodiscard]] SipFieldProblem checkSipUser(const QString &user);
/// The host of a central: a host name or IPv4 address (an IPv6 address is valid in a URI but
/// the engine runs on IPv4 only), at most `maxSipHostLength` characters.
[[nodiscard]] SipFieldProblem checkSipHost(const QString &host);
/// A display name: no control characters (`invalid`), at most `maxDisplayNameLength`
/// characters; an empty one is `ok` (none is sent).
[[nodiscard]] SipFieldProblem checkDisplayName(const QString &name);
/// A dialled or transfer address as the engine sends it: `tooLong` when its user part or its
/// host is past its bound, `invalid` when it is not a plain SIP URI, `ipv6` for an IPv6 host.
[[nodiscard]] SipFieldProblem checkSipTarget(const QString &uri);
/// A password the SIP stack takes whole: one without NUL (the stack reads C strings, so it
/// would use the text before the first NUL).
[[nodiscard]] bool isValidSipPassword(const QString &password);
/// A SIP port: 1 to 65535.
[[nodiscard]] bool isValidSipPort(int port);
/// A port as typed: the trimmed text as a whole decimal number from 1 to 65535, else nothing.
[[nodiscard]] std::optional<int> parseSipPort(const QString &text);

/// The central's address a line registers with: "sip:", its host, ":", its port and
/// ";transport=" with its transport's name.
[[nodiscard]] QString sipServerUri(const SipAccount &account);
/// What a line is refused with before it registers: the message for the first of its fields
/// (user, host, authentication user, display name, password, port) that cannot reach the SIP
/// stack as it is, else nothing. User texts reach URIs and headers only when they are plain
/// user parts, hosts and display names, so that nothing can add URI parameters, header lines
/// or digest fields; and stored lines can hold what no editor lets through (over-long texts
/// crash the SIP stack, a NUL would cut the password short).
[[nodiscard]] std::optional<QString> sipAccountRefusal(const SipAccount &account,
                                                       const QString &password);

/// What a line's address or a dialled address that is no plain SIP URI is refused with, before
/// the address.
inline const QString invalidSipAddressMessage = QStringLiteral("Dirección SIP inválida: ");
/// What a central's address the SIP stack does not take is refused with, before the address.
inline const QString invalidServerMessage = QStringLiteral("Dirección de la central inválida: ");
/// What an invalid authentication user is refused with.
inline const QString invalidAuthUserMessage =
    QStringLiteral("Usuario de autenticación inválido: solo letras, números y -_.!~*'()&=+$,#");
/// What a user name with a %-escape is refused with, before the name.
inline const QString percentUserMessage =
    QStringLiteral("El usuario SIP no puede llevar secuencias con «%»: ");
/// What a display name with control characters is refused with.
inline const QString invalidDisplayNameMessage =
    QStringLiteral("Nombre para mostrar inválido: no puede llevar caracteres de control");
/// What an over-long user name is refused with at registration.
inline const QString longUserMessage =
    QStringLiteral("Usuario SIP inválido: como máximo %1 caracteres").arg(maxSipUserLength);
/// What an over-long authentication user is refused with.
inline const QString longAuthUserMessage =
    QStringLiteral("Usuario de autenticación inválido: como máximo %1 caracteres")
        .arg(maxSipUserLength);
/// What an over-long display name is refused with.
inline const QString longDisplayNameMessage =
    QStringLiteral("Nombre para mostrar inválido: como máximo %1 caracteres")
        .arg(maxDisplayNameLength);
/// What an over-long host is refused with.
inline const QString longHostMessage =
    QStringLiteral("Host o IP inválido: como máximo %1 caracteres").arg(maxSipHostLength);
/// What a dialled or transfer address past the bounds is refused with.
inline const QString longTargetMessage =
    QStringLiteral("Dirección SIP inválida: como máximo %1 caracteres de usuario y %2 de host")
        .arg(maxSipUserLength)
        .arg(maxSipHostLength);
/// What a password holding NUL is refused with.
inline const QString invalidPasswordMessage =
    QStringLiteral("Contraseña inválida: no puede llevar el carácter nulo");

} // namespace vintor
