/*
 * Turns SIP accounts, calls, states and errors into text, URIs, lookup keys and durations.
 * Everything here reads its input and returns a new value; the only shared data are constant
 * tables and patterns built on first use. The `memberName` overloads supply the bare enum names
 * that the `toString` functions build on, and `sipStatusMeaning` supplies the wording that
 * `sipReasonForPeople` puts in place of a raw status. Changes to an account or a call go through
 * `copyWith`, which edits a copy of the fields and wraps it in a new object.
 */
#include "sip_types.h"

#include <algorithm>

#include <QHash>
#include <QRegularExpression>

namespace vintor {

namespace {

// An absent value prints as `null`, while a present but empty string prints as nothing, so the two
// stay distinct in the text.
QString optionalText(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

} // namespace

// The switch has no default, so a compiler that checks enum switches can point out a new transport
// left out here. A value outside the enumerators gives an empty string.
QString memberName(SipTransport value)
{
    switch (value) {
    case SipTransport::udp:
        return QStringLiteral("udp");
    case SipTransport::tcp:
        return QStringLiteral("tcp");
    case SipTransport::tls:
        return QStringLiteral("tls");
    case SipTransport::wss:
        return QStringLiteral("wss");
    }
    return {};
}

QString memberName(CallDirection value)
{
    return value == CallDirection::incoming ? QStringLiteral("incoming")
                                            : QStringLiteral("outgoing");
}

QString memberName(CallState value)
{
    switch (value) {
    case CallState::incoming:
        return QStringLiteral("incoming");
    case CallState::calling:
        return QStringLiteral("calling");
    case CallState::remoteRinging:
        return QStringLiteral("remoteRinging");
    case CallState::connected:
        return QStringLiteral("connected");
    case CallState::held:
        return QStringLiteral("held");
    case CallState::ended:
        return QStringLiteral("ended");
    case CallState::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString memberName(RegistrationStatus value)
{
    switch (value) {
    case RegistrationStatus::unregistered:
        return QStringLiteral("unregistered");
    case RegistrationStatus::registering:
        return QStringLiteral("registering");
    case RegistrationStatus::registered:
        return QStringLiteral("registered");
    case RegistrationStatus::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString toString(SipTransport value)
{
    return QStringLiteral("SipTransport.") + memberName(value);
}
QString toString(CallDirection value)
{
    return QStringLiteral("CallDirection.") + memberName(value);
}
QString toString(CallState value)
{
    return QStringLiteral("CallState.") + memberName(value);
}
QString toString(RegistrationStatus value)
{
    return QStringLiteral("RegistrationStatus.") + memberName(value);
}

// The given list replaces the old tags whole instead of being merged, so an empty list clears
// them; the other fields are carried over.
SipAccount SipAccount::copyWith(QStringList tags) const
{
    Fields f = _f;
    f.tags = std::move(tags);
    return SipAccount(std::move(f));
}

// The scheme is `sip:` whatever the transport, TLS included.
QString SipAccount::aor() const
{
    return QStringLiteral("sip:") + _f.username + QLatin1Char('@') + _f.domain;
}

QString SipAccount::title() const
{
    // A label of blanks counts as no label: " Ventas " gives "Ventas", but "   " falls through to
    // user@domain.
    if (_f.label) {
        const auto trimmed = _f.label->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return _f.username + QLatin1Char('@') + _f.domain;
}

// Completes what the user typed, using the account's domain only when no host was given. With
// domain "a", " 101 " becomes "sip:101@a" and "101@b" becomes "sip:101@b".
QString SipAccount::targetUri(const QString &target) const
{
    const auto t = target.trimmed();
    // Must come before the '@' test, or "sip:101@b" would get a second scheme.
    if (t.startsWith(QLatin1String("sip:")) || t.startsWith(QLatin1String("sips:")))
        return t;
    if (t.contains(QLatin1Char('@')))
        return QStringLiteral("sip:") + t;
    return QStringLiteral("sip:") + t + QLatin1Char('@') + _f.domain;
}

QString SipAccount::toString() const
{
    return QStringLiteral("SipAccount(%1, %2, %3)").arg(_f.id, aor(), memberName(_f.transport));
}

// An absent change means "keep the old value", so this can set the times and the end reason but
// cannot make them absent again.
SipCall SipCall::copyWith(const Changes &c) const
{
    Fields f = _f;
    if (c.state)
        f.state = *c.state;
    if (c.muted)
        f.muted = *c.muted;
    if (c.connectedAt)
        f.connectedAt = c.connectedAt;
    if (c.endedAt)
        f.endedAt = c.endedAt;
    if (c.endReason)
        f.endReason = c.endReason;
    if (c.connectedMonotonic)
        f.connectedMonotonic = c.connectedMonotonic;
    if (c.endedMonotonic)
        f.endedMonotonic = c.endedMonotonic;
    return SipCall(std::move(f));
}

// Takes the text between the scheme and the first '@': "sips:101@a" gives "101". Without an '@'
// all that follows the scheme is returned, so "sip:a" gives "a".
QString SipCall::remoteUser() const
{
    static const QRegularExpression scheme(QStringLiteral("^sips?:"));
    auto rest = _f.remoteUri;
    rest.remove(scheme);
    const auto at = rest.indexOf(QLatin1Char('@'));
    return at < 0 ? rest : rest.left(at);
}

// Absent for a call that never connected. With no end recorded, the time runs up to now, so
// repeated calls give growing values.
std::optional<std::chrono::milliseconds> SipCall::talkTime() const
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    if (!_f.connectedAt)
        return std::nullopt;
    // The steady clock is preferred because changes to the system time do not affect it. It is
    // skipped when the call has a wall-clock end but no monotonic one: measuring up to now would
    // keep a finished call growing. Connected at 10 s and ended at 75.5 s gives 65500 ms.
    if (_f.connectedMonotonic && (_f.endedMonotonic || !_f.endedAt)) {
        const auto end = _f.endedMonotonic ? *_f.endedMonotonic : std::chrono::steady_clock::now();
        return duration_cast<milliseconds>(end - *_f.connectedMonotonic);
    }
    // Fallback on wall-clock times, which shift if the system time is changed during the call.
    const auto end = _f.endedAt ? *_f.endedAt : QDateTime::currentDateTime();
    return milliseconds(_f.connectedAt->msecsTo(end));
}

QString SipCall::toString() const
{
    // One `arg` call with all four values replaces the markers in a single pass, so a "%20" in the
    // remote URI is not taken for a marker.
    return QStringLiteral("SipCall(%1, %2, %3, %4)")
        .arg(_f.id, memberName(_f.direction), memberName(_f.state), _f.remoteUri);
}

QString RegistrationState::toString() const
{
    auto text = memberName(_status);
    // The message follows in parentheses only when present, as in "failed (Ocupado)".
    if (_message)
        text += QStringLiteral(" (") + *_message + QLatin1Char(')');
    return text;
}

QString AccountRegistration::toString() const
{
    return QStringLiteral("AccountRegistration(%1, %2)").arg(_id, _state.toString());
}

QString AudioDevice::toString() const
{
    return QStringLiteral("AudioDevice(%1)").arg(_name);
}

QString AudioRoute::toString() const
{
    return QStringLiteral("AudioRoute(input: %1, output: %2, ringer: %3, ringtone: %4)")
        .arg(optionalText(input), optionalText(output), optionalText(ringer),
             optionalText(ringtone));
}

QString CallAudioSettings::toString() const
{
    return QStringLiteral("CallAudioSettings(jitterBufferMs: %1, echoCancellation: %2)")
        .arg(jitterBufferMs)
        .arg(echoCancellation ? QStringLiteral("true") : QStringLiteral("false"));
}

// Equal settings must give equal hashes for QHash to find them, so keep the fields used here in
// step with the equality comparison.
size_t qHash(const CallAudioSettings &settings, size_t seed) noexcept
{
    return qHashMulti(seed, settings.jitterBufferMs, settings.echoCancellation);
}

// `_what` is built by `toString()`, which reads `_message` and `_code`. Members are initialised in
// declaration order, so both must stay declared before `_what`.
SipException::SipException(QString message, std::optional<int> code)
    : _message(std::move(message)), _code(code), _what(toString().toUtf8())
{
}

QString SipException::toString() const
{
    // The code goes in first and the message last, so a "%1" inside the message is left as it is.
    if (_code)
        return QStringLiteral("SipException(%1): %2").arg(*_code).arg(_message);
    return QStringLiteral("SipException: ") + _message;
}

// Looks for the exact code first and then falls back on its class: 486 gives "Ocupado", the
// unlisted 499 gives "Rechazada por el destino", and 200 gives nothing.
std::optional<QString> sipStatusMeaning(int code)
{
    static const QHash<int, QString> meanings{
        {300, QStringLiteral("Varios destinos posibles")},
        {301, QStringLiteral("El destino se mudó")},
        {302, QStringLiteral("Desviada a otro destino")},
        {305, QStringLiteral("Hay que usar otro proxy")},
        {380, QStringLiteral("Servicio alternativo")},
        {400, QStringLiteral("Pedido inválido")},
        {401, QStringLiteral("No autorizado")},
        {402, QStringLiteral("Requiere pago")},
        {403, QStringLiteral("Prohibido")},
        {404, QStringLiteral("No encontrado")},
        {405, QStringLiteral("Método no permitido")},
        {406, QStringLiteral("No aceptable")},
        {407, QStringLiteral("El proxy pide autenticación")},
        {408, QStringLiteral("Se agotó el tiempo de espera")},
        {410, QStringLiteral("Ya no existe")},
        {413, QStringLiteral("Pedido demasiado grande")},
        {414, QStringLiteral("Dirección demasiado larga")},
        {415, QStringLiteral("Formato no admitido")},
        {416, QStringLiteral("Esquema de dirección no admitido")},
        {420, QStringLiteral("Extensión no admitida")},
        {421, QStringLiteral("Falta una extensión")},
        {423, QStringLiteral("Intervalo demasiado breve")},
        {480, QStringLiteral("No disponible por ahora")},
        {481, QStringLiteral("La llamada no existe")},
        {482, QStringLiteral("Se detectó un bucle")},
        {483, QStringLiteral("Demasiados saltos")},
        {484, QStringLiteral("Número incompleto")},
        {485, QStringLiteral("Dirección ambigua")},
        {486, QStringLiteral("Ocupado")},
        {487, QStringLiteral("Llamada cancelada")},
        {488, QStringLiteral("No acepta el audio ofrecido")},
        {491, QStringLiteral("Pedido pendiente")},
        {493, QStringLiteral("No se pudo descifrar")},
        {500, QStringLiteral("Error interno del servidor")},
        {501, QStringLiteral("No implementado")},
        {502, QStringLiteral("Error en la pasarela")},
        {503, QStringLiteral("Servicio no disponible")},
        {504, QStringLiteral("El servidor no respondió a tiempo")},
        {505, QStringLiteral("Versión de SIP no admitida")},
        {513, QStringLiteral("Mensaje demasiado grande")},
        {600, QStringLiteral("Ocupado en todos lados")},
        {603, QStringLiteral("Rechazada")},
        {604, QStringLiteral("No existe en ningún lado")},
        {606, QStringLiteral("No aceptable")},
    };
    // Provisional and success codes have no failure to explain. This check also guarantees that
    // the default branch of the switch below is reached by 6xx codes only.
    if (code < 300 || code > 699)
        return std::nullopt;
    if (const auto it = meanings.constFind(code); it != meanings.cend())
        return *it;
    switch (code / 100) {
    case 3:
        return QStringLiteral("Desviada");
    case 4:
        return QStringLiteral("Rechazada por el destino");
    case 5:
        return QStringLiteral("Error del servidor");
    default:
        return QStringLiteral("Rechazada en todos lados");
    }
}

// Rewords a reason that starts with a status and keeps the number for support: "486 Busy Here"
// becomes "Ocupado (486)". Other text, such as "Sin red", is returned unchanged.
QString sipReasonForPeople(const QString &reason)
{
    // The engine writes "<code>" or "<code> <phrase>" for a reason that came with a status.
    static const QRegularExpression status(QStringLiteral("^([3-6][0-9]{2})(?: .*)?$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // Exactly three digits must be followed by a space or the end, so "4860" is not read as 486. A
    // phrase containing line breaks still matches.
    const QRegularExpressionMatch match = status.match(reason);
    if (!match.hasMatch())
        return reason;
    const int code = match.captured(1).toInt();
    const auto meaning = sipStatusMeaning(code);
    // The pattern accepts 300 to 699, the same range `sipStatusMeaning` covers, so the fallback to
    // the raw reason matters only if one of them changes.
    return meaning ? *meaning + QStringLiteral(" (") + QString::number(code) + QLatin1Char(')')
                   : reason;
}

// Tells whether a live call other than `callId` is past the incoming state. Calls being dialled
// and held calls count too, while one still in the `incoming` state does not. An empty list gives
// false.
bool anotherCallUnderWay(const QList<SipCall> &calls, const QString &callId)
{
    return std::any_of(calls.begin(), calls.end(), [&](const SipCall &other) {
        return other.id() != callId && other.isLive() && other.state() != CallState::incoming;
    });
}

// Reduces differently written forms of a number to one key: "SIP:(11) 22-33@a" and "112233" both
// give "112233". Stored keys and looked-up numbers must both pass through here to match. A leading
// '+' is kept, so "+112233" is a different key.
QString ringtoneKey(const QString &uri)
{
    static const QRegularExpression scheme(QStringLiteral("^sips?:"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression noise(QStringLiteral("[\\s\\-.()]"));
    // Trimmed first because the scheme pattern is anchored to the start and would miss a scheme
    // after a space.
    auto key = uri.trimmed();
    key.remove(scheme);
    const auto at = key.indexOf(QLatin1Char('@'));
    if (at >= 0)
        key.truncate(at);
    key.remove(noise);
    return key;
}

} // namespace vintor
