#pragma once

#include "features/dialer/data/call_placer.h"

#include <functional>

#include "vintor_namespace.h"

namespace vintor {

class AccountsNotifier;
class CallAccountNotifier;
class CallHistoryNotifier;
class KeyboardShortcutsNotifier;
class SipController;

/// What the dialer reads and acts through; the composition root fills it once, every holder
/// given, and hands it to the dialer's faces and, as `DialerViews`, to the objects the views
/// make.
struct DialerSources
{
    CallPlacer *placer = nullptr;
    /// The lines' registrations and the calls.
    SipController *controller = nullptr;
    /// The line calls go out on when none is asked for.
    CallAccountNotifier *callAccount = nullptr;
    /// The line last used to call each number.
    LastLineNotifier *lastLines = nullptr;
    AccountsNotifier *accounts = nullptr;
    CallHistoryNotifier *history = nullptr;
    KeyboardShortcutsNotifier *shortcuts = nullptr;
    /// The dialer's number and line, shared with other screens.
    TextHolder *number = nullptr;
    TextHolder *line = nullptr;
    /// Whether key tones sound; on when not given.
    std::function<bool()> keyTonesOn;
};

} // namespace vintor
