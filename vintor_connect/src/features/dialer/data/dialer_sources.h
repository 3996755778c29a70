#pragma once

#include "features/dialer/data/call_placer.h"

#include <functional>

#include "vintor_namespace.h"

namespace vintor {

class AccountsNotifier;
class AutoAnswerStatus;
class CallHistoryNotifier;
class CallIdSet;
class ContactsNotifier;
class FlagHolder;
class KeyboardShortcutsNotifier;
class LineModesService;

/// What the dialer reads and acts through; the composition root fills it once and hands it to
/// the dialer's faces and, as `ViewSources<DialerSources>`, to the objects the views make.
struct DialerSources
{
    CallPlacer *placer = nullptr;
    AccountsNotifier *accounts = nullptr;
    CallHistoryNotifier *history = nullptr;
    KeyboardShortcutsNotifier *shortcuts = nullptr;
    /// The dialer's number and line, shared with other screens.
    TextNotifier *number = nullptr;
    TextNotifier *line = nullptr;
    /// Whether key tones sound; on when not given.
    std::function<bool()> keyTonesOn;
    /// The calls panel's: calls answered silently, the answering machine's status texts, the
    /// service that hands a silent call over, whether the narrow window's overlay is open.
    CallIdSet *silent = nullptr;
    AutoAnswerStatus *autoAnswerStatus = nullptr;
    LineModesService *lineModes = nullptr;
    FlagHolder *panelOpen = nullptr;
    /// The address book, for the callers' names.
    ContactsNotifier *contacts = nullptr;
};

} // namespace vintor
