// The keyboard in the real program's window, after the mouse actions an operator makes: a line
// made through the editor for a local Kamailio, real clicks and keys sent with xdotool, sipp
// peers that call the line and answer its calls.
#include "program_window_fixture.h"

#include <vtest/test_process.h>

using namespace vintor_e2e;

namespace {

// Where things are in the 1440x900 window with the drawer docked and one line in the list.
constexpr QPoint rowMenuButton(1326, 245);
constexpr QPoint keypadOnCard(1188, 278);
constexpr QPoint hangUpOnCard(1331, 584);

int count(const QString &text, const QString &what)
{
    return static_cast<int>(text.count(what));
}

} // namespace

using KeyboardUiEndToEnd = ProgramWindowTest;

TEST_F(KeyboardUiEndToEnd, AfterMenuAndCallCard_EnterAnswersEscapeHangsUpDigitsReachTheDialer)
{
    // GIVEN the program with a line made in its editor and registered, and a sipp answerer
    // reachable as extension 300 for two calls
    startProgram();
    if (HasFatalFailure())
        return;
    makeCentralForTheRegistrar();
    typeLine(QStringLiteral("201"));
    click(1050, 837);
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("201")); }, 20000))
        << fileText(programLog()).toStdString();
    _display.waitForStill(500, 5000);
    SippPeer answerer(_folder.path(), QStringLiteral("answer"));
    ASSERT_TRUE(answerer.start(vtest::ringThenAnswerScenario(), 2, 200));
    registerExtensionAt(QStringLiteral("300"), answerer.port());
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("300")); }, 10000))
        << _registrar->log().toStdString();

    // WHEN the operator opens the row's "⋮" menu and closes it with Escape
    click(rowMenuButton.x(), rowMenuButton.y());
    screenshot(QStringLiteral("e2e_keys_row_menu"));
    key(QStringLiteral("Escape"));
    // AND a caller rings the line, and the operator presses Return
    SippPeer caller(_folder.path(), QStringLiteral("caller"));
    ASSERT_TRUE(caller.start(
        vtest::callerScenario(QStringLiteral("201"), _registrar->port(), vtest::freeUdpPort()), 1,
        60));
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return caller.messages().contains(QStringLiteral("SIP/2.0 180")); }, 10000))
        << caller.log().toStdString() << fileText(programLog()).toStdString();
    _display.waitForStill(300, 5000);
    screenshot(QStringLiteral("e2e_keys_ringing_in_lines"));
    key(QStringLiteral("Return"));
    // THEN the call is answered
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return caller.messages().contains(QStringLiteral("SIP/2.0 200")); }, 10000))
        << caller.messages().toStdString() << fileText(programLog()).toStdString();
    _display.waitForStill(300, 5000);
    screenshot(QStringLiteral("e2e_keys_answered_in_lines"));
    // WHEN the operator presses Escape, still in the lines
    key(QStringLiteral("Escape"));
    // THEN it is hung up: the caller saw the BYE and ended well
    int callerExit = -1;
    EXPECT_TRUE(caller.waitForExit(15000, &callerExit)) << caller.log().toStdString();
    EXPECT_EQ(callerExit, 0) << caller.log().toStdString() << fileText(programLog()).toStdString();

    // WHEN the operator goes to the dialer with Ctrl+2, types 300 and Return
    key(QStringLiteral("ctrl+2"));
    typeText(QStringLiteral("300"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return count(answerer.messages(), QStringLiteral("\nACK sip:")) >= 1; }, 15000))
        << answerer.messages().toStdString() << fileText(programLog()).toStdString();
    _display.waitForStill(300, 5000);
    screenshot(QStringLiteral("e2e_keys_call_connected"));
    // AND on the call's card opens the keypad, sends a tone and hangs up with "Colgar"
    click(keypadOnCard.x(), keypadOnCard.y());
    typeText(QStringLiteral("1"));
    screenshot(QStringLiteral("e2e_keys_call_card_keypad"));
    click(hangUpOnCard.x(), hangUpOnCard.y());
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return count(answerer.messages(), QStringLiteral("\nBYE sip:")) >= 1; }, 10000))
        << answerer.messages().toStdString();
    _display.waitForStill(300, 5000);
    // AND types 300 and Return without clicking anywhere
    typeText(QStringLiteral("300"));
    screenshot(QStringLiteral("e2e_keys_digits_after_hangup"));
    key(QStringLiteral("Return"));
    // THEN the second call reached the answerer too
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return count(answerer.messages(), QStringLiteral("\nACK sip:")) >= 2; }, 15000))
        << answerer.messages().toStdString() << fileText(programLog()).toStdString();
    // AND Escape hangs it up: the answerer played both calls to their end
    key(QStringLiteral("Escape"));
    int answererExit = -1;
    EXPECT_TRUE(answerer.waitForExit(20000, &answererExit)) << answerer.log().toStdString();
    EXPECT_EQ(answererExit, 0) << answerer.log().toStdString()
                               << fileText(programLog()).toStdString();
}
