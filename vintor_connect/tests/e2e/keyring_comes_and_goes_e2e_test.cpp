// The real program across sessions whose keyring comes and goes: gnome-keyring on the test's
// private bus (with-dbus.sh), started and stopped by the test between runs of the program, as a
// desktop session with and without it. Two lines registered at a local Kamailio keep their
// passwords in the keychain; a run without the keyring says why they do not register, a line
// added then goes to the plain file; back with the keyring every line registers with its
// password from the store that holds it, the program says that they sit in both stores and
// gathers them where the switch says, and going back to the keychain later keeps all three.
#include "program_setup.h"
#include "program_window_fixture.h"

#include <vengine/application_identity.h>
#include <vtest/keyring.h>

#include <QProcess>
#include <QSet>
#include <QStandardPaths>

using namespace vintor_e2e;

namespace {

const QStringList keychainUsers = {QStringLiteral("alba"), QStringLiteral("bruno")};
// Extensions are digits in the line editor.
const QString newUser = QStringLiteral("3003");

// Where things are in the 1440x900 window with the drawer docked.
constexpr QRect linesList(280, 205, 1140, 160);
constexpr QRect healthCards(480, 170, 740, 700);
// The passwords card's button, the first card while it is the only one to look at.
constexpr QPoint gatherButton(615, 523);

} // namespace

class KeyringComesAndGoes : public ProgramWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty())
            << "tesseract is not installed (tools/packages.txt)";
        ProgramWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir(appDataDir()).removeRecursively());
        ASSERT_TRUE(_keyring.start()) << _keyring.log().toStdString();
        storeLines();
    }
    void TearDown() override
    {
        ProgramWindowTest::TearDown();
        _keyring.stop();
    }

    /// A central on the registrar and two lines marked for automatic registration, stored
    /// through the program's plug-ins: records in SQLite, passwords in the keychain.
    void storeLines()
    {
        vintor_e2e::storeLines({QStringLiteral("pbx-local"), QStringLiteral("Kamailio local"),
                                _registrar->port(), linesOf(keychainUsers)});
    }

    /// The vault as the keychain holds it now, read as the user would (secret-tool).
    [[nodiscard]] MorvaneJson keychainVault() const
    {
        const QString text = _keyring.lookup(vengine::applicationIdentity().keychainService,
                                             QStringLiteral("sip_passwords"));
        return text.isEmpty() ? MorvaneJson()
                              : MorvaneJson::parse(text.toStdString(), nullptr, false);
    }
    bool registersAll(const QStringList &users, int timeoutMs = 20000)
    {
        const QSet<QString> wanted(users.begin(), users.end());
        return vtest::waitUntil([&] { return _registrar->registeredUsers().contains(wanted); },
                                timeoutMs);
    }
    /// Waits until tesseract reads `words` in `area`; what it read last otherwise.
    bool readsOnScreen(const QRect &area, const QString &words, QString *read)
    {
        return vtest::waitUntil(
            [&] {
                // Darker than 200 reads black, so that the error red reads as text too.
                *read = readScreen(area, 200);
                return read->contains(words);
            },
            15000);
    }

    /// Ajustes, scrolled to its end, then "Estado de la app".
    void openHealthScreen()
    {
        click(80, 296);
        taken([&] {
            xdo({QStringLiteral("mousemove"), QStringLiteral("850"), QStringLiteral("500")});
            for (int i = 0; i < 40; ++i)
                xdo({QStringLiteral("click"), QStringLiteral("5")});
        });
        click(850, 740);
        _display.waitForStill(1000, 8000);
    }

    vtest::Keyring _keyring{_folder.path()};
};

TEST_F(KeyringComesAndGoes, SessionWithoutKeyring_PasswordsKeptAndMergedBack)
{
    // GIVEN two lines whose passwords are in the keychain, and a session without the keyring
    ASSERT_FALSE(keychainVault().is_null());
    _keyring.stop();

    // WHEN the program starts
    startProgram();
    if (HasFatalFailure())
        return;
    // THEN each line says why it does not register
    click(80, 83);
    QString read;
    EXPECT_TRUE(readsOnScreen(linesList, QStringLiteral("no hay llavero del sistema"), &read))
        << read.toStdString();
    screenshot(QStringLiteral("e2e_keyring_gone_lines"));
    EXPECT_TRUE(_registrar->registeredUsers().isEmpty());
    // AND the health screen says the passwords cannot be read, not that they are in the keychain
    openHealthScreen();
    EXPECT_TRUE(
        readsOnScreen(healthCards, QStringLiteral("No se pueden leer las contraseñas"), &read))
        << read.toStdString();
    EXPECT_FALSE(read.contains(QStringLiteral("En el llavero del sistema"))) << read.toStdString();
    screenshot(QStringLiteral("e2e_keyring_gone_health"));

    // WHEN the user adds a line, the keychain refuses its password and the user takes the
    // plain file ("Guardar sin cifrar")
    click(80, 83);
    click(1358, 136);
    // (the editor slides in: typed keys reach it once it holds still)
    _display.waitForStill(1000, 8000);
    typeLine(newUser);
    click(1050, 837);
    screenshot(QStringLiteral("e2e_keyring_gone_offer"));
    click(882, 594);
    // THEN the new line registers with its password from the file
    ASSERT_TRUE(registersAll({newUser})) << fileText(programLog()).toStdString();
    EXPECT_TRUE(
        fileText(appDataDir() + QStringLiteral("/passwords.json")).contains(testPassword(newUser)));
    EXPECT_FALSE(_registrar->registeredUsers().contains(keychainUsers.first()));

    // WHEN the program is closed and started again in a session with the keyring
    stopProgram();
    ASSERT_TRUE(vtest::waitUntil([&] { return _registrar->registeredUsers().isEmpty(); }, 10000));
    ASSERT_TRUE(_keyring.start()) << _keyring.log().toStdString();
    startProgram();
    if (HasFatalFailure())
        return;
    // THEN every line registers at once, each with its password from the store that holds it:
    // the keychain for the two it kept, the file for the one added without it
    EXPECT_TRUE(registersAll(keychainUsers + QStringList{newUser}))
        << QStringList(_registrar->registeredUsers().values())
               .join(QStringLiteral(", "))
               .toStdString()
        << "\n"
        << fileText(programLog()).toStdString();
    // AND the health screen says that they sit in both stores, with the move to where the switch
    // says
    openHealthScreen();
    EXPECT_TRUE(readsOnScreen(healthCards, QStringLiteral("todavía guarda 2 contraseñas"), &read))
        << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("Pasarlas al archivo"))) << read.toStdString();
    screenshot(QStringLiteral("e2e_keyring_back_health_both"));
    // WHEN the user takes it
    click(gatherButton.x(), gatherButton.y());
    // THEN the file holds every password and the keychain none
    EXPECT_TRUE(vtest::waitUntil(
        [&] {
            const QString text = fileText(appDataDir() + QStringLiteral("/passwords.json"));
            return keychainVault().is_null() && text.contains(testPassword(newUser)) &&
                   text.contains(testPassword(QStringLiteral("alba"))) &&
                   text.contains(testPassword(QStringLiteral("bruno")));
        },
        10000));
    EXPECT_TRUE(readsOnScreen(healthCards, QStringLiteral("Se guardan SIN CIFRAR"), &read))
        << read.toStdString();
    EXPECT_FALSE(read.contains(QStringLiteral("todavía guarda"))) << read.toStdString();
    _display.waitForStill(300, 5000);
    screenshot(QStringLiteral("e2e_keyring_back_health_gathered"));

    // AND after a restart every line registers with its password from the file
    stopProgram();
    ASSERT_TRUE(vtest::waitUntil([&] { return _registrar->registeredUsers().isEmpty(); }, 10000));
    startProgram();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(registersAll(keychainUsers + QStringList{newUser}))
        << fileText(programLog()).toStdString();

    // WHEN the user turns the passwords back to the keychain in Ajustes
    click(80, 296);
    screenshot(QStringLiteral("e2e_keyring_back_settings"));
    click(1167, 259);
    // THEN the keychain holds every password: the two nobody could read without it, and the
    // one kept in the file meanwhile
    MorvaneJson vault;
    EXPECT_TRUE(vtest::waitUntil(
        [&] {
            vault = keychainVault();
            return vault.is_object() && vault.size() == 3;
        },
        10000))
        << vault.dump();
    QStringList held;
    for (const auto &[id, password] : vault.items())
        held << QString::fromStdString(password.get<std::string>());
    held.sort();
    EXPECT_EQ(held, (QStringList{testPassword(newUser), testPassword(QStringLiteral("alba")),
                                 testPassword(QStringLiteral("bruno"))}));
    EXPECT_TRUE(vtest::waitUntil(
        [] { return !QFile::exists(appDataDir() + QStringLiteral("/passwords.json")); }, 10000));
    _display.waitForStill(300, 5000);
    screenshot(QStringLiteral("e2e_keyring_back_keychain"));

    // AND at the next start every line registers with its password from the keychain
    stopProgram();
    ASSERT_TRUE(vtest::waitUntil([&] { return _registrar->registeredUsers().isEmpty(); }, 10000));
    startProgram();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(registersAll(keychainUsers + QStringList{newUser}))
        << QStringList(_registrar->registeredUsers().values())
               .join(QStringLiteral(", "))
               .toStdString()
        << "\n"
        << fileText(programLog()).toStdString();
    click(80, 83);
    screenshot(QStringLiteral("e2e_keyring_back_lines"));
    for (const QString &user : keychainUsers + QStringList{newUser})
        EXPECT_FALSE(fileText(programLog()).contains(testPassword(user)));
}
