/*
 * Checks shellKeyAction against two tables of key presses, comparing whole ShellKeyAction values
 * so that kind, section and call id must all match. The first table leaves the focus at its
 * default and covers exact modifiers, the navigation switch and which of several calls is chosen.
 * The second runs each key twice, with the focus in a text field and elsewhere, to show which keys
 * the field holds back. The function works only from its arguments, so no case sets up storage or
 * a controller.
 */
#include "features/shortcuts/domain/shell_key_bindings.h"

#include <gtest/gtest.h>

#include "sip_builders.h"

using namespace vintor;

using sip_builders::call;
using sip_builders::stateWith;

// GIVEN the switches and the calls WHEN keys reach the shell THEN each binding takes exactly its
// keys and modifiers, and acts on the call the order says.
TEST(ShellKeyBindings, KeyTable_ExactModifiersAndCallOrder)
{
    const Qt::KeyboardModifiers primary = Qt::ControlModifier; // Qt's name for Command on macOS
    // Equals primary except on macOS, where it is MetaModifier and the control rows exercise a
    // separate comparison.
    const Qt::KeyboardModifiers control(controlKeyModifier());
    // Late is listed before early so that the two selection rules give different ids: answering
    // takes the first of ringingCalls(), which is early, while hanging up takes the first live
    // entry, which is late.
    const SipState ringingTwo =
        stateWith({QStringLiteral("l1")}, {call(QStringLiteral("late"), QStringLiteral("l1"),
                                                CallState::incoming, 20, CallDirection::incoming),
                                           call(QStringLiteral("early"), QStringLiteral("l1"),
                                                CallState::incoming, 10, CallDirection::incoming)});
    // The held call comes first so that hang-up and mute part ways: held is live and gets hung up,
    // but only talk is connected and can be muted.
    const SipState heldThenConnected =
        stateWith({QStringLiteral("l1")},
                  {call(QStringLiteral("held"), QStringLiteral("l1"), CallState::held, 20),
                   call(QStringLiteral("talk"), QStringLiteral("l1"), CallState::connected, 10)});
    // With no calls navigation still resolves, while Escape finds nothing to hang up and gives the
    // empty action.
    const SipState none = stateWith({QStringLiteral("l1")});
    const KeyboardShortcutsConfig on;
    KeyboardShortcutsConfig navOff = on;
    navOff.navigationShortcuts = false;
    using A = ShellKeyAction;
    struct Case
    {
        const char *what;
        KeyboardShortcutsConfig config;
        SipState state;
        int key;
        Qt::KeyboardModifiers mods;
        ShellKeyAction expected;
    };
    // An expected {} is the default action: none, section -1 and an empty call id. Adding Alt or
    // Shift to primary makes the modifiers equal neither primary nor control, so those digit rows
    // match nothing.
    const QList<Case> cases{
        {"primary+2 goes to the dialer", on, none, Qt::Key_2, primary, {A::goToSection, 1, {}}},
        {"control+5 goes to settings", on, none, Qt::Key_5, control, {A::goToSection, 4, {}}},
        {"keypad flag does not matter",
         on,
         none,
         Qt::Key_1,
         primary | Qt::KeypadModifier,
         {A::goToSection, 0, {}}},
        {"primary+Option+1 does nothing", on, none, Qt::Key_1, primary | Qt::AltModifier, {}},
        {"primary+Shift+1 does nothing", on, none, Qt::Key_1, primary | Qt::ShiftModifier, {}},
        {"navigation off", navOff, none, Qt::Key_2, primary, {}},
        {"Enter answers the oldest ringing call",
         on,
         ringingTwo,
         Qt::Key_Return,
         {},
         {A::answer, -1, QStringLiteral("early")}},
        {"keypad Enter answers",
         on,
         ringingTwo,
         Qt::Key_Enter,
         Qt::KeypadModifier,
         {A::answer, -1, QStringLiteral("early")}},
        {"Space answers",
         on,
         ringingTwo,
         Qt::Key_Space,
         {},
         {A::answer, -1, QStringLiteral("early")}},
        {"Enter unbound without a ringing call", on, heldThenConnected, Qt::Key_Return, {}, {}},
        {"Escape declines the first live call",
         on,
         ringingTwo,
         Qt::Key_Escape,
         {},
         {A::hangup, -1, QStringLiteral("late")}},
        {"Escape hangs up the held call seen first",
         on,
         heldThenConnected,
         Qt::Key_Escape,
         {},
         {A::hangup, -1, QStringLiteral("held")}},
        {"primary+Shift+H hangs up",
         on,
         heldThenConnected,
         Qt::Key_H,
         primary | Qt::ShiftModifier,
         {A::hangup, -1, QStringLiteral("held")}},
        {"control+H hangs up",
         on,
         heldThenConnected,
         Qt::Key_H,
         control,
         {A::hangup, -1, QStringLiteral("held")}},
        {"Escape without a live call", on, none, Qt::Key_Escape, {}, {}},
        {"primary+Shift+M mutes the first connected call",
         on,
         heldThenConnected,
         Qt::Key_M,
         primary | Qt::ShiftModifier,
         {A::toggleMute, -1, QStringLiteral("talk")}},
        {"no connected call: mute unbound",
         on,
         ringingTwo,
         Qt::Key_M,
         primary | Qt::ShiftModifier,
         {}},
    };
    // The focus argument is left out, so each row runs as KeyFocus::elsewhere.
    for (const Case &c : cases)
        EXPECT_EQ(shellKeyAction(c.config, c.state, c.key, c.mods), c.expected) << c.what;
}

// GIVEN a ringing call and a connected one WHEN keys come with the focus in a text field THEN
// the field keeps Enter, Space and Escape (a search's Return answers nothing), while the
// combinations a field does not use still reach their bindings.
TEST(ShellKeyBindings, FocusInATextField_KeepsEnterSpaceAndEscape)
{
    const Qt::KeyboardModifiers primary = Qt::ControlModifier;
    const Qt::KeyboardModifiers control(controlKeyModifier());
    // One state serves all rows: ring is what Enter answers, and talk is both the first live call
    // for hanging up and the connected one for muting.
    const SipState state =
        stateWith({QStringLiteral("l1"), QStringLiteral("l2")},
                  {call(QStringLiteral("talk"), QStringLiteral("l1"), CallState::connected, 10),
                   call(QStringLiteral("ring"), QStringLiteral("l2"), CallState::incoming, 20,
                        CallDirection::incoming)});
    const KeyboardShortcutsConfig on;
    using A = ShellKeyAction;
    struct Case
    {
        const char *what;
        int key;
        Qt::KeyboardModifiers mods;
        ShellKeyAction inField;
        ShellKeyAction elsewhere;
    };
    const A answer{A::answer, -1, QStringLiteral("ring")};
    const A hangup{A::hangup, -1, QStringLiteral("talk")};
    // The first four rows have no modifier left once the keypad flag is dropped, which is when a
    // field keeps Enter, Space and Escape. The others keep a modifier, so both columns expect the
    // same action.
    const QList<Case> cases{
        {"Return", Qt::Key_Return, {}, {}, answer},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, {}, answer},
        {"Space", Qt::Key_Space, {}, {}, answer},
        {"Escape", Qt::Key_Escape, {}, {}, hangup},
        {"control+H", Qt::Key_H, control, hangup, hangup},
        {"primary+Shift+H", Qt::Key_H, primary | Qt::ShiftModifier, hangup, hangup},
        {"control+M",
         Qt::Key_M,
         control,
         {A::toggleMute, -1, QStringLiteral("talk")},
         {A::toggleMute, -1, QStringLiteral("talk")}},
        {"primary+3", Qt::Key_3, primary, {A::goToSection, 2, {}}, {A::goToSection, 2, {}}},
    };
    for (const Case &c : cases) {
        // Config, state, key and modifiers are the same in both calls, so focus alone accounts for
        // a difference between the columns.
        EXPECT_EQ(shellKeyAction(on, state, c.key, c.mods, KeyFocus::textField), c.inField)
            << c.what;
        EXPECT_EQ(shellKeyAction(on, state, c.key, c.mods, KeyFocus::elsewhere), c.elsewhere)
            << c.what;
    }
}
