// Replacing imports killed mid-way in the real program: 40 lines stored at a local Kamailio
// with their passwords in the keychain (gnome-keyring on the test's private bus); a backup of
// 40 lines with the same ids, other users and other passwords imported through the window with
// "Reemplazar todo"; the program killed with SIGKILL as the import stages its passwords, as it
// commits its lines, and at random points; at each start after a kill, the stored lines are the
// ones before or the imported ones, whole, and every one of them registers with its own
// password.
#include "program_setup.h"
#include "program_window_fixture.h"

#include <vengine/application_identity.h>
#include <vengine/sqlite/databases_path.h>
#include <vtest/keyring.h>

#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <csignal>
#include <iostream>

using namespace vintor_e2e;

namespace {

constexpr int lineCount = 40;
const QString centralId = QStringLiteral("pbx-local");

QString lineId(int i)
{
    return QStringLiteral("L-") + QString::number(i);
}

/// The users of a set of lines ("a" or "b"): line `i` of both sets has the id "L-<i>".
QStringList usersOf(const QString &set)
{
    QStringList users;
    for (int i = 0; i < lineCount; ++i)
        users << set + QString::number(i);
    return users;
}

/// Where the program is killed: once the keychain holds the import's staged passwords, once
/// the database holds its lines' mark, or a random time after "Importar".
enum class KillAt { staged, committed, random };

} // namespace

class KilledImport : public ProgramWindowTest
{
protected:
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir(appDataDir()).removeRecursively());
        ASSERT_TRUE(_keyring.start()) << _keyring.log().toStdString();
        storeSet(QStringLiteral("a"));
        if (HasFatalFailure())
            return;
        writeBackup(QStringLiteral("a"));
        writeBackup(QStringLiteral("b"));
    }
    void TearDown() override
    {
        ProgramWindowTest::TearDown();
        _keyring.stop();
    }

    /// The central on the registrar and the lines of `set`, stored through the program's
    /// plug-ins: records in SQLite, passwords in the keychain.
    void storeSet(const QString &set)
    {
        vengine::Engine uiEngine;
        vplugins::registerSqlitePlugin(
            uiEngine.plugins()->registrarForPlugin(QStringLiteral("SqlitePlugin")));
        vplugins::registerKeychainStoragePlugin(
            uiEngine.plugins()->registrarForPlugin(QStringLiteral("KeychainStoragePlugin")));
        accounts_test::installShippedConfig();
        restartStores();
        StateScope setup;
        Central::Fields f;
        f.id = centralId;
        f.name = QStringLiteral("Kamailio local");
        f.domain = QStringLiteral("127.0.0.1");
        f.port = _registrar->port();
        const Central central(f);
        vtest::await(centralsProvider.read(setup)->loaded());
        vtest::await(centralsProvider.read(setup)->save(central));
        AccountRepository *repository = accountRepositoryProvider.read(setup);
        for (int i = 0; i < lineCount; ++i) {
            SipAccount::Fields a;
            a.id = lineId(i);
            a.label = QStringLiteral("Línea ") + QString::number(i);
            a.username = set + QString::number(i);
            const SipAccountModel line(central.applyTo(SipAccount(a)), true, central.id());
            const Result<void> saved =
                vtest::await(repository->save(line, vtest::testPassword(a.username)));
            ASSERT_TRUE(saved.isSuccess()) << saved.toString().toStdString();
        }
        setup.dispose();
        restartStores();
    }
    [[nodiscard]] QString backupFile(const QString &set) const
    {
        return _folder.filePath(QStringLiteral("lineas-") + set + QStringLiteral(".json"));
    }
    /// A backup of the central and the lines of `set`, with their passwords.
    void writeBackup(const QString &set)
    {
        MorvaneJson central = MorvaneJson::object();
        central["id"] = centralId.toStdString();
        central["name"] = "Kamailio local";
        central["domain"] = "127.0.0.1";
        central["port"] = _registrar->port();
        MorvaneJson accounts = MorvaneJson::array();
        for (int i = 0; i < lineCount; ++i) {
            const QString user = set + QString::number(i);
            MorvaneJson line = MorvaneJson::object();
            line["id"] = lineId(i).toStdString();
            line["label"] = "Línea " + std::to_string(i);
            line["domain"] = "127.0.0.1";
            line["port"] = _registrar->port();
            line["username"] = user.toStdString();
            line["autoRegister"] = true;
            line["centralId"] = centralId.toStdString();
            line["password"] = vtest::testPassword(user).toStdString();
            accounts.push_back(line);
        }
        MorvaneJson backup = MorvaneJson::object();
        backup["format"] = "vintor-connect/backup";
        backup["version"] = 2;
        backup["exportedAt"] = "2026-03-04T10:20:30.000";
        backup["includesPasswords"] = true;
        backup["sections"]["centrals"] = MorvaneJson::array({central});
        backup["sections"]["accounts"] = accounts;
        QFile file(backupFile(set));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(backup.dump(2)));
    }

    /// How many REGISTERs of each user the registrar has accepted so far.
    [[nodiscard]] QHash<QString, int> acceptedRegisters() const
    {
        QHash<QString, int> counts;
        static const QRegularExpression accepted(QStringLiteral("accepted-register (\\S+) "));
        QRegularExpressionMatchIterator it = accepted.globalMatch(_registrar->log());
        while (it.hasNext())
            ++counts[it.next().captured(1)];
        return counts;
    }
    /// The users of the stored lines, by line id, read from the database past the program.
    [[nodiscard]] QHash<QString, QString> storedUsers() const
    {
        QHash<QString, QString> users;
        const QString database = databaseFolder() + QStringLiteral("/vintor_settings.db");
        for (const QStringList &row : storage_test::queryFile(
                 database, QStringLiteral("SELECT id, data FROM sip_accounts"))) {
            const MorvaneJson data = MorvaneJson::parse(row.value(1).toStdString(), nullptr, false);
            users.insert(row.value(0), data.is_object() && data.contains("account")
                                           ? QString::fromStdString(
                                                 data["account"].value("username", std::string()))
                                           : QString());
        }
        return users;
    }
    [[nodiscard]] static QString databaseFolder()
    {
        QString error;
        return vengine::sqlite::databasesPath(&error);
    }
    /// Whether the database holds an import's mark (its table is made by the first import).
    [[nodiscard]] bool importMarked() const
    {
        const QString database = databaseFolder() + QStringLiteral("/vintor_settings.db");
        try {
            return !storage_test::queryFile(database,
                                            QStringLiteral("SELECT id FROM sip_account_imports"))
                        .empty();
        } catch (const std::exception &) {
            return false;
        }
    }
    [[nodiscard]] bool importStaged() const
    {
        return !_keyring
                    .lookup(vengine::applicationIdentity().keychainService,
                            QStringLiteral("sip_passwords_import"))
                    .isEmpty();
    }

    /// "Importar configuración", "Abrir archivo…", the file, "Importar", "Reemplazar todo";
    /// then "Importar", without waiting for what it does.
    void startImport(const QString &file, const QString &shot)
    {
        click(80, 275);
        taken([&] {
            xdo({QStringLiteral("mousemove"), QStringLiteral("850"), QStringLiteral("500")});
            for (int i = 0; i < 40; ++i)
                xdo({QStringLiteral("click"), QStringLiteral("5")});
        });
        click(850, 505);
        click(620, 558);
        ASSERT_TRUE(vtest::waitUntil(
            [&] {
                return !_display
                            .xdotool({QStringLiteral("search"), QStringLiteral("--all"),
                                      QStringLiteral("--pid"), QString::number(_program.pid()),
                                      QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                      QStringLiteral("Importar configuraci")})
                            .trimmed()
                            .isEmpty();
            },
            10000))
            << fileText(programLog()).toStdString();
        typeText(file);
        key(QStringLiteral("Return"));
        waitForTheImportSheetsText();
        click(959, 861);
        click(483, 614);
        if (!shot.isEmpty())
            screenshot(shot);
        xdo({QStringLiteral("mousemove"), QStringLiteral("916"), QStringLiteral("693"),
             QStringLiteral("click"), QStringLiteral("1")});
    }
    void killProgram()
    {
        ::kill(pid_t(_program.pid()), SIGKILL);
        _program.stop();
    }

    vtest::Keyring _keyring{_folder.path()};
};

TEST_F(KilledImport, ReplaceImportKilledAtStepsAndRandomPoints_EachStartHasOneSetWhole)
{
    QString set = QStringLiteral("a");
    startProgram();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            const QSet<QString> users = _registrar->registeredUsers();
            const QStringList wanted = usersOf(set);
            return users.contains(QSet<QString>(wanted.begin(), wanted.end()));
        },
        40000))
        << fileText(programLog()).toStdString();

    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("random kill points from seed " + std::to_string(seed));
    QRandomGenerator random(seed);
    const QList<KillAt> kills = {KillAt::staged, KillAt::committed, KillAt::random,
                                 KillAt::random, KillAt::random,    KillAt::random};
    int round = 0;
    int changes = 0;
    for (const KillAt killAt : kills) {
        ++round;
        SCOPED_TRACE("round " + std::to_string(round));
        // WHEN the other set replaces the lines and the program is killed during the import
        const QString other =
            set == QStringLiteral("a") ? QStringLiteral("b") : QStringLiteral("a");
        startImport(backupFile(other),
                    round == 1 ? QStringLiteral("e2e_killed_import_dialog") : QString());
        if (HasFatalFailure())
            return;
        QString where;
        if (killAt == KillAt::staged) {
            EXPECT_TRUE(vtest::waitUntil([&] { return importStaged(); }, 10000, 1))
                << "the import never staged its passwords";
            where = QStringLiteral("as its passwords were staged");
        } else if (killAt == KillAt::committed) {
            EXPECT_TRUE(vtest::waitUntil([&] { return importMarked(); }, 10000, 1))
                << "the import never committed its lines";
            where = QStringLiteral("as its lines were committed");
        } else {
            const int ms = int(random.bounded(600));
            // The kill point itself, not a wait for anything.
            QThread::msleep(ulong(ms));
            where = QStringLiteral("%1 ms after \"Importar\"").arg(ms);
        }
        const bool staged = importStaged();
        const bool marked = importMarked();
        killProgram();
        SCOPED_TRACE(QStringLiteral("killed %1 (then: staged %2, marked %3)")
                         .arg(where)
                         .arg(staged)
                         .arg(marked)
                         .toStdString());

        // THEN at the next start the stored lines are one set whole
        const QHash<QString, int> before = acceptedRegisters();
        startProgram();
        if (HasFatalFailure())
            return;
        const QHash<QString, QString> stored = storedUsers();
        ASSERT_EQ(stored.size(), lineCount);
        const QString now = stored.value(lineId(0)).left(1);
        for (int i = 0; i < lineCount; ++i)
            ASSERT_EQ(stored.value(lineId(i)), now + QString::number(i)) << "a mix of lines";
        // AND every line registers anew with its own password, and nothing is left staged
        const QStringList users = usersOf(now);
        EXPECT_TRUE(vtest::waitUntil(
            [&] {
                const QHash<QString, int> after = acceptedRegisters();
                for (const QString &user : users) {
                    if (after.value(user) <= before.value(user))
                        return false;
                }
                return true;
            },
            40000))
            <<
            [&] {
                QStringList missing;
                const QHash<QString, int> after = acceptedRegisters();
                for (const QString &user : users) {
                    if (after.value(user) <= before.value(user))
                        missing << user;
                }
                return missing.join(QStringLiteral(", ")).toStdString();
            }()
            << "\n"
            << fileText(programLog()).right(4000).toStdString();
        EXPECT_TRUE(vtest::waitUntil([&] { return !importStaged() && !importMarked(); }, 10000));
        if (HasFailure())
            return;
        std::cout << "round " << round << ": killed " << where.toStdString() << " (staged "
                  << staged << ", marked " << marked << "): the start found set "
                  << now.toStdString() << std::endl;
        changes += now != set ? 1 : 0;
        set = now;
    }
    // Some of the imports got their lines in before the kill.
    EXPECT_GT(changes, 0);
    click(80, 83);
    screenshot(QStringLiteral("e2e_killed_import_lines"));
}
