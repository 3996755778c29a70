/*
 * Converts the four mute flags of a line to and from JSON, copies them with changes, and picks the
 * pair that applies to a call's direction. Reading is strict about types but lenient about absent
 * keys.
 */
#include "features/lines/domain/call_mute_defaults.h"

#include <stdexcept>
#include <string>

#include "vintor_namespace.h"

namespace vintor {

namespace {

// For {"micOutgoing": true}, micOutgoing reads as true and the other three as false. A value of 1
// or "true" throws, since neither is a JSON boolean, and the message names the key.
bool readFlag(const nlohmann::ordered_json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return false;
    if (!it->is_boolean())
        throw std::invalid_argument(std::string("CallMuteDefaults: \"") + key +
                                    "\" is not a truth value");
    return it->get<bool>();
}

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

CallMuteDefaults CallMuteDefaults::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("CallMuteDefaults: not an object");
    return CallMuteDefaults(readFlag(json, "micOutgoing"), readFlag(json, "speakerOutgoing"),
                            readFlag(json, "micIncoming"), readFlag(json, "speakerIncoming"));
}

// All four keys are written, false ones included, and ordered_json keeps them in this order.
nlohmann::ordered_json CallMuteDefaults::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["micOutgoing"] = _micOutgoing;
    json["speakerOutgoing"] = _speakerOutgoing;
    json["micIncoming"] = _micIncoming;
    json["speakerIncoming"] = _speakerIncoming;
    return json;
}

// An unset optional keeps the current flag, while one that holds false overrides a true. With
// micOutgoing true, Changes{.micOutgoing = false} clears it and leaves the other three alone.
CallMuteDefaults CallMuteDefaults::copyWith(const Changes &changes) const
{
    return CallMuteDefaults(changes.micOutgoing.value_or(_micOutgoing),
                            changes.speakerOutgoing.value_or(_speakerOutgoing),
                            changes.micIncoming.value_or(_micIncoming),
                            changes.speakerIncoming.value_or(_speakerIncoming));
}

QString CallMuteDefaults::toString() const
{
    return QStringLiteral("CallMuteDefaults(micOutgoing: %1, speakerOutgoing: %2, "
                          "micIncoming: %3, speakerIncoming: %4)")
        .arg(flagText(_micOutgoing), flagText(_speakerOutgoing), flagText(_micIncoming),
             flagText(_speakerIncoming));
}

// Covers the same four flags that operator== compares, so equal values get equal hashes; a new
// flag belongs here too.
size_t qHash(const CallMuteDefaults &defaults, size_t seed) noexcept
{
    return qHashMulti(seed, defaults.micOutgoing(), defaults.speakerOutgoing(),
                      defaults.micIncoming(), defaults.speakerIncoming());
}

// Any direction other than outgoing takes the incoming pair. With only speakerOutgoing set, an
// outgoing call gives {false, true} and an incoming one {false, false}.
MutedAtStart mutedAtStart(const CallMuteDefaults &defaults, CallDirection direction)
{
    return direction == CallDirection::outgoing
               ? MutedAtStart{defaults.micOutgoing(), defaults.speakerOutgoing()}
               : MutedAtStart{defaults.micIncoming(), defaults.speakerIncoming()};
}

} // namespace vintor
