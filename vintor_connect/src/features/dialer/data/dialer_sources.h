#pragma once

#include "features/dialer/data/call_placer.h"

#include <functional>

#include "vintor_namespace.h"

namespace vintor {

class AccountsNotifier;
class CallHistoryNotifier;
class KeyboardShortcutsNotifier;

/// What the dialer reads and acts through; the composition root fills it once, every holder
/// given, and hands it to the dialer's faces and, as `DialerViews`, to the objects the views
/// make.
struct DialerSources
{
    CallPlacer *placer = nullptr;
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
