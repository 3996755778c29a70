// A new user on a desktop without a keyring: the real program's window on a session bus where
// no Secret Service runs (with-dbus.sh). A central and a line are made with real clicks and
// keys; saving the line's password is refused by the missing keychain, the editor offers plain
// storage, and after "Guardar sin cifrar" the password is kept in the private file and the line
// registers at a local Kamailio. After a restart it registers again with that password.
#include "program_window_fixture.h"

#include <sys/stat.h>

using namespace vintor_e2e;

using LinesNoKeyringEndToEnd = ProgramWindowTest;

TEST_F(LinesNoKeyringEndToEnd, NewUser_PlainStorageOffered_LineRegistersAndAgainAfterRestart)
{
    // GIVEN the program on a fresh profile, with no keyring on its session bus
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    startProgram();
    if (HasFatalFailure())
        return;
    // WHEN the user goes to "Líneas", presses "Línea" and, from the editor's "+", makes a
    // central for the local registrar
    makeCentralForTheRegistrar();
    // AND fills in the line, extension 2001 and its password, then "Guardar y registrar"
    typeLine(QStringLiteral("2001"));
    click(1050, 837);
    // THEN the keychain's refusal brings the offer of plain storage
    screenshot(QStringLiteral("e2e_no_keyring_offer"));
    EXPECT_FALSE(_registrar->registeredUsers().contains(QStringLiteral("2001")));

    // WHEN the user accepts it with "Guardar sin cifrar"
    click(882, 594);

    // THEN the line registers, and its password is in the private file, readable by the user
    // alone
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("2001")); }, 20000))
        << fileText(programLog()).toStdString();
    _display.waitForStill(300, 5000);
    screenshot(QStringLiteral("e2e_no_keyring_registered"));
    const QString plainFile = appDataDir() + QStringLiteral("/passwords.json");
    EXPECT_TRUE(fileText(plainFile).contains(testPassword(QStringLiteral("2001"))));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(plainFile).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // WHEN the program is closed and started again
    stopProgram();
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return !_registrar->registeredUsers().contains(QStringLiteral("2001")); }, 10000));
    startProgram();
    if (HasFatalFailure())
        return;

    // THEN the line registers again with the password from the file
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("2001")); }, 20000))
        << fileText(programLog()).toStdString();
    click(80, 83);
    _display.waitForStill(300, 5000);
    screenshot(QStringLiteral("e2e_no_keyring_after_restart"));
    EXPECT_FALSE(fileText(programLog()).contains(testPassword(QStringLiteral("2001"))));
}
