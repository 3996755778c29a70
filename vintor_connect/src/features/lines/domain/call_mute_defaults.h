#pragma once

#include "sip_types.h"

#include <QHashFunctions>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// How a line starts its calls: microphone and speaker muted or not, separately for the calls
/// the user places and the calls the user answers. All false by default.
class CallMuteDefaults
{
public:
    struct Changes
    {
        std::optional<bool> micOutgoing{};
        std::optional<bool> speakerOutgoing{};
        std::optional<bool> micIncoming{};
        std::optional<bool> speakerIncoming{};
    };

    CallMuteDefaults() = default;
    CallMuteDefaults(bool micOutgoing, bool speakerOutgoing, bool micIncoming, bool speakerIncoming)
        : _micOutgoing(micOutgoing), _speakerOutgoing(speakerOutgoing), _micIncoming(micIncoming),
          _speakerIncoming(speakerIncoming)
    {
    }

    /// Reads {"micOutgoing", "speakerOutgoing", "micIncoming", "speakerIncoming"}; a missing or
    /// null key reads as false. Throws std::invalid_argument for a value that is not a truth
    /// value or for something that is not an object.
    [[nodiscard]] static CallMuteDefaults fromJson(const nlohmann::ordered_json &json);
    [[nodiscard]] nlohmann::ordered_json toJson() const;
    [[nodiscard]] CallMuteDefaults copyWith(const Changes &changes) const;

    /// The microphone is muted right after a call is placed.
    bool micOutgoing() const { return _micOutgoing; }
    /// The speaker is muted right after a call is placed (no ringback tone heard).
    bool speakerOutgoing() const { return _speakerOutgoing; }
    /// The microphone is muted just before an incoming call is answered.
    bool micIncoming() const { return _micIncoming; }
    /// The speaker is muted just before an incoming call is answered.
    bool speakerIncoming() const { return _speakerIncoming; }

    /// True when all four are false: such a line keeps no record.
    [[nodiscard]] bool isEmpty() const
    {
        return !_micOutgoing && !_speakerOutgoing && !_micIncoming && !_speakerIncoming;
    }
    [[nodiscard]] QString toString() const;

    friend bool operator==(const CallMuteDefaults &, const CallMuteDefaults &) = default;

private:
    bool _micOutgoing = false;
    bool _speakerOutgoing = false;
    bool _micIncoming = false;
    bool _speakerIncoming = false;
};

size_t qHash(const CallMuteDefaults &defaults, size_t seed = 0) noexcept;

/// What a call starts with muted.
struct MutedAtStart
{
    bool mic = false;
    bool speaker = false;

    friend bool operator==(const MutedAtStart &, const MutedAtStart &) = default;
};

/// What a call of that direction starts with muted on a line with these defaults: a placed
/// call takes the outgoing pair, an answered call the incoming pair.
[[nodiscard]] MutedAtStart mutedAtStart(const CallMuteDefaults &defaults, CallDirection direction);

} // namespace vintor
