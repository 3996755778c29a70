#pragma once

#include "config/config_json.h"

#include <QMetaType>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace vintor {

using morvane::MorvaneJson;

/// The five keyboard switches, all on by default.
class KeyboardShortcutsConfig
{
    Q_GADGET
    Q_PROPERTY(bool dialerDirectTyping MEMBER dialerDirectTyping CONSTANT)
    Q_PROPERTY(bool answerWithEnter MEMBER answerWithEnter CONSTANT)
    Q_PROPERTY(bool hangupWithEscape MEMBER hangupWithEscape CONSTANT)
    Q_PROPERTY(bool toggleMuteWithShortcut MEMBER toggleMuteWithShortcut CONSTANT)
    Q_PROPERTY(bool navigationShortcuts MEMBER navigationShortcuts CONSTANT)
public:
    /// Keys typed anywhere in the dialer go into its number; Enter calls; Escape clears.
    bool dialerDirectTyping = true;
    /// Enter, the keypad's Enter and Space answer a ringing call.
    bool answerWithEnter = true;
    /// Escape and the hang-up shortcuts hang up a call.
    bool hangupWithEscape = true;
    /// The mute shortcuts toggle the microphone of a connected call.
    bool toggleMuteWithShortcut = true;
    /// The primary modifier with 1 to 5 switches sections.
    bool navigationShortcuts = true;

    struct Changes
    {
        std::optional<bool> dialerDirectTyping{}, answerWithEnter{}, hangupWithEscape{},
            toggleMuteWithShortcut{}, navigationShortcuts{};
    };
    [[nodiscard]] KeyboardShortcutsConfig copyWith(const Changes &changes) const;

    /// The five members in this order, each a boolean.
    [[nodiscard]] MorvaneJson toJson() const;
    /// A missing or null member is true; a member of another type throws.
    [[nodiscard]] static KeyboardShortcutsConfig fromJson(const MorvaneJson &json);

    friend bool operator==(const KeyboardShortcutsConfig &,
                           const KeyboardShortcutsConfig &) = default;
};

} // namespace vintor

Q_DECLARE_METATYPE(vintor::KeyboardShortcutsConfig)
