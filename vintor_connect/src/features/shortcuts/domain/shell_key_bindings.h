#pragma once

#include "features/call/call_types.h"
#include "features/shortcuts/domain/keyboard_shortcuts_config.h"

#include <QString>
#include <Qt>

#include "vintor_namespace.h"

namespace vintor {

/// What one of the shell's key bindings does with a key press.
struct ShellKeyAction
{
    enum Kind { none, goToSection, answer, hangup, toggleMute };
    Kind kind = none;
    /// The section's index (0 lines … 4 settings) for `goToSection`.
    int section = -1;
    /// The call acted on, for the call actions.
    QString callId;

    friend bool operator==(const ShellKeyAction &, const ShellKeyAction &) = default;
};

/// The modifier the bindings call Control: the Control key, which Qt names Meta on macOS (where
/// Qt's Control is the Command key, the primary modifier).
[[nodiscard]] Qt::KeyboardModifier controlKeyModifier();

/// Where the keyboard focus is when a key reaches the bindings.
enum class KeyFocus {
    /// Anywhere but a text field (a button, a list, the shell itself), or a field that hands
    /// its keys on (the dialer's number).
    elsewhere,
    /// A text field that edits with the keys: it keeps Enter, Space and Escape.
    textField,
};

/// The shell's binding for the key with exactly these modifiers (the keypad flag ignored),
/// given the switches and the calls; `none` when no binding takes it.
[[nodiscard]] ShellKeyAction shellKeyAction(const KeyboardShortcutsConfig &config,
                                            const SipState &state, int key,
                                            Qt::KeyboardModifiers modifiers,
                                            KeyFocus focus = KeyFocus::elsewhere);

} // namespace vintor
