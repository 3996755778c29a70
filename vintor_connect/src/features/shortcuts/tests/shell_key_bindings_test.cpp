#include "features/shortcuts/presentation/shell_key_bindings.h"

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
    const Qt::KeyboardModifiers control(controlKeyModifier());
    const SipState ringingTwo =
        stateWith({QStringLiteral("l1")}, {call(QStringLiteral("late"), QStringLiteral("l1"),
                                                CallState::incoming, 20, CallDirection::incoming),
                                           call(QStringLiteral("early"), QStringLiteral("l1"),
                                                CallState::incoming, 10, CallDirection::incoming)});
    const SipState heldThenConnected =
        stateWith({QStringLiteral("l1")},
                  {call(QStringLiteral("held"), QStringLiteral("l1"), CallState::held, 20),
                   call(QStringLiteral("talk"), QStringLiteral("l1"), CallState::connected, 10)});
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
    for (const Case &c : cases)
        EXPECT_EQ(shellKeyAction(c.config, c.state, c.key, c.mods), c.expected) << c.what;
}
