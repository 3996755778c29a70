/*
 * Decides which shell action, if any, a key press stands for. It only looks up and runs nothing;
 * the caller acts on the returned kind, section or call id. Bindings are tried in the order
 * navigation, answer, hang up, mute, and one that finds no fitting call falls through, so the key
 * ends up unclaimed.
 */
#include "features/shortcuts/domain/shell_key_bindings.h"

#include "shortcuts/morvane_shortcuts.h"

#include "vintor_namespace.h"

namespace vintor {

Qt::KeyboardModifier controlKeyModifier()
{
#ifdef Q_OS_MACOS
    return Qt::MetaModifier;
#else
    return Qt::ControlModifier;
#endif
}

namespace {

const SipCall *firstLive(const SipState &state, bool (*keep)(const SipCall &))
{
    // The result is looked up by id in state.calls() instead of pointing at the loop variable, so
    // it does not depend on the list values() yields.
    for (const SipCall &call : state.calls().values())
        if (keep(call))
            return &*state.calls().find(call.id());
    return nullptr;
}

} // namespace

ShellKeyAction shellKeyAction(const KeyboardShortcutsConfig &config, const SipState &state, int key,
                              Qt::KeyboardModifiers modifiers, KeyFocus focus)
{
    // Modifiers are compared for equality below, so these flags must go first: keypad Enter
    // carries KeypadModifier and would otherwise not equal NoModifier.
    const Qt::KeyboardModifiers mods =
        modifiers & ~Qt::KeyboardModifiers(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const Qt::KeyboardModifiers primary(MorvaneShortcuts::primaryModifier());
    const Qt::KeyboardModifiers control(controlKeyModifier());
    const bool primaryOrControl = mods == primary || mods == control;

    // The digit keys are consecutive, so the subtraction gives a zero-based index: Key_3 yields
    // section 2.
    if (config.navigationShortcuts && primaryOrControl && key >= Qt::Key_1 && key <= Qt::Key_5)
        return {ShellKeyAction::goToSection, key - Qt::Key_1, {}};

    // A text field's Enter submits what was typed, its Space is a blank and its Escape leaves
    // it: the operator typing a search or a name answers or hangs up nothing with them.
    const bool typing = focus == KeyFocus::textField && mods == Qt::NoModifier;

    if (config.answerWithEnter && !typing && mods == Qt::NoModifier &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        const QList<SipCall> ringing = state.ringingCalls();
        if (!ringing.isEmpty())
            return {ShellKeyAction::answer, -1, ringing.first().id()};
    }

    // Only bare Escape yields to a text field; the H combinations work there too.
    if (config.hangupWithEscape &&
        ((key == Qt::Key_Escape && mods == Qt::NoModifier && !typing) ||
         (key == Qt::Key_H && (mods == (primary | Qt::ShiftModifier) || mods == control)))) {
        if (const SipCall *call = firstLive(state, [](const SipCall &c) { return c.isLive(); }))
            return {ShellKeyAction::hangup, -1, call->id()};
    }

    if (config.toggleMuteWithShortcut && key == Qt::Key_M &&
        (mods == (primary | Qt::ShiftModifier) || mods == control)) {
        if (const SipCall *call = firstLive(
                state, [](const SipCall &c) { return c.state() == CallState::connected; }))
            return {ShellKeyAction::toggleMute, -1, call->id()};
    }
    return {};
}

} // namespace vintor
