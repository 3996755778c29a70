// A new user in the real program's window: on a fresh profile, with real mouse clicks and key
// presses sent to the window (xdotool), a central for a local Kamailio and a line with its
// password are made in the lines section; the line registers. After a restart the line
// registers again with the password read from the keychain (gnome-keyring on a private bus).
#include "program_window_fixture.h"

using namespace vintor_e2e;

using LinesUiEndToEnd = ProgramWindowTest;

TEST_F(LinesUiEndToEnd, NewUser_CreatesCentralAndLine_RegistersAndAgainAfterRestart)
{
    // GIVEN the program on a fresh profile
    startProgram();
    if (HasFatalFailure())
        return;
    // WHEN the user goes to "Líneas", presses "Línea" and, from the editor's "+", makes a
    // central for the local registrar
    makeCentralForTheRegistrar(QStringLiteral("e2e_central_editor"));
    // AND fills in the line: extension, password and name, then "Guardar y registrar"
    typeLine(QStringLiteral("201"));
    click(849, 476);
    typeText(QStringLiteral("Recepción"));
    screenshot(QStringLiteral("e2e_account_editor"));
    click(1050, 837);

    // THEN the registrar holds the line, and the lines screen shows it
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("201")); }, 20000))
        << fileText(programLog()).toStdString();
    // (once the row shows it)
    _display.waitForStill(500, 5000);
    screenshot(QStringLiteral("e2e_lines_registered"));
    // AND the password is in no file of the profile
    EXPECT_FALSE(QFile::exists(appDataDir() + QStringLiteral("/passwords.json")));

    // WHEN a sipp answerer is reachable as extension 300 (registered by a sipp of its own)
    // and the user presses the row's call button, types 300 in the dialer and presses Enter
    SippPeer answerer(_folder.path(), QStringLiteral("answer"));
    ASSERT_TRUE(answerer.start(vtest::ringThenAnswerScenario(), 1, 120));
    registerExtensionAt(QStringLiteral("300"), answerer.port());
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("300")); }, 10000))
        << _registrar->log().toStdString();
    click(1143, 245); // the row's call button, first of its four default actions
    typeText(QStringLiteral("300"));
    key(QStringLiteral("Return"));
    // (once the answerer has the call's ACK, and the screen shows the call)
    vtest::waitUntil([&] { return answerer.messages().contains(QStringLiteral("\nACK sip:")); },
                     10000);
    _display.waitForStill(250, 5000);
    screenshot(QStringLiteral("e2e_call_connected"));

    // WHEN the program is closed (the call ends: the answerer saw it answered and ended) and
    // started again
    stopProgram();
    int answererExit = -1;
    EXPECT_TRUE(answerer.waitForExit(15000, &answererExit)) << answerer.log().toStdString();
    EXPECT_EQ(answererExit, 0) << answerer.log().toStdString();
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return !_registrar->registeredUsers().contains(QStringLiteral("201")); }, 10000));
    startProgram();
    if (HasFatalFailure())
        return;
    // THEN the line registers again with the password from the keychain
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("201")); }, 20000))
        << fileText(programLog()).toStdString();
    click(80, 83);
    screenshot(QStringLiteral("e2e_lines_after_restart"));
    EXPECT_FALSE(fileText(programLog()).contains(testPassword(QStringLiteral("201"))));
}
