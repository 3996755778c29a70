// Llamadas and Agenda in the real program's window, as an operator uses them: a line made in
// its editor for a local Kamailio, real clicks and keys sent with xdotool, sipp peers that
// answer the line's calls and call it. What the window shows is read off the screen with
// tesseract, as a person reads it.
#include "program_window_fixture.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>

#include <functional>

using namespace vintor_e2e;

namespace {

// Where things are in the 1440x900 window with the drawer docked.
constexpr QPoint historySearch(700, 136);
constexpr QPoint addContact(1338, 136);
// Llamadas' list, below its search bar and chips; Agenda's, below its search bar; both from
// the rows' texts on, past their leading badges.
constexpr QRect historyList(340, 195, 1080, 500);
constexpr QRect contactsList(340, 158, 1080, 500);
// The calls panel: the column at the window's right while there is a call.
constexpr QRect callsPanel(1080, 58, 360, 500);

const QString line = QStringLiteral("201");

} // namespace

class DirectoryEndToEnd : public ProgramWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty())
            << "tesseract is not installed (tools/packages.txt)";
        ProgramWindowTest::SetUp();
    }

    /// A fresh profile: the program started on no data of an earlier test, a line made in
    /// its editor and registered.
    void startWithARegisteredLine()
    {
        ASSERT_TRUE(QDir(appDataDir()).removeRecursively());
        startProgram();
        if (HasFatalFailure())
            return;
        makeCentralForTheRegistrar(QStringLiteral("e2e_directory_central_editor"));
        typeLine(line);
        screenshot(QStringLiteral("e2e_directory_line_editor"));
        click(1050, 837);
        ASSERT_TRUE(
            vtest::waitUntil([&] { return _registrar->registeredUsers().contains(line); }, 20000))
            << fileText(programLog()).toStdString();
        _display.waitForStill(500, 5000);
    }

    /// The words tesseract reads in `area` of the screen now, on one line; kept in `_lastRead`.
    QString readScreen(const QRect &area)
    {
        _lastRead = ProgramWindowTest::readScreen(area, 170);
        return _lastRead;
    }
    /// Waits until `area` reads with every text of `shown` and none of `hidden`.
    bool waitUntilReads(const QRect &area, const QStringList &shown, const QStringList &hidden = {})
    {
        return vtest::waitUntil(
            [&] {
                const QString text = readScreen(area);
                for (const QString &want : shown)
                    if (!text.contains(want))
                        return false;
                for (const QString &unwanted : hidden)
                    if (text.contains(unwanted))
                        return false;
                return true;
            },
            15000);
    }

    /// The stored records of one collection of the program's database, one a line.
    QString storedRecords(const QString &collection)
    {
        QDirIterator files(appDataDir(), {QStringLiteral("vintor_app.db")}, QDir::Files,
                           QDirIterator::Subdirectories);
        if (!files.hasNext())
            return {};
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-readonly"), files.next(),
                      QStringLiteral("SELECT data FROM \"%1\"").arg(collection)});
        sqlite.waitForFinished(10000);
        return QString::fromUtf8(sqlite.readAllStandardOutput());
    }

    /// A sipp caller from `user` ("Llamante" its display name) rings the line; the operator
    /// sees it ringing (`shot`), answers with Return and hangs up with Escape.
    void callInAndAnswer(const QString &user, const QString &shot,
                         const std::function<void()> &whileRinging = {})
    {
        SippPeer caller(_folder.path(), QStringLiteral("caller-") + user);
        ASSERT_TRUE(caller.start(
            vtest::callerScenario(line, _registrar->port(), vtest::freeUdpPort(), user), 1, 60));
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return caller.messages().contains(QStringLiteral("SIP/2.0 180")); }, 10000))
            << caller.log().toStdString() << fileText(programLog()).toStdString();
        _display.waitForStill(300, 5000);
        screenshot(shot);
        if (whileRinging)
            whileRinging();
        key(QStringLiteral("Return"));
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return caller.messages().contains(QStringLiteral("SIP/2.0 200")); }, 10000))
            << caller.messages().toStdString() << fileText(programLog()).toStdString();
        _display.waitForStill(300, 5000);
        key(QStringLiteral("Escape"));
        int exitCode = -1;
        EXPECT_TRUE(caller.waitForExit(15000, &exitCode)) << caller.log().toStdString();
        EXPECT_EQ(exitCode, 0) << caller.log().toStdString()
                               << fileText(programLog()).toStdString();
        _display.waitForStill(300, 5000);
    }

    QString _lastRead;
};

TEST_F(DirectoryEndToEnd, CallOutAndCallIn_LlamadasListsBothNumbers)
{
    // GIVEN a fresh profile with a line made in the editor and registered, and a sipp
    // answerer reachable as extension 300
    startWithARegisteredLine();
    if (HasFatalFailure())
        return;
    SippPeer answerer(_folder.path(), QStringLiteral("answer"));
    ASSERT_TRUE(answerer.start(vtest::ringThenAnswerScenario(), 1, 120));
    registerExtensionAt(QStringLiteral("300"), answerer.port());
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("300")); }, 10000))
        << _registrar->log().toStdString();

    // WHEN the operator types 300 in the dialer, calls with Return and hangs up with Escape
    key(QStringLiteral("ctrl+2"));
    typeText(QStringLiteral("300"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return answerer.messages().contains(QStringLiteral("\nACK sip:")); }, 15000))
        << answerer.messages().toStdString() << fileText(programLog()).toStdString();
    _display.waitForStill(300, 5000);
    key(QStringLiteral("Escape"));
    int answererExit = -1;
    EXPECT_TRUE(answerer.waitForExit(15000, &answererExit)) << answerer.log().toStdString();
    EXPECT_EQ(answererExit, 0) << answerer.log().toStdString();
    _display.waitForStill(300, 5000);
    // AND opens Llamadas, where a sipp caller from 455 rings and is answered and hung up
    key(QStringLiteral("ctrl+4"));
    callInAndAnswer(QStringLiteral("455"), QStringLiteral("e2e_directory_history_ringing"));
    if (HasFatalFailure())
        return;

    // THEN Llamadas lists both numbers
    screenshot(QStringLiteral("e2e_directory_history"));
    EXPECT_TRUE(waitUntilReads(historyList, {QStringLiteral("300"), QStringLiteral("455")}))
        << _lastRead.toStdString();
    // AND a search for 455 leaves the incoming call alone in the list
    click(historySearch.x(), historySearch.y());
    typeText(QStringLiteral("455"));
    screenshot(QStringLiteral("e2e_directory_history_search"));
    EXPECT_TRUE(waitUntilReads(historyList, {QStringLiteral("455")}, {QStringLiteral("300")}))
        << _lastRead.toStdString();
    // AND one for 300 the outgoing one
    key(QStringLiteral("ctrl+a"));
    typeText(QStringLiteral("300"));
    EXPECT_TRUE(waitUntilReads(historyList, {QStringLiteral("300")}, {QStringLiteral("455")}))
        << _lastRead.toStdString();
    // AND both calls are stored in the program's history
    const QString stored = storedRecords(QStringLiteral("call_log"));
    EXPECT_TRUE(stored.contains(QStringLiteral("\"remoteUser\":\"300\""))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("\"remoteUser\":\"455\""))) << stored.toStdString();
}

TEST_F(DirectoryEndToEnd, ContactMadeInTheEditor_ShowsByNameInAgendaAndOnTheRingingCard)
{
    // GIVEN a fresh profile with a line made in the editor and registered
    startWithARegisteredLine();
    if (HasFatalFailure())
        return;

    // WHEN the operator opens Agenda, "Agregar", types the name, the number, picks the line
    // with the arrow key and saves with Return
    key(QStringLiteral("ctrl+3"));
    screenshot(QStringLiteral("e2e_directory_agenda_empty"));
    click(addContact.x(), addContact.y());
    typeText(QStringLiteral("Ana Torres"));
    key(QStringLiteral("Tab"));
    typeText(QStringLiteral("466"));
    key(QStringLiteral("Tab"));
    key(QStringLiteral("Down"));
    screenshot(QStringLiteral("e2e_directory_contact_editor"));
    key(QStringLiteral("shift+Tab"));
    key(QStringLiteral("Return"));

    // THEN Agenda shows the contact by name, its number with the line under it
    screenshot(QStringLiteral("e2e_directory_agenda"));
    EXPECT_TRUE(waitUntilReads(
        contactsList, {QStringLiteral("Ana Torres"), QStringLiteral("466"), QStringLiteral("con")}))
        << _lastRead.toStdString();
    // AND it is stored with its name, its number and the line picked
    const QString stored = storedRecords(QStringLiteral("contacts"));
    EXPECT_TRUE(stored.contains(QStringLiteral("\"name\":\"Ana Torres\""))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("\"number\":\"466\""))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("\"accountId\":\""))) << stored.toStdString();

    // WHEN a call comes from 466, which calls itself "Llamante"
    // THEN its ringing card bears the contact's name
    callInAndAnswer(QStringLiteral("466"), QStringLiteral("e2e_directory_ringing_contact"), [&] {
        EXPECT_TRUE(waitUntilReads(callsPanel, {QStringLiteral("Ana Torres")}))
            << _lastRead.toStdString();
    });
}
