// The configuration moved through the real program's window: Ajustes shows its sections; the
// export of the central and the line with its password is copied; the program's data is wiped;
// the copy is pasted into the import and the line registers again at once.
#include "program_window_fixture.h"

#include <QProcess>

using namespace vintor_e2e;

namespace {

// The desktop's clipboard, read and held by a small Tk program on the test's display (the
// program under test only reaches it through its own window).
const char *const readClipboardScript = R"(
import tkinter
root = tkinter.Tk()
root.withdraw()
print(root.clipboard_get(), end="")
)";
const char *const holdClipboardScript = R"(
import sys, tkinter
root = tkinter.Tk()
root.withdraw()
root.clipboard_clear()
root.clipboard_append(open(sys.argv[1], encoding="utf-8").read())
root.update()
root.after(60000, root.destroy)
root.mainloop()
)";

} // namespace

class BackupEndToEnd : public ProgramWindowTest
{
protected:
    void TearDown() override
    {
        if (_holder.state() != QProcess::NotRunning) {
            _holder.kill();
            _holder.waitForFinished(3000);
        }
        ProgramWindowTest::TearDown();
    }
    QString readClipboard()
    {
        QProcess reader;
        reader.setEnvironment(_display.environment());
        reader.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"), QString::fromUtf8(readClipboardScript)});
        reader.waitForFinished(10000);
        return QString::fromUtf8(reader.readAllStandardOutput());
    }
    void holdClipboard(const QString &text)
    {
        const QString path = _folder.filePath(QStringLiteral("clipboard.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        _holder.setEnvironment(_display.environment());
        _holder.start(QStringLiteral("python3"),
                      {QStringLiteral("-c"), QString::fromUtf8(holdClipboardScript), path});
        ASSERT_TRUE(_holder.waitForStarted(5000));
        // Held once a reader gets it back.
        ASSERT_TRUE(vtest::waitUntil([&] { return readClipboard() == text; }, 10000));
    }
    /// Ajustes, scrolled down to its export card.
    void openSettingsAtTheBackup()
    {
        click(80, 275);
        taken([&] {
            xdo({QStringLiteral("mousemove"), QStringLiteral("850"), QStringLiteral("500")});
            for (int i = 0; i < 40; ++i)
                xdo({QStringLiteral("click"), QStringLiteral("5")});
        });
    }
    QProcess _holder;
};

TEST_F(BackupEndToEnd, ExportWipeImport_TheLineRegistersAgain)
{
    startProgram();
    if (HasFatalFailure())
        return;
    makeCentralForTheRegistrar();
    typeLine(QStringLiteral("201"));
    click(1050, 837);
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("201")); }, 20000))
        << fileText(programLog()).toStdString();
    // WHEN the user opens Ajustes
    click(80, 275);
    screenshot(QStringLiteral("e2e_settings"));
    // AND exports everything with the passwords, and copies it
    openSettingsAtTheBackup();
    click(850, 440);
    click(483, 569);
    screenshot(QStringLiteral("e2e_export_dialog"));
    click(923, 683);
    screenshot(QStringLiteral("e2e_export_sheet"));
    click(767, 861);
    const QString exported = readClipboard();
    ASSERT_TRUE(exported.contains(QStringLiteral("\"format\": \"vintor-connect/backup\"")))
        << exported.toStdString();
    ASSERT_TRUE(exported.contains(testPassword(QStringLiteral("201"))));

    // WHEN the program is closed, its data wiped, and started again
    stopProgram();
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return !_registrar->registeredUsers().contains(QStringLiteral("201")); }, 10000));
    ASSERT_TRUE(QDir(appDataDir()).removeRecursively());
    startProgram();
    if (HasFatalFailure())
        return;
    // AND the copy is pasted into the import and imported with its passwords
    holdClipboard(exported);
    openSettingsAtTheBackup();
    click(850, 505);
    click(470, 558);
    screenshot(QStringLiteral("e2e_import_sheet"));
    click(959, 861);
    screenshot(QStringLiteral("e2e_import_dialog"));
    click(922, 719);
    // THEN the line registers again at once, with the password that came in the copy
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("201")); }, 20000))
        << fileText(programLog()).toStdString();
    _display.waitForStill(500, 5000);
    screenshot(QStringLiteral("e2e_imported"));
    click(80, 83);
    screenshot(QStringLiteral("e2e_lines_after_import"));
    EXPECT_FALSE(fileText(programLog()).contains(testPassword(QStringLiteral("201"))));
}

TEST_F(BackupEndToEnd, ImportDuringACall_TheCallGoesOnAndTheLineIsNotRegisteredAgain)
{
    // GIVEN the program with a line made in its editor and registered, and its configuration
    // exported with the passwords into a file (from a fresh profile)
    QDir(appDataDir()).removeRecursively();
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
    openSettingsAtTheBackup();
    click(850, 440);
    click(483, 569);
    click(923, 683);
    click(767, 861);
    const QString exported = readClipboard();
    ASSERT_TRUE(exported.contains(testPassword(QStringLiteral("201")))) << exported.toStdString();
    const QString file = _folder.filePath(QStringLiteral("vintor-configuracion.json"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(exported.toUtf8());
    }
    key(QStringLiteral("Escape"));
    // AND a caller on the line, answered with Return
    SippPeer caller(_folder.path(), QStringLiteral("caller"));
    ASSERT_TRUE(caller.start(
        vtest::callerScenario(QStringLiteral("201"), _registrar->port(), vtest::freeUdpPort()), 1,
        120));
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return caller.messages().contains(QStringLiteral("SIP/2.0 180")); }, 10000))
        << caller.log().toStdString() << fileText(programLog()).toStdString();
    _display.waitForStill(300, 5000);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return caller.messages().contains(QStringLiteral("SIP/2.0 200")); }, 10000))
        << caller.messages().toStdString() << fileText(programLog()).toStdString();
    _display.waitForStill(300, 5000);
    screenshot(QStringLiteral("e2e_import_during_call_answered"));
    const auto acceptedRegisters = [&] {
        return _registrar->log().count(QStringLiteral("accepted-register 201 expires="));
    };
    const qsizetype registers = acceptedRegisters();

    // WHEN the operator imports that file during the call: "Importar configuración", "Abrir
    // archivo…", the file, "Importar", "Combinar" (the choice it starts at) and "Importar"
    openSettingsAtTheBackup();
    click(850, 505);
    screenshot(QStringLiteral("e2e_import_during_call_sheet"));
    click(620, 558);
    QString dialog;
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            dialog = _display
                         .xdotool({QStringLiteral("search"), QStringLiteral("--all"),
                                   QStringLiteral("--pid"), QString::number(_program.pid()),
                                   QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("Importar configuraci")})
                         .section(QLatin1Char('\n'), 0, 0)
                         .trimmed();
            return !dialog.isEmpty();
        },
        10000))
        << fileText(programLog()).toStdString();
    typeText(file);
    key(QStringLiteral("Return"));
    waitForTheImportSheetsText();
    screenshot(QStringLiteral("e2e_import_during_call_file_read"));
    click(959, 861);
    screenshot(QStringLiteral("e2e_import_during_call_dialog"));
    click(922, 719);
    // (the import has ended once its green toast shows at the foot of the window)
    const auto toastShown = [&] {
        const QRgb foot = _display.grab().pixel(700, 860);
        return qGreen(foot) > qRed(foot) + 12 && qGreen(foot) > qBlue(foot);
    };
    EXPECT_TRUE(vtest::waitUntil(toastShown, 10000));
    screenshot(QStringLiteral("e2e_import_during_call_imported"));

    // THEN the call goes on: the caller got no BYE
    EXPECT_FALSE(caller.messages().contains(QStringLiteral("BYE sip:")))
        << caller.messages().toStdString();
    EXPECT_FALSE(caller.exited());
    // AND the line neither left the registrar nor registered again
    EXPECT_EQ(_registrar->unregistersOf(QStringLiteral("201")), 0);
    EXPECT_EQ(acceptedRegisters(), registers);
    EXPECT_TRUE(_registrar->registeredUsers().contains(QStringLiteral("201")));
    caller.stop();
}
