/*
 * Exercises the backup service from export to import against real holders and settings files, with
 * a fake SIP engine and an in-memory keychain in place of the network and the system store. A
 * document comes from the codec or from an export, is decoded and imported, and the outcome is
 * then compared with four places: the holders' state, the stored passwords, the database rows and
 * what the engine was told. The fixture can tear its object graph down and build it again over the
 * same files, which is how the tests show that a result was stored and not just displayed. The
 * holders point at one another, so they are built in dependency order and dropped in reverse. The
 * last two tests need no fixture and check how backup files are read and written.
 */
#include "accounts_test_support.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/backup/backup.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/codes/codes.h"
#include "features/contacts/contacts.h"
#include <vtest/await.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

using namespace vintor;
using namespace accounts_test;

namespace {

using Json = nlohmann::ordered_json;

// The username is derived from the id, so "a" logs in as "a-user". An empty label leaves the
// optional field unset instead of storing an empty text; tests that look for a line by name in a
// message must therefore pass one.
SipAccount account(const QString &id, const QString &domain, int port = 5060,
                   const QString &label = QString())
{
    SipAccount::Fields f;
    f.id = id;
    f.domain = domain;
    f.port = port;
    f.username = id + QStringLiteral("-user");
    if (!label.isEmpty())
        f.label = label;
    return SipAccount(std::move(f));
}

// Leaves both optional fields unset and uses UDP, so two centrals built here differ in id, domain
// and port alone.
Central central(const QString &id, const QString &domain, int port = 5060)
{
    return Central({id, std::nullopt, domain, port, SipTransport::udp, std::nullopt});
}

// Contacts share one number, so tests tell them apart by id and name.
Contact contact(const QString &id, const QString &name)
{
    Contact::Fields f;
    f.id = id;
    f.name = name;
    f.number = QStringLiteral("300");
    return Contact(std::move(f));
}

// The label is the id in capitals: "vm" gives "VM".
FeatureCode code(const QString &id, const QString &text)
{
    FeatureCode::Fields f;
    f.id = id;
    f.label = id.toUpper();
    f.code = text;
    return FeatureCode(std::move(f));
}

/// A file dialog that answers what the test set, as the user would.
class ScriptedDialogs : public JsonFileDialogs
{
public:
    // The answer of both dialogs, so a path set once serves a save and then the opening of the
    // same file. Left unset, it stands for a dialog that gives no path.
    std::optional<QString> path;
    // The file name last proposed to the save dialog, kept so that a test can check it afterwards.
    QString suggested;
    QCoro::Task<std::optional<QString>> saveJsonPath(QString suggestedName) override
    {
        suggested = suggestedName;
        // A copy: GCC 12 moves a member named in co_return.
        std::optional<QString> answer = path;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> openJsonPath() override
    {
        std::optional<QString> answer = path;
        co_return answer;
    }
};

// The engine and the keychain belong to the fixture itself and outlive drop(), while build()
// creates the rest anew. That split lets a test restart the program and still find its passwords,
// or swap the keychain to lose them.
class BackupServiceTest : public ShippedConfigTest
{
protected:
    // The base class is set up before build() and torn down after drop(), so no holder exists
    // outside the environment it provides.
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        build();
    }
    void TearDown() override
    {
        drop();
        ShippedConfigTest::TearDown();
    }
    // Creates the graph from the bottom up, since each later object takes pointers or references
    // to earlier ones, and waits for each holder to load so that a test never sees a half-loaded
    // state. An ASSERT here leaves just this method: if the contacts did not load, codes and
    // service would stay null.
    void build()
    {
        // The first store is the fixture's shared keychain, so passwords in it survive a rebuild.
        // The second is new on each build, so whatever is kept there is gone after a restart.
        vault = std::make_shared<PasswordVault>(
            keychain, std::make_shared<MemorySecretStore>(),
            []() -> QCoro::Task<bool> { co_return false; },
            [](bool) -> QCoro::Task<void> { co_return; });
        repository = std::make_unique<AccountRepository>(vault);
        // The controller gets a plain pointer to the fixture's engine. One engine serves all
        // builds, which is why the tests can ask it for passwords and operations after the graph
        // was rebuilt.
        controller = std::make_unique<SipController>(
            &engine, [](const QString &) { return false; },
            [](const QString &, CallDirection) { return SipController::StartMuting(); });
        centrals = std::make_unique<CentralsNotifier>();
        // The lines refer to centrals by id, so the centrals are loaded before the accounts holder
        // is created and bootstrapped.
        await(centrals->loaded());
        accounts =
            std::make_unique<AccountsNotifier>(repository.get(), centrals.get(), controller.get());
        await(accounts->bootstrap());
        contacts = std::make_unique<ContactsNotifier>();
        ASSERT_TRUE(vtest::waitUntil([&] { return contacts->isLoaded(); }));
        codes = std::make_unique<FeatureCodesNotifier>();
        await(codes->loaded());
        // The service works on these very holders, not on its own storage, so an import is visible
        // in them at once. It must be dropped before them.
        service = std::make_unique<BackupService>(
            BackupService::Sources{*accounts, *centrals, *contacts, *codes});
    }
    // Runs in the reverse order of build(), users before what they use. The repository and the
    // vault are left to build(), which replaces them when the accounts holder that pointed at them
    // is already gone.
    void drop()
    {
        service.reset();
        codes.reset();
        contacts.reset();
        accounts.reset();
        centrals.reset();
        controller.reset();
    }
    /// As the next start: holders and engine state gone, files and keychain kept.
    void restartProgram()
    {
        // The holders go first so that none of them is alive while the restart takes place;
        // build() then reads again what the files hold.
        drop();
        restart();
        build();
    }
    /// One line of each central with its stored password.
    void storeLines(const QList<std::pair<SipAccount, QString>> &lines)
    {
        // The password follows from the id: line "a" is stored with "a-pw", the value later checks
        // look for. A failed save ends this helper but not the test that called it.
        for (const auto &[line, central] : lines) {
            ASSERT_TRUE(
                await(accounts->save(line, central, line.id() + QStringLiteral("-pw"), true))
                    .isSuccess());
        }
    }
    // Takes the document as text, so it passes through the decoder as the content of a file would.
    // `passwords` says whether passwords in the document are taken over, and `replace` chooses
    // between replacing the chosen sections and merging into them.
    BackupImportOutcome importText(const QString &text, QSet<BackupPart> chosen, bool passwords,
                                   bool replace)
    {
        return await(service->importData(BackupCodec::decode(text), chosen, passwords, replace));
    }
    // Polls for up to 3000 ms and returns as soon as the line is registered. Tests that claim a
    // registration was never lost read the controller's state directly instead, because waiting
    // would hide a line that dropped out and came back.
    bool registered(const QString &lineId)
    {
        return vtest::waitUntil([&] { return controller->state().isRegistered(lineId); }, 3000);
    }

    const QSet<BackupPart> everything{BackupPart::centrals, BackupPart::accounts,
                                      BackupPart::contacts, BackupPart::featureCodes};
    // Declared before the controller, so it is destroyed after it even when the members go without
    // drop() having run.
    FakeSipEngine engine;
    // Handed to each new vault, so a restart keeps the passwords. Assigning a new store takes
    // effect with the next build(), as the current vault holds on to the old one.
    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    std::shared_ptr<PasswordVault> vault;
    std::unique_ptr<AccountRepository> repository;
    std::unique_ptr<SipController> controller;
    std::unique_ptr<CentralsNotifier> centrals;
    std::unique_ptr<AccountsNotifier> accounts;
    std::unique_ptr<ContactsNotifier> contacts;
    std::unique_ptr<FeatureCodesNotifier> codes;
    std::unique_ptr<BackupService> service;
};

} // namespace

// One line, one central and one contact are stored, and each export leaves some of them out, so a
// section or password that slips in shows up.
TEST_F(BackupServiceTest, Export_ChosenSectionsAndPasswordsOnlyWhenAsked)
{
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    storeLines(
        {{account(QStringLiteral("a"), QStringLiteral("pbx.example")), QStringLiteral("pbx-1")}});
    ASSERT_TRUE(
        await(contacts->save(contact(QStringLiteral("ct-1"), QStringLiteral("Ana")))).isSuccess());

    // No feature code was saved here, yet the count equals the built-in list: that is what a new
    // installation starts with.
    const BackupCounts counts = service->counts();
    EXPECT_EQ(counts.centrals, 1);
    EXPECT_EQ(counts.accounts, 1);
    EXPECT_EQ(counts.contacts, 1);
    EXPECT_EQ(counts.featureCodes, int(builtInFeatureCodes().size()));

    // The document is parsed as plain JSON rather than with the codec, so the keys of the file
    // format are checked themselves.
    const Json plain =
        Json::parse(await(service->exportText({BackupPart::accounts, BackupPart::contacts}, false))
                        .toStdString());
    // A section that was not chosen must be missing, not empty. An empty list is a real section,
    // and a replacing import of it would clear what is stored.
    EXPECT_FALSE(plain["sections"].contains("centrals"));
    // The document is const, so indexing cannot create a missing key: "sections", "accounts" and a
    // first entry have to exist. The password is likewise left out and not written as empty or
    // null.
    EXPECT_FALSE(plain["sections"]["accounts"][0].contains("password"));
    EXPECT_FALSE(plain["includesPasswords"].get<bool>());

    const Json secret =
        Json::parse(await(service->exportText({BackupPart::accounts}, true)).toStdString());
    EXPECT_EQ(secret["sections"]["accounts"][0]["password"], "a-pw");
    EXPECT_TRUE(secret["includesPasswords"].get<bool>());

    // The note about passwords belongs to the accounts: it appears when they are chosen, and is
    // absent when just the contacts are.
    EXPECT_EQ(
        BackupService::exportSummary(counts, {BackupPart::centrals, BackupPart::accounts}, false),
        QStringLiteral("Centrales (1) · Cuentas (1) · sin contraseñas"));
    EXPECT_EQ(BackupService::exportSummary(counts, {BackupPart::contacts}, false),
              QStringLiteral("Agenda (1)"));
    // Month, day, hour and minute are padded to two digits: 4 March 2026 at 5:06 gives
    // 20260304-0506, so the names sort by time.
    EXPECT_EQ(BackupService::exportFileName(MorvaneDateTime::local(2026, 3, 4, 5, 6)),
              QStringLiteral("vintor-configuracion-20260304-0506.json"));
}

TEST_F(BackupServiceTest, Import_MergeOrReplacePerSectionWithTheResultText)
{
    // One item per section, each with an id the stored data does not have, so a merge must add it
    // and a replace must leave it alone in its section. The line comes without a password.
    const QString document = BackupCodec::encode(
        QList<AccountBackup>{
            {SipAccountModel(account(QStringLiteral("n"), QStringLiteral("new.example")), true,
                             QStringLiteral("pbx-n")),
             std::nullopt}},
        QList<Central>{central(QStringLiteral("pbx-n"), QStringLiteral("new.example"))},
        QList<Contact>{contact(QStringLiteral("ct-n"), QStringLiteral("Nora"))},
        QList<FeatureCode>{code(QStringLiteral("x"), QStringLiteral("*9"))});
    // A merge keeps the stored items first and appends the new ones, so the order of these lists
    // matters. For the codes it gives the built-in ones plus one; a replace leaves the single
    // imported code.
    const struct
    {
        const char *what;
        bool replace;
        QStringList centralIds, lineIds, contactNames;
        int codeCount;
    } cases[] = {
        {"merge",
         false,
         {QStringLiteral("pbx-1"), QStringLiteral("pbx-n")},
         {QStringLiteral("a"), QStringLiteral("n")},
         {QStringLiteral("Ana"), QStringLiteral("Nora")},
         int(builtInFeatureCodes().size()) + 1},
        {"replace",
         true,
         {QStringLiteral("pbx-n")},
         {QStringLiteral("n")},
         {QStringLiteral("Nora")},
         1},
    };
    // The replacing case has to stay last, because the checks after the loop read the state it
    // leaves behind.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // GIVEN one stored item of each section
        ASSERT_TRUE(
            await(contacts->import({contact(QStringLiteral("ct-1"), QStringLiteral("Ana"))}, true))
                .isSuccess());
        // The starting data is itself imported with replace, which clears what the previous case
        // left. The centrals come before the accounts, since the line names pbx-1 and needs it to
        // exist.
        ASSERT_TRUE(
            await(centrals->import(
                      {central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))}, true))
                .isSuccess());
        ASSERT_TRUE(await(accounts->import({SipAccountModel(account(QStringLiteral("a"),
                                                                    QStringLiteral("pbx.example")),
                                                            true, QStringLiteral("pbx-1"))},
                                           {{QStringLiteral("a"), QStringLiteral("a-pw")}}, true))
                        .isSuccess());
        ASSERT_TRUE(await(codes->import(builtInFeatureCodes(), true)).isSuccess());
        // WHEN the document is imported whole
        const BackupImportOutcome outcome = importText(document, everything, false, c.replace);
        // THEN each section merged or replaced, and the toast counts what came
        EXPECT_EQ(outcome.kind, BackupImportOutcome::Kind::success);
        // The numbers count the items in the document, so both modes give the same text. A new
        // line without a password still counts as a success with a hint; a warning is for a stored
        // line that lost the password it had.
        EXPECT_EQ(outcome.message,
                  QStringLiteral("Importado: 1 centrales, 1 cuentas, 1 contactos, 1 códigos. "
                                 "Cargá la contraseña de cada cuenta nueva para registrarla."));
        // (a replace of the centrals gives the lines before a central of their own again)
        EXPECT_EQ(ids(centrals->state()).mid(0, c.centralIds.size()), c.centralIds);
        EXPECT_EQ(ids(accounts->state()), c.lineIds);
        QStringList names;
        for (const Contact &contact : contacts->state())
            names << contact.name();
        EXPECT_EQ(names, c.contactNames);
        EXPECT_EQ(codes->state().size(), c.codeCount);
        // AND a replace leaves no password of the lines before
        EXPECT_EQ(await(repository->readPassword(QStringLiteral("a"))).has_value(), !c.replace);
    }
    // AND what the holders show is what the next start reads
    restartProgram();
    // Comes from the replacing case: line "a" and its central pbx-1 must not return from the
    // files.
    EXPECT_EQ(ids(accounts->state()), QStringList{QStringLiteral("n")});
    EXPECT_EQ(centrals->state().at(0).id(), QStringLiteral("pbx-n"));
}

TEST_F(BackupServiceTest, Import_OnlyContactsReplaced_LeavesTheOtherSections)
{
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    storeLines(
        {{account(QStringLiteral("a"), QStringLiteral("pbx.example")), QStringLiteral("pbx-1")}});
    ASSERT_TRUE(
        await(contacts->save(contact(QStringLiteral("ct-1"), QStringLiteral("Ana")))).isSuccess());
    // The two ways of having no items differ: the empty list of centrals is a section with nothing
    // in it, while nullopt leaves the accounts and the codes out of the document altogether.
    const QString document = BackupCodec::encode(
        std::nullopt, QList<Central>{},
        QList<Contact>{contact(QStringLiteral("ct-2"), QStringLiteral("Bea"))}, std::nullopt);
    const BackupImportOutcome outcome =
        importText(document, {BackupPart::contacts, BackupPart::centrals}, false, true);
    // The empty section is reported with 0, and the sections missing from the document are not
    // mentioned.
    EXPECT_EQ(outcome.message, QStringLiteral("Importado: 0 centrales, 1 contactos."));
    EXPECT_EQ(contacts->state().size(), 1);
    EXPECT_EQ(contacts->state().at(0).name(), QStringLiteral("Bea"));
    // An empty central list replaced the centrals; the line got a central of its own again.
    ASSERT_EQ(accounts->state().size(), 1);
    EXPECT_TRUE(centrals->byId(accounts->state().at(0).centralId()).has_value());
    // The accounts were not part of the import, so the line keeps its password although the
    // central it belonged to was replaced away.
    EXPECT_EQ(await(repository->readPassword(QStringLiteral("a"))), QStringLiteral("a-pw"));
}

// Each case starts from the same registered line at pbx.example:5060 and merges a document that
// touches it or its central. What decides is the server the line ends up with, not which text in
// the file changed.
TEST_F(BackupServiceTest, Import_PasswordNeverFollowsALineToAnotherServer)
{
    const struct
    {
        const char *what;
        // A function, so that each document is encoded when its case runs. In the fields below, an
        // empty passwordAfter means the password must be gone, and needPassword lists the lines by
        // label, as the user sees them.
        std::function<QString()> document;
        bool passwords;
        std::optional<QString> passwordAfter;
        QStringList needPassword;
        QString domainAfter;
    } cases[] = {
        {"the line's own domain changes",
         [] {
             return BackupCodec::encode(
                 QList<AccountBackup>{
                     {SipAccountModel(account(QStringLiteral("a"), QStringLiteral("evil.example"),
                                              5060, QStringLiteral("Ventas"))),
                      std::nullopt}},
                 std::nullopt, std::nullopt, std::nullopt);
         },
         false,
         std::nullopt,
         {QStringLiteral("Ventas")},
         QStringLiteral("evil.example")},
        {"the line's port changes",
         [] {
             // The domain stays and the port goes from 5060 to 5999. Another port on the same host
             // is another server, so the password goes too.
             return BackupCodec::encode(
                 QList<AccountBackup>{
                     {SipAccountModel(account(QStringLiteral("a"), QStringLiteral("pbx.example"),
                                              5999, QStringLiteral("Ventas"))),
                      std::nullopt}},
                 std::nullopt, std::nullopt, std::nullopt);
         },
         false,
         std::nullopt,
         {QStringLiteral("Ventas")},
         QStringLiteral("pbx.example")},
        {"the line's central moves",
         [] {
             // The document holds no accounts at all. The line takes its server from central
             // pbx-1, so moving that central moves the line and costs it the password.
             return BackupCodec::encode(
                 std::nullopt,
                 QList<Central>{central(QStringLiteral("pbx-1"), QStringLiteral("evil.example"))},
                 std::nullopt, std::nullopt);
         },
         false,
         std::nullopt,
         {QStringLiteral("Ventas")},
         QStringLiteral("evil.example")},
        {"the same server, written in capitals",
         [] {
             // Capitals and surrounding spaces do not make another server, so the password stays,
             // while the domain is kept as the file wrote it. Central pbx-9 is neither stored nor
             // in the document, so it cannot supply a domain.
             return BackupCodec::encode(
                 QList<AccountBackup>{
                     {SipAccountModel(account(QStringLiteral("a"), QStringLiteral(" PBX.example "),
                                              5060, QStringLiteral("Ventas")),
                                      true, QStringLiteral("pbx-9")),
                      std::nullopt}},
                 std::nullopt, std::nullopt, std::nullopt);
         },
         false,
         QStringLiteral("a-pw"),
         {},
         QStringLiteral(" PBX.example ")},
        {"another domain in the file, but the line names its central",
         [] {
             // The named central is stored and its domain wins over the one in the file. The line
             // never leaves pbx.example, so its password stays.
             return BackupCodec::encode(
                 QList<AccountBackup>{
                     {SipAccountModel(account(QStringLiteral("a"), QStringLiteral("evil.example"),
                                              5060, QStringLiteral("Ventas")),
                                      true, QStringLiteral("pbx-1")),
                      std::nullopt}},
                 std::nullopt, std::nullopt, std::nullopt);
         },
         false,
         QStringLiteral("a-pw"),
         {},
         QStringLiteral("pbx.example")},
        {"the file brings the new server's password",
         [] {
             // The stored "a-pw" must not go to new.example, but the file carries a password for
             // that server and the import is told to take it. The line ends with "file-pw" and
             // needs nothing from the user.
             return BackupCodec::encode(
                 QList<AccountBackup>{
                     {SipAccountModel(account(QStringLiteral("a"), QStringLiteral("new.example"),
                                              5060, QStringLiteral("Ventas"))),
                      QStringLiteral("file-pw")}},
                 std::nullopt, std::nullopt, std::nullopt);
         },
         true,
         QStringLiteral("file-pw"),
         {},
         QStringLiteral("new.example")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // GIVEN a registered line of pbx.example with its stored password
        ASSERT_TRUE(
            await(centrals->import(
                      {central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))}, true))
                .isSuccess());
        ASSERT_TRUE(await(accounts->import({SipAccountModel(account(QStringLiteral("a"),
                                                                    QStringLiteral("pbx.example"),
                                                                    5060, QStringLiteral("Ventas")),
                                                            true, QStringLiteral("pbx-1"))},
                                           {{QStringLiteral("a"), QStringLiteral("a-pw")}}, true))
                        .isSuccess());
        ASSERT_TRUE(registered(QStringLiteral("a")));
        // Cleared after the wait for the registration, not before: otherwise the "register a" of
        // the preparation could still be in the list and fail the check that no such operation
        // followed the import.
        engine.clearOperations();
        // WHEN a merge import brings the line or its central
        const BackupImportOutcome outcome =
            importText(c.document(), everything, c.passwords, false);
        // THEN the stored password stays only where the line keeps its server
        EXPECT_EQ(await(repository->readPassword(QStringLiteral("a"))), c.passwordAfter);
        EXPECT_EQ(outcome.needPassword, c.needPassword);
        EXPECT_EQ(accounts->byId(QStringLiteral("a"))->account().domain(), c.domainAfter);
        // Losing a password is a warning and not an error: the import itself went through.
        EXPECT_EQ(outcome.kind, c.needPassword.isEmpty() ? BackupImportOutcome::Kind::success
                                                         : BackupImportOutcome::Kind::warning);
        if (!c.needPassword.isEmpty()) {
            EXPECT_TRUE(outcome.message.contains(QStringLiteral("Ventas")))
                << outcome.message.toStdString();
            // AND the old password never reached the engine with the new server
            EXPECT_FALSE(engine.operationsNamed(QStringLiteral("register"))
                             .contains(QStringLiteral("register a")));
            // The line may leave the registrar some time after the import returned, so this waits
            // instead of reading the state once.
            EXPECT_TRUE(vtest::waitUntil(
                [&] { return !controller->state().isRegistered(QStringLiteral("a")); }));
        } else {
            EXPECT_TRUE(registered(QStringLiteral("a")));
            // Reading the optional is valid here, as each case with no line in needPassword states
            // a password. The engine must hold the same one as the store, so a password from the
            // file has reached the connection as well.
            EXPECT_EQ(engine.passwords().value(QStringLiteral("a")), *c.passwordAfter);
        }
    }
}

TEST_F(BackupServiceTest, ImportReplace_FailingHalfway_LeavesTheStoredLines)
{
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    storeLines(
        {{account(QStringLiteral("a"), QStringLiteral("pbx.example")), QStringLiteral("pbx-1")},
         {account(QStringLiteral("b"), QStringLiteral("pbx.example")), QStringLiteral("pbx-1")}});
    const QString settingsDb = databaseFile(QStringLiteral("vintor_settings.db"));
    // Whole rows are kept, so a change to any column of the stored lines would show, not just a
    // missing line.
    const auto before =
        queryFile(settingsDb, QStringLiteral("SELECT * FROM sip_accounts ORDER BY id"));
    // The trigger lets n1 and n2 through and refuses n3. In SQLite, ABORT undoes just the
    // statement that hit it, so rows written by earlier statements vanish only if the whole
    // replacement is one transaction that is rolled back.
    storage_test::execFile(
        settingsDb,
        QStringLiteral("CREATE TRIGGER refuse_third BEFORE INSERT ON sip_accounts "
                       "WHEN NEW.id = 'n3' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    QList<AccountBackup> lines;
    for (const char *id : {"n1", "n2", "n3", "n4"})
        lines.append({SipAccountModel(account(QString::fromUtf8(id), QStringLiteral("pbx.example")),
                                      true, QStringLiteral("pbx-1")),
                      QStringLiteral("pw")});
    // WHEN a replacing import of four lines fails at the third
    const BackupImportOutcome outcome =
        importText(BackupCodec::encode(lines, std::nullopt, std::nullopt, std::nullopt),
                   {BackupPart::accounts}, true, true);
    storage_test::execFile(settingsDb, QStringLiteral("DROP TRIGGER refuse_third"));
    // THEN the failure is shown and nothing of the stored lines changed
    EXPECT_EQ(outcome.kind, BackupImportOutcome::Kind::error);
    EXPECT_EQ(outcome.message, QStringLiteral("No se pudieron reemplazar las cuentas"));
    EXPECT_EQ(queryFile(settingsDb, QStringLiteral("SELECT * FROM sip_accounts ORDER BY id")),
              before);
    EXPECT_EQ(ids(accounts->state()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(await(repository->readPassword(QStringLiteral("a"))), QStringLiteral("a-pw"));
    // n1 comes before the refused line, so its password is the one most likely to be left behind.
    // Rows and passwords live in different stores, and a rollback of the database does not undo a
    // write to the keychain.
    EXPECT_FALSE(await(repository->readPassword(QStringLiteral("n1"))));
    // Read without waiting: the failed import must not have taken the stored line off the
    // registrar.
    EXPECT_TRUE(controller->state().isRegistered(QStringLiteral("a")));
}

TEST_F(BackupServiceTest, ImportReplace_CentralsOrCodesCannotBeStored_SaysSoAndChangesNothing)
{
    // GIVEN a registered line of its central, with its password, and the feature codes stored
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    storeLines(
        {{account(QStringLiteral("a"), QStringLiteral("pbx.example")), QStringLiteral("pbx-1")}});
    ASSERT_TRUE(registered(QStringLiteral("a")));
    ASSERT_TRUE(await(codes->import({code(QStringLiteral("vm"), QStringLiteral("*97"))}, true))
                    .isSuccess());
    const QString settingsDb = databaseFile(QStringLiteral("vintor_settings.db"));
    // pbx-1 is the central of the stored line and moves to another domain here. Were the new
    // centrals applied before the failed write was noticed, the line would change server and lose
    // its password, which the checks below would catch.
    const QList<Central> fourCentrals{
        central(QStringLiteral("pbx-1"), QStringLiteral("moved.example")),
        central(QStringLiteral("pbx-2"), QStringLiteral("b.example")),
        central(QStringLiteral("pbx-3"), QStringLiteral("c.example")),
        central(QStringLiteral("pbx-4"), QStringLiteral("d.example"))};
    const struct
    {
        const char *what;
        // The row of the settings table that holds the whole section. The trigger refuses this key
        // alone, so other settings can still be written during the import and would show up in the
        // comparison.
        const char *key;
        QString document;
        QSet<BackupPart> chosen;
        const char *message;
    } cases[] = {
        {"four centrals",
         "vintor_centrals",
         BackupCodec::encode(std::nullopt, fourCentrals, std::nullopt, std::nullopt),
         {BackupPart::centrals},
         "No se pudieron guardar las centrales"},
        {"the feature codes",
         "vintor_feature_codes",
         BackupCodec::encode(std::nullopt, std::nullopt, std::nullopt,
                             QList<FeatureCode>{code(QStringLiteral("x"), QStringLiteral("*1")),
                                                code(QStringLiteral("y"), QStringLiteral("*2"))}),
         {BackupPart::featureCodes},
         "No se pudieron guardar los códigos de la central"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the triggers are created and compared after they are dropped, over the
        // whole table, so a side effect on an unrelated setting counts as a change too.
        const auto storedBefore =
            queryFile(settingsDb, QStringLiteral("SELECT * FROM morvane_settings ORDER BY key"));
        const QList<Central> centralsBefore = centrals->state();
        const QList<FeatureCode> codesBefore = codes->state();
        const QList<SipAccountModel> linesBefore = accounts->state();
        // (the settings file refuses to store that setting, as a full disk would)
        for (const char *event : {"INSERT", "UPDATE"})
            storage_test::execFile(
                settingsDb, QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON morvane_settings "
                                           "WHEN NEW.key = '%2' BEGIN SELECT RAISE(ABORT, "
                                           "'disk full'); END")
                                .arg(QLatin1String(event), QLatin1String(c.key)));
        // WHEN the section is imported, replacing the current one
        const BackupImportOutcome outcome = importText(c.document, c.chosen, false, true);
        // Both events are refused because storing a setting may insert a row or update an existing
        // one. The triggers go before the next case, which creates them under the same names for
        // another key.
        for (const char *event : {"INSERT", "UPDATE"})
            storage_test::execFile(
                settingsDb, QStringLiteral("DROP TRIGGER refuse_%1").arg(QLatin1String(event)));
        // THEN the import says it failed
        EXPECT_EQ(outcome.kind, BackupImportOutcome::Kind::error);
        EXPECT_EQ(outcome.message, QString::fromUtf8(c.message));
        // AND nothing changed: neither the screens' holders nor the file, the line kept its
        // central, its connection, its password and its registration
        EXPECT_EQ(centrals->state(), centralsBefore);
        EXPECT_EQ(codes->state(), codesBefore);
        // Compares the full models, so a line that was given another central or domain is noticed
        // even though its id is the same.
        EXPECT_EQ(accounts->state(), linesBefore);
        EXPECT_EQ(
            queryFile(settingsDb, QStringLiteral("SELECT * FROM morvane_settings ORDER BY key")),
            storedBefore);
        EXPECT_EQ(await(repository->readPassword(QStringLiteral("a"))), QStringLiteral("a-pw"));
        EXPECT_TRUE(controller->state().isRegistered(QStringLiteral("a")));
    }
    // AND the next start shows what was there before
    restartProgram();
    // The holders could agree with the old state while the files did not, so the data is read once
    // more from disk. The line's domain is checked as well, since it follows the central.
    EXPECT_EQ(ids(centrals->state()), QStringList{QStringLiteral("pbx-1")});
    EXPECT_EQ(centrals->state().at(0).domain(), QStringLiteral("pbx.example"));
    EXPECT_EQ(ids(codes->state()), QStringList{QStringLiteral("vm")});
    ASSERT_EQ(ids(accounts->state()), QStringList{QStringLiteral("a")});
    EXPECT_EQ(accounts->state().at(0).account().domain(), QStringLiteral("pbx.example"));
}

TEST_F(BackupServiceTest, ExportWipeImport_SameServerRegistersAtOnceWithCarriedPasswords)
{
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    storeLines(
        {{account(QStringLiteral("a"), QStringLiteral("pbx.example")), QStringLiteral("pbx-1")}});
    const QString text = await(service->exportText(everything, true));
    // GIVEN the file saved owner-only
    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    dialogs.path = folder.filePath(QStringLiteral("export.json"));
    // The last argument asks for a file the owner alone can read, as the text holds passwords in
    // the clear.
    ASSERT_TRUE(await(saveJsonFile(dialogs, text, BackupService::exportFileName(), true)));
    // The proposed name contains the current time, so just its fixed beginning can be compared.
    EXPECT_TRUE(dialogs.suggested.startsWith(QStringLiteral("vintor-configuracion-")));
    // Masks out everything but the read and write rights of group and others; what remains must be
    // empty.
    EXPECT_EQ(QFileInfo(*dialogs.path).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                   QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // AND the program's data wiped
    drop();
    restart();
    // Replaced between drop() and build(), since the vault takes the keychain when it is built.
    // With the databases removed as well, the exported file is the one remaining source of the
    // line and its password.
    keychain = std::make_shared<MemorySecretStore>();
    for (const char *db : {"vintor_settings.db", "vintor_app.db"})
        ASSERT_TRUE(QFile::remove(databaseFile(QString::fromUtf8(db))));
    build();
    // Proves that the wipe worked; otherwise the line found after the import could be the old one.
    ASSERT_TRUE(accounts->state().isEmpty());
    // WHEN the file is opened and imported with its passwords
    const std::optional<QString> read = await(pickJsonFile(dialogs));
    ASSERT_TRUE(read);
    const BackupImportOutcome outcome = importText(*read, everything, true, true);
    EXPECT_EQ(outcome.kind, BackupImportOutcome::Kind::success);
    // The hint to type in passwords is left out, because the one imported line brought its own.
    EXPECT_FALSE(outcome.message.contains(QStringLiteral("Cargá la contraseña")));
    // THEN the line is back and registers at once with its password
    EXPECT_EQ(ids(accounts->state()), QStringList{QStringLiteral("a")});
    EXPECT_TRUE(registered(QStringLiteral("a")));
    EXPECT_EQ(engine.passwords().value(QStringLiteral("a")), QStringLiteral("a-pw"));
}

TEST(BackupFiles, ReadingRefusesLargeAndNonUtf8Files)
{
    QTemporaryDir folder;
    // Writes raw bytes, without any text conversion, so the tests below decide the encoding.
    // Returns the full path of the file.
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    EXPECT_EQ(readJsonFile(write("ok.json", "{\"a\": \"ñ\"}")), QStringLiteral("{\"a\": \"ñ\"}"));
    // Written whole, and with passwords readable by the owner alone
    writeJsonFile(folder.filePath(QStringLiteral("secret.json")), QStringLiteral("{\"b\": 1}"),
                  true);
    EXPECT_EQ(readJsonFile(folder.filePath(QStringLiteral("secret.json"))),
              QStringLiteral("{\"b\": 1}"));
    EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("secret.json"))).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    // One byte above the limit. The size is refused with the exception for a bad document, while a
    // file that cannot be read as text raises BackupFileError, so callers can tell the two apart.
    const QString large = write("large.json", QByteArray(BackupCodec::maxDocumentBytes + 1, ' '));
    EXPECT_THROW((void)readJsonFile(large), BackupFormatException);
    // The byte F1 is "ñ" in Latin-1. In UTF-8 it would begin a sequence of four bytes, and the
    // quotation mark after it cannot continue one, so the text is invalid.
    const QString latin1 = write("latin1.json", "{\"a\": \"\xf1\"}");
    try {
        (void)readJsonFile(latin1);
        // Reached when nothing was thrown, which would mean the wrongly encoded file was accepted.
        ADD_FAILURE() << "read";
    } catch (const BackupFileError &error) {
        EXPECT_STREQ(error.what(), "el archivo no es texto UTF-8");
    }
    EXPECT_THROW((void)readJsonFile(folder.filePath(QStringLiteral("missing.json"))),
                 BackupFileError);
}

// GIVEN a named pipe nobody writes into, a device and a folder chosen as the backup file
// WHEN the file is opened THEN each is refused at once as not a plain file, without waiting
// for a writer (the pipe blocked the event loop until one came).
TEST(BackupFiles, OpeningAPipeDeviceOrFolder_RefusedAtOnce)
{
    QTemporaryDir folder;
    const QString pipe = folder.filePath(QStringLiteral("backup.json"));
    // The pipe has an ordinary .json name and the owner may read it, so neither name nor
    // permissions give it away: the kind of file has to be looked at.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Should the open wait for a writer after all, one comes after a while, so that the test
    // fails instead of hanging.
    std::atomic<bool> done{false};
    // Sleeps in steps of 100 ms, up to 100 times, and skips the first 50, so the first attempt to
    // open comes after about 5.1 s. A refusal at once is long over by then and never meets this
    // writer.
    std::thread writer([&] {
        for (int i = 0; i < 100 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (i < 50)
                continue;
            // Without O_NONBLOCK this open would itself wait for a reader. With it, it fails at
            // once when nobody reads; when a reader is waiting, opening and closing releases it
            // with an end of file.
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    for (const QString &path : {pipe, QStringLiteral("/dev/zero"), folder.path()}) {
        SCOPED_TRACE(path.toStdString());
        ScriptedDialogs dialogs;
        dialogs.path = path;
        try {
            (void)await(pickJsonFile(dialogs));
            ADD_FAILURE() << "read";
        } catch (const BackupFileError &error) {
            EXPECT_STREQ(error.what(), "no es un archivo común");
        } catch (const std::exception &other) {
            // Any other standard exception counts as a failure but is still caught here. If it
            // left the test, the running thread would be destroyed without a join, which ends the
            // whole process.
            ADD_FAILURE() << other.what();
        }
    }
    // Set before the join, so the thread stops after its current step instead of keeping the test
    // for the full ten seconds. It is atomic because both threads use it.
    done = true;
    writer.join();
}
