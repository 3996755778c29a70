/*
 * Holds the rules of a PBX feature code: which characters it may have, how it is read and stored,
 * how it becomes the text to dial, and which codes apply to a central. A code may carry a {}
 * placeholder that resolve() fills with an argument; dialText() then checks the finished text. The
 * built-in table supplies the starting list. resolveFeatureCodes() lays a central's entries over
 * the general ones by id, featureCodesFor() drops the hidden ones from that result, and
 * groupFeatureCodes() arranges a list by group. Apart from the built-in list, made once, nothing
 * is remembered between calls.
 */
#include "features/codes/domain/feature_code.h"

#include "features/centrals/centrals_types.h"

#include <QHash>
#include <QSet>

#include <stdexcept>
#include <string>

#include "vintor_namespace.h"

namespace vintor {

namespace {

const QString placeholder = QStringLiteral("{}");

// Compares against ASCII digits because QChar's own digit test also accepts digits of other
// scripts.
bool isDialCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') ||
           c == QLatin1Char('#') || c == QLatin1Char('+');
}

// Gives the reading errors in this file one exception type, the one readList throws too.
[[noreturn]] void refuse(const QString &message)
{
    throw std::invalid_argument(message.toStdString());
}

// Handed to the text readers as the maker of their error message, so that it names the offending
// key.
std::string notText(const char *key)
{
    return QStringLiteral("Código de servicio: \"%1\" no es un texto")
        .arg(QString::fromLatin1(key))
        .toStdString();
}

struct BuiltIn
{
    // Links a central's entry to the general code it replaces, so renaming one here would cut
    // stored entries off from their general code.
    const char *id;
    const char *label;
    const char *code;
    FeatureCodeKind kind;
    const char *group;
    // A null pointer here or in `argLabel` means the code has none.
    const char *description;
    // Present in exactly the rows whose code holds {}, as the others take no argument.
    const char *argLabel;
};

// UTF-8 literals: the labels are Spanish.
constexpr FeatureCodeKind dial = FeatureCodeKind::dial;
constexpr FeatureCodeKind inCall = FeatureCodeKind::inCall;
// Row order matters: it becomes the order of the built-in list, and a group takes its position
// from its first row. A variant with an argument is a row of its own, as with "**2" for a plain
// pause and "**2{}" for one with a reason.
const BuiltIn builtInTable[] = {
    {"agent_login", "Ingresar como agente", "**1{}", dial, "Colas", nullptr, "Número de agente"},
    {"agent_logout", "Salir como agente", "**0", dial, "Colas", nullptr, nullptr},
    {"agent_pause", "Pausa", "**2", dial, "Colas", nullptr, nullptr},
    {"agent_pause_reason", "Pausa con motivo", "**2{}", dial, "Colas", nullptr,
     "Código de motivo (1 o 2 dígitos)"},
    {"agent_unpause", "Quitar pausa", "**3", dial, "Colas", nullptr, nullptr},
    {"agent_info", "Estado del agente", "**4", dial, "Colas", "La central lo dice en voz alta",
     nullptr},
    {"agent_logout_other", "Sacar a otro agente", "**5{}", dial, "Colas", nullptr,
     "Número de agente (3 dígitos)"},
    {"voicemail", "Buzón de voz", "*55", dial, "Buzón", "Pide el número de buzón y la clave",
     nullptr},
    {"my_voicemail", "Mi buzón", "*66", dial, "Buzón", nullptr, nullptr},
    {"voicemail_on", "Activar el buzón de un interno", "*75{}", dial, "Buzón", "Pide PIN",
     "Interno"},
    {"voicemail_off", "Desactivar el buzón de un interno", "*76{}", dial, "Buzón", "Pide PIN",
     "Interno"},
    {"voicemail_toggle", "Activar o desactivar mi buzón", "*77", dial, "Buzón", "Pide PIN",
     nullptr},
    {"voicemail_broadcast", "Mensaje a todos los buzones", "*5599", dial, "Buzón", "Pide PIN",
     nullptr},
    {"forward_on", "Desviar mis llamadas", "*72{}", dial, "Desvíos", nullptr,
     "Número o interno de destino"},
    {"forward_off", "Quitar el desvío", "*73", dial, "Desvíos", nullptr, nullptr},
    {"boss_secretary_on", "Jefe-secretaria: desviar a la secretaria", "*44{}", dial, "Desvíos",
     "Pide PIN", "Interno de la secretaria"},
    {"boss_secretary_off", "Quitar jefe-secretaria", "*45", dial, "Desvíos", nullptr, nullptr},
    {"pickup", "Capturar la llamada de un interno", "*8{}", dial, "Llamadas", nullptr,
     "Interno que está sonando"},
    {"camp_on", "Rellamar cuando se libere", "*41{}", dial, "Llamadas", nullptr, "Interno ocupado"},
    {"conference", "Sala de conferencia", "222{}", dial, "Llamadas",
     "Graba la conferencia en la central", "Número de sala (0 a 9)"},
    {"park", "Estacionar", "700", dial, "Llamadas",
     "Transferir la llamada acá; la central dice en qué número quedó (701-720)", nullptr},
    {"survey", "Encuesta", "*60", dial, "Llamadas",
     "Transferir la llamada acá para que el cliente responda la encuesta", nullptr},
    {"spy", "Escuchar un interno", "*9{}", dial, "Supervisión", "Pide PIN", "Interno"},
    {"whisper", "Escuchar y hablarle a un interno", "*6{}", dial, "Supervisión",
     "Solo el interno oye al supervisor. Pide PIN", "Interno"},
    {"spy_agent", "Escuchar un agente", "**8{}", dial, "Supervisión", "Pide PIN",
     "Número de agente"},
    {"whisper_agent", "Escuchar y hablarle a un agente", "**7{}", dial, "Supervisión", "Pide PIN",
     "Número de agente"},
    {"dtmf_transfer", "Transferir (por la central)", "#", inCall, "En llamada",
     "La central pide el número de destino", nullptr},
    {"dtmf_record", "Grabar a demanda", "*31", inCall, "En llamada", nullptr, nullptr},
};

// Keeps "no text" apart from an empty text, which toJson would write out.
std::optional<QString> textOrNone(const char *text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

} // namespace

// toJson stores these names and fromJson looks for "inCall", so a changed spelling would make
// stored codes lose their kind. The switch has no default, which lets a compiler warn about a
// newly added kind.
QString memberName(FeatureCodeKind kind)
{
    switch (kind) {
    case FeatureCodeKind::dial:
        return QStringLiteral("dial");
    case FeatureCodeKind::inCall:
        return QStringLiteral("inCall");
    }
    return {};
}

// Origins are worked out anew by resolveFeatureCodes and are not part of a code's JSON.
QString memberName(FeatureCodeOrigin origin)
{
    switch (origin) {
    case FeatureCodeOrigin::general:
        return QStringLiteral("general");
    case FeatureCodeOrigin::overridden:
        return QStringLiteral("overridden");
    case FeatureCodeOrigin::hidden:
        return QStringLiteral("hidden");
    case FeatureCodeOrigin::centralOnly:
        return QStringLiteral("centralOnly");
    }
    return {};
}

// Braces are admitted one by one, not as a pair, and an empty code passes; dialText() is the
// stricter check. "*72{}" passes, while "*72 {}" is refused for its space.
std::optional<QString> featureCodeRefusal(const QString &code)
{
    for (const QChar c : code) {
        if (!isDialCharacter(c) && c != QLatin1Char('{') && c != QLatin1Char('}'))
            return QStringLiteral("El código \"%1\" tiene caracteres no admitidos: solo puede "
                                  "tener 0-9, *, #, + y {}")
                .arg(code);
    }
    return std::nullopt;
}

QString FeatureCode::newId()
{
    // No built-in id begins with this prefix, so a new code cannot take the place of a built-in
    // one.
    return QStringLiteral("custom-") + QString::number(currentEpochMicros());
}

FeatureCode FeatureCode::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        refuse(QStringLiteral("Código de servicio: se esperaba un objeto"));
    // A stored code writes no null: a null field is as wrong as any other non-text.
    constexpr auto nullRefused = morvane_json::NonText::refused;
    Fields f;
    f.id = morvane_json::requiredText(json, "id", notText);
    f.label = morvane_json::requiredText(json, "label", notText);
    f.code = morvane_json::requiredText(json, "code", notText);
    // Stored codes meet the same character rule as saved and imported ones.
    if (const auto refusal = featureCodeRefusal(f.code))
        refuse(*refusal);
    // Read leniently, unlike the text fields: a missing, mistyped or unknown kind keeps the
    // default of Fields and does not make the code unreadable.
    if (const auto it = json.find("kind"); it != json.end() && it->is_string()) {
        if (it->get<std::string>() == "inCall")
            f.kind = FeatureCodeKind::inCall;
    }
    // An absent group leaves the default of Fields in place.
    if (auto group = morvane_json::optionalText(json, "group", notText, nullRefused))
        f.group = std::move(*group);
    f.description = morvane_json::optionalText(json, "description", notText, nullRefused);
    f.argLabel = morvane_json::optionalText(json, "argLabel", notText, nullRefused);
    f.centralId = morvane_json::optionalText(json, "centralId", notText, nullRefused);
    // Absence is normal, since toJson writes the key only for hidden codes, but a value that is
    // not a boolean is refused.
    if (const auto it = json.find("hidden"); it != json.end()) {
        if (!it->is_boolean())
            refuse(QStringLiteral("Código de servicio: \"hidden\" no es un valor de verdad"));
        f.hidden = it->get<bool>();
    }
    return FeatureCode(std::move(f));
}

MorvaneJson FeatureCode::toJson() const
{
    MorvaneJson json = MorvaneJson::object();
    json["id"] = _f.id.toStdString();
    json["label"] = _f.label.toStdString();
    json["code"] = _f.code.toStdString();
    json["kind"] = memberName(_f.kind).toStdString();
    json["group"] = _f.group.toStdString();
    // Absent optionals are left out and not written as null, because fromJson refuses null for
    // them.
    if (_f.description)
        json["description"] = _f.description->toStdString();
    if (_f.argLabel)
        json["argLabel"] = _f.argLabel->toStdString();
    if (_f.centralId)
        json["centralId"] = _f.centralId->toStdString();
    if (_f.hidden)
        json["hidden"] = true;
    return json;
}

bool FeatureCode::needsArgument() const
{
    // Only the adjacent pair counts; a lone brace asks for no argument.
    return _f.code.contains(placeholder);
}

QString FeatureCode::resolve(const QString &argument) const
{
    // A copy, as replace() works in place. Each {} receives the argument without its outer spaces:
    // "*72{}" with " 1234 " gives "*721234". With a blank argument "*8{}" becomes "*8", and a code
    // without a placeholder ignores the argument.
    QString text = _f.code;
    return text.replace(placeholder, argument.trimmed());
}

// Checks the text after filling it in, because the argument can bring in characters the code
// itself could not hold. For "*8{}", the argument "20 1" gives "*820 1", refused for its inner
// space. A stray brace left in the code is refused here as well.
Result<QString> FeatureCode::dialText(const QString &argument) const
{
    const QString text = resolve(argument);
    // Reached by an empty code, or by a code of just {} with a blank argument.
    if (text.isEmpty())
        return Result<QString>::err(UnknownFailure(
            QStringLiteral("El código \"%1\" no tiene nada que marcar").arg(_f.label)));
    for (const QChar c : text) {
        if (!isDialCharacter(c))
            return Result<QString>::err(UnknownFailure(
                QStringLiteral("\"%1\" no se puede marcar: solo puede tener 0-9, *, # y +")
                    .arg(text)));
    }
    return Result<QString>::ok(text);
}

// Gives a hidden copy and leaves the original alone. Without a `centralId` the copy keeps the one
// it had. Stored under a central, such an entry makes resolveFeatureCodes report the general code
// of the same id as hidden there.
FeatureCode FeatureCode::copyWith(std::optional<QString> centralId) const
{
    Fields f = _f;
    if (centralId)
        f.centralId = std::move(centralId);
    f.hidden = true;
    return FeatureCode(std::move(f));
}

const QList<FeatureCode> &builtInFeatureCodes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; callers that want to alter the list copy it.
    static const QList<FeatureCode> codes = [] {
        QList<FeatureCode> list;
        for (const BuiltIn &b : builtInTable) {
            FeatureCode::Fields f;
            f.id = QString::fromUtf8(b.id);
            f.label = QString::fromUtf8(b.label);
            f.code = QString::fromUtf8(b.code);
            f.kind = b.kind;
            f.group = QString::fromUtf8(b.group);
            f.description = textOrNone(b.description);
            f.argLabel = textOrNone(b.argLabel);
            list.append(FeatureCode(std::move(f)));
        }
        return list;
    }();
    return codes;
}

// Without a central, just the general codes come back. With one, the general codes keep their
// order and the central's own follow. Take general a, b, c and central entries for b, a hidden c,
// and d: the result is a as general, the central's b as overridden, the general c as hidden, and d
// as centralOnly. Overridden and hidden results also carry the general code.
QList<ResolvedFeatureCode> resolveFeatureCodes(const QList<FeatureCode> &codes,
                                               const std::optional<QString> &centralId)
{
    QList<ResolvedFeatureCode> resolved;
    if (!centralId) {
        for (const FeatureCode &code : codes) {
            if (!code.centralId())
                resolved.append({code, FeatureCodeOrigin::general, std::nullopt});
        }
        return resolved;
    }
    // The central's entries by id, in the order each id first appears; a later entry of the
    // same id replaces the earlier one in that place.
    QList<FeatureCode> entries;
    // Positions in `entries`, so a repeated id can overwrite its earlier entry where it stands.
    QHash<QString, qsizetype> entryAt;
    // Lets the last loop tell the central's own codes from those that override a general one.
    QSet<QString> generalIds;
    for (const FeatureCode &code : codes) {
        if (!code.centralId()) {
            generalIds.insert(code.id());
        } else if (*code.centralId() == *centralId) {
            if (const auto at = entryAt.constFind(code.id()); at != entryAt.cend()) {
                entries[*at] = code;
            } else {
                // The size before appending is the index the new entry will get, so the insert
                // comes first.
                entryAt.insert(code.id(), entries.size());
                entries.append(code);
            }
        }
    }
    for (const FeatureCode &general : codes) {
        if (general.centralId())
            continue;
        const auto at = entryAt.constFind(general.id());
        if (at == entryAt.cend())
            resolved.append({general, FeatureCodeOrigin::general, std::nullopt});
        else if (entries[*at].hidden())
            resolved.append({general, FeatureCodeOrigin::hidden, general});
        else
            resolved.append({entries[*at], FeatureCodeOrigin::overridden, general});
    }
    // A hidden entry without a general code has nothing to hide and yields no result.
    for (const FeatureCode &entry : entries) {
        if (!generalIds.contains(entry.id()) && !entry.hidden())
            resolved.append({entry, FeatureCodeOrigin::centralOnly, std::nullopt});
    }
    return resolved;
}

QList<FeatureCode> featureCodesFor(const QList<FeatureCode> &codes,
                                   const std::optional<QString> &centralId)
{
    QList<FeatureCode> usable;
    for (const ResolvedFeatureCode &entry : resolveFeatureCodes(codes, centralId)) {
        // Hidden codes stay in the resolved list, marked as such, and are dropped only here.
        if (entry.origin != FeatureCodeOrigin::hidden)
            usable.append(entry.code);
    }
    return usable;
}

std::vector<std::pair<QString, QList<FeatureCode>>>
groupFeatureCodes(const QList<FeatureCode> &codes)
{
    // A vector keeps the groups in order of first appearance, which a hash would lose. Codes from
    // Colas, Buzón and Colas again give two groups, Colas first with two codes.
    std::vector<std::pair<QString, QList<FeatureCode>>> groups;
    // Holds indexes and not pointers, since the vector may move its elements as it grows.
    QHash<QString, std::size_t> groupAt;
    for (const FeatureCode &code : codes) {
        const auto at = groupAt.constFind(code.group());
        if (at == groupAt.cend()) {
            groupAt.insert(code.group(), groups.size());
            groups.emplace_back(code.group(), QList<FeatureCode>{code});
        } else {
            groups[*at].second.append(code);
        }
    }
    return groups;
}

} // namespace vintor
