/*
 * Exercises AccountsNotifier through its whole path: records in the settings database, passwords
 * in a vault, centrals, and registrations made by a SipController on a fake engine. The fixture
 * wires these parts with raw pointers, so the notifier has to go before whatever it was built on.
 * A typical test saves a central, stores lines through the repository, may restart, awaits
 * bootstrap, and then compares the notifier's list, the stored rows and the engine's recorded
 * operations. Registration finishes on the event loop, so tests wait for it before they check or
 * continue. The last two tests cover which line is used for calls and how that selection is
 * stored.
 */
#include "accounts_test_support.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/account/data/accounts_notifier.h"
#include "features/account/data/call_account_notifiers.h"
#include "features/call/call.h"
#include "features/centrals/data/centrals_notifier.h"
#include "features/diagnostics/data/diagnostic_log.h"
#include "storage/morvane_storage.h"
#include <vtest/await.h>

#include <QSignalSpy>

#include <qcoro/qcorotimer.h>

using namespace vintor;

using namespace accounts_test;
using namespace std::chrono_literals;

namespace {

/// Holds every registration until `expected` of them have started (at most 3 s), so that the
/// registrations only all succeed at once when they run in parallel.
class BarrierEngine : public FakeSipEngine
{
public:
    // Number of registrations to wait for. At the default 0 the condition is met at once, so tests
    // that leave it alone get no delay.
    int expected = 0;
    // Counts calls that have begun and is not reset, so a test that sets `expected` has to count
    // from the first registration of that engine.
    int started = 0;
    // Ids of the lines whose wait ended because the barrier was met. A wait that ran out of time
    // leaves no id here, which is how a test tells parallel from serial.
    QStringList sawAllStarted;

    // Run one after the other with `expected` 2, the first call sees `started` at 1 for the whole
    // wait and records nothing, while the second finds 2 at once, so one id is recorded. Run
    // together, both see 2 and both ids are recorded.
    QCoro::Task<> registerAccount(SipAccount account, QString password) override
    {
        // Counted before the first suspension, so that calls already held in the loop can see this
        // one.
        ++started;
        // 300 rounds of 10 ms give the 3 s limit. Without it a serial caller would wait for ever,
        // since the second call would start only after the first had ended.
        for (int i = 0; i < 300 && started < expected; ++i) {
            auto sleeping = QCoro::sleepFor(10ms);
            co_await sleeping;
        }
        // Has to come before the base call, because the account is moved from there and its id
        // could no longer be relied on.
        if (started >= expected)
            sawAllStarted << account.id();
        // The base registration runs even after a timeout, so a serial bootstrap still completes
        // and the test fails on the recorded ids instead of hanging.
        auto registering = FakeSipEngine::registerAccount(std::move(account), std::move(password));
        co_await registering;
    }
};

/// A keychain that refuses every write.
class RefusingStore : public MemorySecretStore
{
public:
    // The failure is an exception of the type SecretStoreError, which reaches the caller when it
    // awaits the task. Reads are inherited from the in-memory store and work as usual.
    QCoro::Task<void> write(QString, QString) override
    {
        // Thrown inside the coroutine, so it is carried by the returned task.
        throw SecretStoreError(QStringLiteral("keychain_locked"), QStringLiteral("bloqueado"));
        // Never reached, but a function is a coroutine only if its body holds a coroutine keyword.
        // Without this statement there would be no task to carry the exception and the function
        // would throw directly.
        co_return;
    }
};

// Short form for the account of a line. Fields not given here, the transport among them, keep
// their defaults.
SipAccount account(const QString &id, const QString &user, const QString &domain, int port = 5060)
{
    SipAccount::Fields f;
    f.id = id;
    f.domain = domain;
    f.port = port;
    f.username = user;
    return SipAccount(std::move(f));
}

// Short form for a central reached over UDP. With the default port it has the same connection as
// an `account` of the same domain, which the matching in bootstrap relies on.
Central central(const QString &id, const QString &domain, int port = 5060)
{
    return Central({id, std::nullopt, domain, port, SipTransport::udp, std::nullopt});
}

// Builds a notifier on a working in-memory keychain, but does not bootstrap it. Each test
// therefore decides what is stored before the first load. A test that needs another vault replaces
// the repository and then the notifier.
class AccountsNotifierTest : public ShippedConfigTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, before anything here is built or loads from storage.
        ShippedConfigTest::SetUp();
        // Kept in the fixture as well as handed to the vault, so that a test can build a second
        // vault over the same passwords.
        keychain = std::make_shared<MemorySecretStore>();
        makeRepository(keychain);
        // The controller works on the fixture's engine through a pointer, so what it asks for can
        // be read back from `engine`.
        controller = std::make_unique<SipController>(
            &engine, [](const QString &) { return false; },
            [](const QString &, CallDirection) { return SipController::StartMuting(); });
        centrals = std::make_unique<CentralsNotifier>();
        // The centrals load asynchronously. Waiting here lets a test save a central straight away
        // without racing that load.
        await(centrals->loaded());
        // Built last, since it takes pointers to the three objects made above.
        notifier =
            std::make_unique<AccountsNotifier>(repository.get(), centrals.get(), controller.get());
    }
    // Takes the objects down against their dependencies: the notifier first, then the centrals and
    // the controller it points to, and the base fixture after them.
    void TearDown() override
    {
        notifier.reset();
        centrals.reset();
        controller.reset();
        ShippedConfigTest::TearDown();
    }
    // Replaces both vault and repository. The old repository is destroyed, so a notifier that was
    // built on it must be replaced before it is used again.
    void makeRepository(std::shared_ptr<SecretStore> keychainStore)
    {
        // The second store is the plain one, empty here. The two functions stand in for reading
        // and writing the password mode: the first answers false and the second does nothing, so
        // the stored mode has no effect on this vault.
        vault = std::make_shared<PasswordVault>(
            std::move(keychainStore), std::make_shared<MemorySecretStore>(),
            []() -> QCoro::Task<bool> { co_return false; },
            [](bool) -> QCoro::Task<void> { co_return; });
        repository = std::make_unique<AccountRepository>(vault);
    }
    /// A stored line and, when given, its password in the vault.
    void storeLine(const SipAccountModel &line, std::optional<QString> password = std::nullopt)
    {
        // The assertion macro returns from the enclosing function without a value, which is why
        // this helper returns void. Going through the repository instead of the notifier leaves
        // the notifier's list as it was until it bootstraps.
        ASSERT_TRUE(await(repository->save(line, std::move(password))).isSuccess());
    }
    /// Turns the event loop until the controller holds the line as registered.
    bool registered(const QString &lineId)
    {
        // A successful connect does not yet mean registered. The state follows when the loop runs,
        // so a direct check right after connecting could come too early. The wait gives up after
        // 3000 ms.
        return vtest::waitUntil([&] { return controller->state().isRegistered(lineId); }, 3000);
    }

    // Members are destroyed in reverse order of declaration. Standing first, the engine outlives
    // the controller that points to it.
    BarrierEngine engine;
    std::shared_ptr<MemorySecretStore> keychain;
    std::shared_ptr<PasswordVault> vault;
    // Declared before the notifier, and left for the fixture's destruction, so it outlives the
    // notifier in TearDown.
    std::unique_ptr<AccountRepository> repository;
    std::unique_ptr<SipController> controller;
    std::unique_ptr<CentralsNotifier> centrals;
    std::unique_ptr<AccountsNotifier> notifier;
};

} // namespace

// Checks three things at once: the order of the list, the choice of lines to register, and that
// the chosen ones overlap in time.
TEST_F(AccountsNotifierTest, Bootstrap_RegistersInParallelOnlyAutomaticLinesWithPasswords)
{
    // GIVEN four stored lines on one existing central: two automatic ones with passwords, an
    // automatic one without a password and a manual one with a password
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    // The days run against the order of saving: a is day 4, b day 1, c day 2 and d day 3. Sorted
    // by creation this gives b, c, d, a, which neither the ids nor the order of saving would give.
    const auto at = [](int day) { return MorvaneDateTime::local(2026, 1, day); };
    storeLine(SipAccountModel(account(QStringLiteral("a"), QStringLiteral("201"),
                                      QStringLiteral("pbx.example")),
                              true, QStringLiteral("pbx-1"), at(4)),
              QStringLiteral("pw-a"));
    // No password is passed, so this automatic line has nothing to register with. Bootstrap has to
    // pass over it quietly.
    storeLine(SipAccountModel(
        account(QStringLiteral("b"), QStringLiteral("202"), QStringLiteral("pbx.example")), true,
        QStringLiteral("pbx-1"), at(1)));
    // Has a password but is manual, so a registration of c would mean that the automatic flag was
    // ignored.
    storeLine(SipAccountModel(account(QStringLiteral("c"), QStringLiteral("203"),
                                      QStringLiteral("pbx.example")),
                              false, QStringLiteral("pbx-1"), at(2)),
              QStringLiteral("pw-c"));
    storeLine(SipAccountModel(account(QStringLiteral("d"), QStringLiteral("204"),
                                      QStringLiteral("pbx.example")),
                              true, QStringLiteral("pbx-1"), at(3)),
              QStringLiteral("pw-d"));
    restart();
    // Two is the number of lines that qualify, a and d. A higher number would make both wait out
    // the 3 s and record nothing.
    engine.expected = 2;
    (void)DiagnosticLog::instance()->entries(); // the log exists before anything is written to it
    // The log is a shared instance and may already hold errors, so the test compares counts before
    // and after. Adding the comparison works because true counts as 1.
    const qsizetype errorsBefore = [] {
        qsizetype n = 0;
        for (const auto &entry : DiagnosticLog::instance()->entries())
            n += entry.tag() == QLatin1String("Error");
        return n;
    }();
    // WHEN the notifier bootstraps
    await(notifier->bootstrap());
    // THEN the list is in creation order
    EXPECT_EQ(ids(notifier->state()), (QStringList{QStringLiteral("b"), QStringLiteral("c"),
                                                   QStringLiteral("d"), QStringLiteral("a")}));
    // AND the two automatic lines with passwords registered together, with their passwords;
    // the line without password and the manual line were not asked for
    EXPECT_EQ(engine.operationsNamed(QStringLiteral("register")).size(), 2);
    // This is the proof of parallelism. The count of operations above would also be 2 for a serial
    // run, but then just the second line would have recorded its id.
    EXPECT_EQ(engine.sawAllStarted.size(), 2)
        << engine.sawAllStarted.join(QStringLiteral(",")).toStdString();
    EXPECT_EQ(engine.passwords().value(QStringLiteral("a")), QStringLiteral("pw-a"));
    EXPECT_EQ(engine.passwords().value(QStringLiteral("d")), QStringLiteral("pw-d"));
    // The engine holds passwords by line id, so a missing key shows that this line never got as
    // far as the engine.
    EXPECT_FALSE(engine.passwords().contains(QStringLiteral("b")));
    EXPECT_FALSE(engine.passwords().contains(QStringLiteral("c")));
    // The waiting form is used for the lines that should register. The plain check on b follows
    // once both have settled.
    EXPECT_TRUE(registered(QStringLiteral("a")));
    EXPECT_TRUE(registered(QStringLiteral("d")));
    EXPECT_FALSE(controller->state().isRegistered(QStringLiteral("b")));
    // AND the line without password produced no error line
    qsizetype errorsAfter = 0;
    for (const auto &entry : DiagnosticLog::instance()->entries())
        errorsAfter += entry.tag() == QLatin1String("Error");
    // A missing password is an ordinary state at start-up and not an error, so the count must not
    // have moved.
    EXPECT_EQ(errorsAfter, errorsBefore);
}

// Covers the three outcomes for a line at bootstrap: joined to a central with the same connection,
// given a new central, or left alone because its central exists.
TEST_F(AccountsNotifierTest, Bootstrap_LinesWithoutValidCentral_GetMatchingOrNewOnes)
{
    // GIVEN a central, a line without central on its connection (different case), a line
    // whose central was deleted on another connection, and a line on a valid central
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    // Domain differs from the central's just in case and the port is 5060 on both sides, so the
    // two connections count as equal.
    storeLine(SipAccountModel(
        account(QStringLiteral("a"), QStringLiteral("201"), QStringLiteral("PBX.example")), false,
        std::nullopt, MorvaneDateTime::local(2026, 1, 1)));
    // Names a central that does not exist, and no central has other.example on port 5070, so one
    // has to be made.
    storeLine(SipAccountModel(
        account(QStringLiteral("b"), QStringLiteral("202"), QStringLiteral("other.example"), 5070),
        false, QStringLiteral("gone"), MorvaneDateTime::local(2026, 1, 2)));
    // Its account domain differs from that of pbx-1, yet the assignment is valid and must stay.
    // Matching by connection is for lines without a valid central.
    storeLine(SipAccountModel(
        account(QStringLiteral("c"), QStringLiteral("203"), QStringLiteral("elsewhere.example")),
        false, QStringLiteral("pbx-1"), MorvaneDateTime::local(2026, 1, 3)));
    restart();
    // WHEN the notifier bootstraps
    await(notifier->bootstrap());
    // THEN the first joins the existing central, the second gets a new one "pbx-<µs>-0" with
    // its connection, the third is untouched
    ASSERT_EQ(centrals->state().size(), 2);
    // The new central comes after the saved one, hence index 1. It is a copy, so it can still be
    // compared after the restart.
    const Central made = centrals->state()[1];
    // The middle of the id is a time and cannot be foreseen, so the test checks the prefix and the
    // suffix around it.
    EXPECT_TRUE(made.id().startsWith(QStringLiteral("pbx-"))) << made.id().toStdString();
    EXPECT_TRUE(made.id().endsWith(QStringLiteral("-0")));
    EXPECT_EQ(made.domain(), QStringLiteral("other.example"));
    EXPECT_EQ(made.port(), 5070);
    EXPECT_EQ(notifier->byId(QStringLiteral("a"))->centralId(), QStringLiteral("pbx-1"));
    EXPECT_EQ(notifier->byId(QStringLiteral("b"))->centralId(), made.id());
    EXPECT_EQ(notifier->byId(QStringLiteral("c"))->centralId(), QStringLiteral("pbx-1"));
    // Giving a line its central rewrites the record, and that must not touch the creation time,
    // which decides the place in the list.
    EXPECT_EQ(notifier->byId(QStringLiteral("b"))->createdAt(), MorvaneDateTime::local(2026, 1, 2));
    // AND the new assignments are stored
    restart();
    const auto stored = await(repository->loadAll());
    ASSERT_TRUE(stored.isSuccess());
    // Index 1 is b, second by creation date as well as by order of saving.
    EXPECT_EQ(stored.value()[1].centralId(), made.id());
    // Looks at the stored JSON itself, so a central that existed just in the notifier's memory
    // would not pass.
    EXPECT_EQ(
        await(MorvaneStorage::getJson(QStringLiteral("vintor_centrals")))->at("centrals").size(),
        2u);
}

// A record that is valid JSON but makes no line fails the load as a whole. The good line a is
// there to show that the list is not filled in part.
TEST_F(AccountsNotifierTest, Bootstrap_BrokenRecords_LeaveListEmpty)
{
    storeLine(SipAccountModel(account(QStringLiteral("a"), QStringLiteral("201"),
                                      QStringLiteral("pbx.example"))),
              QStringLiteral("pw-a"));
    // Written with SQL because the repository takes finished models and offers this test no way to
    // store an empty account.
    storage_test::execFile(databaseFile(QStringLiteral("vintor_settings.db")),
                           QStringLiteral("INSERT INTO sip_accounts (id, data, updated_at) VALUES "
                                          "('x', '{\"account\": {}}', '2026-01-01T00:00:00.000')"));
    restart();
    await(notifier->bootstrap());
    // Empty although a could be read on its own: a partial list is not shown.
    EXPECT_TRUE(notifier->state().isEmpty());
    EXPECT_TRUE(engine.operationsNamed(QStringLiteral("register")).isEmpty());
}

// Rows too deeply nested to parse must neither stop the start-up nor be rewritten. Unlike a record
// that parses but makes no line, such a row is left out and the other lines still load.
TEST_F(AccountsNotifierTest, Bootstrap_StoredRowsNestedPastTheLimit_UnreadableChangesNothing)
{
    // GIVEN a stored line on its central with its password in the keychain
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    storeLine(SipAccountModel(account(QStringLiteral("a"), QStringLiteral("201"),
                                      QStringLiteral("pbx.example")),
                              true, QStringLiteral("pbx-1")),
              QStringLiteral("pw-a"));
    // All opening brackets and then all closing ones: valid JSON of arrays within arrays, so depth
    // is the one thing that can make it unreadable.
    const QString lists = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    // A password mode that, if it were read, would send the vault to the (empty) plain store
    const QString mode = QStringLiteral(R"({"plain":true,"deep":%1})").arg(lists);
    // Apart from the deep member this is a complete line with id, domain and username, so it would
    // be listed as "deep" if it were read.
    const QString line =
        QStringLiteral(R"({"id":"deep","account":{"domain":"pbx.example","username":"999",)"
                       R"("deep":%1}})")
            .arg(lists);
    // Turns JSON text into a JSON string that contains it: {"plain":true} becomes
    // "{\"plain\":true}". Escaping the quotes is enough because the texts used here hold no
    // backslashes. The parameter is a copy, since replace changes the string in place.
    const auto quoted = [](QString text) {
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\\\"")) +
               QLatin1Char('"');
    };
    // In the second form the outer value is a flat string and the depth shows up just when its
    // content is parsed, so both parsing steps are covered.
    const std::pair<const char *, bool> forms[] = {{"raw", false}, {"as a JSON string", true}};
    const QString settingsDb = databaseFile(QStringLiteral("vintor_settings.db"));
    // The second round overwrites the two rows of the first through INSERT OR REPLACE, so the
    // forms do not pile up.
    for (const auto &[form, asString] : forms) {
        SCOPED_TRACE(form);
        // AND beside it a settings row and a line row nested 100 000 levels deep
        storage_test::execFile(
            settingsDb,
            QStringLiteral("INSERT OR REPLACE INTO morvane_settings VALUES "
                           "('vintor_password_storage', '%1', '2026-01-01T00:00:00.000');"
                           "INSERT OR REPLACE INTO sip_accounts VALUES "
                           "('deep', '%2', '2026-01-01T00:00:00.000');")
                .arg(asString ? quoted(mode) : mode, asString ? quoted(line) : line));
        // Taken after the rows are written and before the restart, so that it holds the unreadable
        // rows themselves and any repair or deletion shows as a difference.
        const auto settingsBefore =
            queryFile(settingsDb, QStringLiteral("SELECT * FROM morvane_settings ORDER BY key"));
        const auto linesBefore =
            queryFile(settingsDb, QStringLiteral("SELECT * FROM sip_accounts ORDER BY id"));
        // WHEN the program starts again: the vault reads its stored mode, the lines bootstrap
        notifier.reset();
        // The objects are dropped before the restart, so none of them carries loaded data into the
        // new start.
        centrals.reset();
        restart();
        // Leaves out the two mode functions the fixture passes, because the fixture's fixed answer
        // would hide the stored row. The keychain is the same as before and the plain store is new
        // and empty.
        vault = std::make_shared<PasswordVault>(keychain, std::make_shared<MemorySecretStore>());
        repository = std::make_unique<AccountRepository>(vault);
        centrals = std::make_unique<CentralsNotifier>();
        notifier =
            std::make_unique<AccountsNotifier>(repository.get(), centrals.get(), controller.get());
        await(notifier->bootstrap());
        // THEN start-up survives; the deep line is not listed and the deep mode is not read
        // (the keychain holds the password)
        EXPECT_EQ(ids(notifier->state()), QStringList{QStringLiteral("a")});
        // Had the mode been read as plain, the vault would have looked in the empty store and
        // found no password for a.
        EXPECT_EQ(engine.passwords().value(QStringLiteral("a")), QStringLiteral("pw-a"));
        EXPECT_TRUE(registered(QStringLiteral("a")));
        // AND nothing stored changed
        EXPECT_EQ(
            queryFile(settingsDb, QStringLiteral("SELECT * FROM morvane_settings ORDER BY key")),
            settingsBefore);
        // The deep row must still be there unchanged: being left out of the list is not a reason
        // to delete it.
        EXPECT_EQ(queryFile(settingsDb, QStringLiteral("SELECT * FROM sip_accounts ORDER BY id")),
                  linesBefore);
    }
}

// A stored port has to be a whole number in the valid range. A value that does not fit must make
// the record unreadable, not be cut down to some other port.
TEST_F(AccountsNotifierTest, Bootstrap_StoredPortPastTheRange_UnreadableChangesNothing)
{
    // GIVEN a good line, and a line with its password whose stored port is past the range
    // (4294972356 was read as 5060, 2^64 - 1 as -1)
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    // Automatic and with a password, so it would register if the list loaded. Its silence shows
    // that the whole load failed.
    storeLine(SipAccountModel(account(QStringLiteral("a"), QStringLiteral("201"),
                                      QStringLiteral("pbx.example")),
                              true, QStringLiteral("pbx-1")),
              QStringLiteral("pw-a"));
    storeLine(SipAccountModel(account(QStringLiteral("wide"), QStringLiteral("202"),
                                      QStringLiteral("pbx.example")),
                              true, QStringLiteral("pbx-1")),
              QStringLiteral("pw-wide"));
    const QString settingsDb = databaseFile(QStringLiteral("vintor_settings.db"));
    // The first value is 2^32 + 5060, so keeping just the low 32 bits gives 5060, a port that
    // looks right. The second gives -1 when taken as signed. The others are negative, above 65535
    // and not whole.
    for (const char *port : {"4294972356", "18446744073709551615", "-1", "70000", "5060.5"}) {
        SCOPED_TRACE(port);
        // The port goes in as a bare JSON number. Updating the row in place leaves the id, and
        // with it the password stored for that id, as they were.
        storage_test::execFile(
            settingsDb, QStringLiteral("UPDATE sip_accounts SET data = '{\"id\":\"wide\","
                                       "\"account\":{\"domain\":\"pbx.example\",\"username\":"
                                       "\"202\",\"port\":%1},\"centralId\":\"pbx-1\"}' "
                                       "WHERE id = 'wide'")
                            .arg(QString::fromLatin1(port)));
        const auto before =
            queryFile(settingsDb, QStringLiteral("SELECT * FROM sip_accounts ORDER BY id"));
        restart();
        // A new notifier for each value, so the empty list cannot be left over from an earlier
        // round. It is local and therefore gone before the objects it points to.
        AccountsNotifier fresh(repository.get(), centrals.get(), controller.get());
        // WHEN the lines bootstrap
        await(fresh.bootstrap());
        // THEN the record does not read, which fails the whole list as any unreadable record
        // does: nothing is listed or registered, and nothing stored changed
        EXPECT_TRUE(fresh.state().isEmpty());
        // The engine is shared by all rounds and not cleared, so this covers the earlier values
        // too.
        EXPECT_TRUE(engine.operationsNamed(QStringLiteral("register")).isEmpty());
        EXPECT_EQ(queryFile(settingsDb, QStringLiteral("SELECT * FROM sip_accounts ORDER BY id")),
                  before);
    }
}

// The check has to come before any write, whether the password arrives with a new line, a changed
// line or an import.
TEST_F(AccountsNotifierTest, SaveAndImport_PasswordWithNul_RefusedAndNothingStored)
{
    // GIVEN a central and a stored line with its password
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    await(notifier->bootstrap());
    // Saved without registration, so that the engine has no register operation at the end unless a
    // refused call caused one.
    ASSERT_TRUE(await(notifier->save(
                          account(QStringLiteral("a"), QStringLiteral("201"), QStringLiteral("x")),
                          QStringLiteral("pbx-1"), QStringLiteral("pw-a"), false))
                    .isSuccess());
    // Taken once the line is stored, so it is the state that the three refused calls must leave
    // behind.
    const auto before = queryFile(databaseFile(QStringLiteral("vintor_settings.db")),
                                  QStringLiteral("SELECT * FROM sip_accounts ORDER BY id"));
    // A QString carries its own length, so the null character is kept as an ordinary character and
    // does not end the text. The three passwords below have it at the end, at the start and in the
    // middle.
    const QString nul(QChar(u'\0'));
    const QString message = QStringLiteral("Contraseña inválida: no puede llevar el carácter nulo");
    // WHEN a new line, the stored line and an import each bring a password holding NUL
    const Result<void> created = await(
        notifier->save(account(QStringLiteral("b"), QStringLiteral("202"), QStringLiteral("x")),
                       QStringLiteral("pbx-1"), QStringLiteral("pw") + nul, true));
    // Asks for registration as well, which the stored line has off. If the call were accepted in
    // part, the row or the engine would show it.
    const Result<void> changed = await(
        notifier->save(account(QStringLiteral("a"), QStringLiteral("201"), QStringLiteral("x")),
                       QStringLiteral("pbx-1"), nul + QStringLiteral("pw"), true));
    // A merge, not a replace, so a must survive in either case. The central given is valid, which
    // leaves the password as the reason for refusal.
    const Result<int> imported = await(notifier->import(
        {SipAccountModel(
            account(QStringLiteral("c"), QStringLiteral("203"), QStringLiteral("pbx.example")),
            true, QStringLiteral("pbx-1"))},
        {{QStringLiteral("c"), QStringLiteral("p") + nul + QStringLiteral("w")}}, false));
    // THEN each is refused with the same clear message
    for (const Failure &failure : {created.failure(), changed.failure(), imported.failure()}) {
        EXPECT_TRUE(failure.isStorageFailure()) << failure.toString().toStdString();
        EXPECT_EQ(failure.message(), message);
    }
    // AND no record, password or registration changed
    EXPECT_EQ(ids(notifier->state()), QStringList{QStringLiteral("a")});
    EXPECT_EQ(queryFile(databaseFile(QStringLiteral("vintor_settings.db")),
                        QStringLiteral("SELECT * FROM sip_accounts ORDER BY id")),
              before);
    // The stored line keeps its earlier password: a refused change must not clear or overwrite it.
    EXPECT_EQ(await(repository->readPassword(QStringLiteral("a"))), QStringLiteral("pw-a"));
    // An absent password reads as an empty optional, so this says that nothing at all was stored
    // for the new line.
    EXPECT_FALSE(await(repository->readPassword(QStringLiteral("b"))));
    EXPECT_FALSE(await(repository->readPassword(QStringLiteral("c"))));
    EXPECT_TRUE(engine.operationsNamed(QStringLiteral("register")).isEmpty());
}

// Connecting needs a password before anything else happens. The refusal carries a code and a text
// that tell the user what to do.
TEST_F(AccountsNotifierTest, Connect_WithoutPassword_Fails401AndChangesNothing)
{
    // GIVEN a manual line without a stored password
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    storeLine(SipAccountModel(
        account(QStringLiteral("a"), QStringLiteral("201"), QStringLiteral("pbx.example")), false,
        QStringLiteral("pbx-1")));
    await(notifier->bootstrap());
    // WHEN it is connected
    const Result<void> result = await(notifier->connect(QStringLiteral("a")));
    // THEN the failure asks for the password with code 401, and nothing changed
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.failure().kindName(), QStringLiteral("NetworkFailure"));
    EXPECT_EQ(result.failure().message(),
              QStringLiteral("Falta la contraseña: editá la cuenta para cargarla"));
    // The code is text, the same 401 that SIP uses for a request lacking authentication, though no
    // request was sent here.
    EXPECT_EQ(result.failure().code(), QStringLiteral("401"));
    // Connecting turns automatic registration on when it succeeds, so the flag shows that the
    // refusal came before that step.
    EXPECT_FALSE(notifier->byId(QStringLiteral("a"))->autoRegister());
    EXPECT_TRUE(engine.operationsNamed(QStringLiteral("register")).isEmpty());
    restart();
    // Reads the record again from storage, since the notifier's list alone would not reveal a
    // write.
    EXPECT_FALSE(await(repository->loadAll()).value()[0].autoRegister());
    // AND an unknown line is refused as such
    const Result<void> unknown = await(notifier->connect(QStringLiteral("zz")));
    ASSERT_TRUE(unknown.isError());
    // Another kind of failure than a missing password, so a caller can tell the two apart without
    // comparing texts.
    EXPECT_EQ(unknown.failure().kindName(), QStringLiteral("UnknownFailure"));
    EXPECT_EQ(unknown.failure().message(), QStringLiteral("No existe la cuenta"));
}

// Connect and disconnect are lasting choices: each acts on the registration and also stores
// whether the line registers by itself at the next start.
TEST_F(AccountsNotifierTest, ConnectDisconnect_WithPassword_StoreAutoRegister)
{
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    storeLine(SipAccountModel(account(QStringLiteral("a"), QStringLiteral("201"),
                                      QStringLiteral("pbx.example")),
                              false, QStringLiteral("pbx-1")),
              QStringLiteral("pw-a"));
    await(notifier->bootstrap());
    ASSERT_TRUE(await(notifier->connect(QStringLiteral("a"))).isSuccess());
    EXPECT_TRUE(notifier->byId(QStringLiteral("a"))->autoRegister());
    EXPECT_EQ(engine.passwords().value(QStringLiteral("a")), QStringLiteral("pw-a"));
    // Waits for the registration to finish, so that the disconnect below acts on a registered line
    // and not on one still in progress.
    ASSERT_TRUE(registered(QStringLiteral("a")));
    ASSERT_TRUE(await(notifier->disconnect(QStringLiteral("a"))).isSuccess());
    EXPECT_FALSE(notifier->byId(QStringLiteral("a"))->autoRegister());
    // The whole list is compared, which also rules out a second unregister for the same line.
    EXPECT_EQ(engine.operationsNamed(QStringLiteral("unregister")),
              (QStringList{QStringLiteral("unregister a")}));
    restart();
    // The last choice was disconnect, so the stored flag is off again.
    EXPECT_FALSE(await(repository->loadAll()).value()[0].autoRegister());
    // An unknown line is still asked of the controller
    EXPECT_TRUE(await(notifier->disconnect(QStringLiteral("zz"))).isSuccess());
    // One for a and one for zz. The id is passed on even when the list does not know it, unlike
    // connect, which refuses it.
    EXPECT_EQ(engine.operationsNamed(QStringLiteral("unregister")).size(), 2);
}

// The central decides the connection: domain, port and transport come from it, whatever the
// account passed to save contains. The last argument decides between registering and
// unregistering.
TEST_F(AccountsNotifierTest, Save_AppliesCentralRegistersOrUnregisters)
{
    // GIVEN a central with its own connection
    Central::Fields f{QStringLiteral("pbx-1"),
                      QStringLiteral("Casa"),
                      QStringLiteral("pbx.example"),
                      5080,
                      SipTransport::tcp,
                      std::nullopt};
    // Domain, port 5080 and TCP all differ from the typed account or its defaults, so each copied
    // field can be seen.
    await(centrals->save(Central(f)));
    await(notifier->bootstrap());
    // WHEN a new line is saved with registration on an account with another connection
    SipAccount typed = account(QStringLiteral("a"), QStringLiteral("201"),
                               QStringLiteral("ignored.example"), 7000);
    const Result<void> saved =
        await(notifier->save(typed, QStringLiteral("pbx-1"), QStringLiteral("pw-a"), true));
    // THEN it is stored with the central's connection, registered, and its password is in the vault
    ASSERT_TRUE(saved.isSuccess()) << saved.toString().toStdString();
    // A copy, since its account is passed to save again below and its creation time is compared
    // after that save.
    const SipAccountModel line = *notifier->byId(QStringLiteral("a"));
    EXPECT_EQ(line.account().domain(), QStringLiteral("pbx.example"));
    EXPECT_EQ(line.account().port(), 5080);
    EXPECT_EQ(line.account().transport(), SipTransport::tcp);
    EXPECT_EQ(line.centralId(), QStringLiteral("pbx-1"));
    EXPECT_TRUE(line.autoRegister());
    // The engine must have got the adjusted account too, not the typed one with ignored.example.
    EXPECT_EQ(engine.accounts().value(QStringLiteral("a")).domain(), QStringLiteral("pbx.example"));
    EXPECT_EQ(await(repository->readPassword(QStringLiteral("a"))), QStringLiteral("pw-a"));
    ASSERT_TRUE(registered(QStringLiteral("a")));
    // WHEN it is saved again without registration
    const MorvaneDateTime created = line.createdAt();
    // An existing id makes this an update. The password is passed again unchanged.
    ASSERT_TRUE(await(notifier->save(line.account(), QStringLiteral("pbx-1"),
                                     QStringLiteral("pw-a"), false))
                    .isSuccess());
    // THEN it is unregistered, no longer automatic, and keeps its place and creation time
    EXPECT_EQ(engine.operationsNamed(QStringLiteral("unregister")),
              (QStringList{QStringLiteral("unregister a")}));
    EXPECT_FALSE(notifier->byId(QStringLiteral("a"))->autoRegister());
    // The creation time is taken from the stored line, because the account passed to save carries
    // none.
    EXPECT_EQ(notifier->byId(QStringLiteral("a"))->createdAt(), created);
    EXPECT_EQ(notifier->state().size(), 1);
    // AND an unknown central is refused with nothing written
    const Result<void> refused = await(
        notifier->save(account(QStringLiteral("b"), QStringLiteral("202"), QStringLiteral("x")),
                       QStringLiteral("nope"), QStringLiteral("pw"), true));
    ASSERT_TRUE(refused.isError());
    EXPECT_EQ(refused.failure().message(), QStringLiteral("No existe la central"));
    EXPECT_FALSE(notifier->byId(QStringLiteral("b")));
    // The count from storage is still 1, the first line, so the refusal came before the record was
    // written.
    EXPECT_EQ(await(repository->loadAll()).value().size(), 1);
}

// When the password cannot be stored the line is not kept either, as it would then have no way to
// register.
TEST_F(AccountsNotifierTest, Save_KeychainRefuses_LogsAndReturnsKeychainFailure)
{
    // GIVEN a repository whose keychain refuses writes
    makeRepository(std::make_shared<RefusingStore>());
    // The notifier from SetUp points to the repository that was just replaced, so a new one has to
    // be built before anything is saved.
    notifier =
        std::make_unique<AccountsNotifier>(repository.get(), centrals.get(), controller.get());
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    // WHEN a line is saved with a password
    const Result<void> saved = await(
        notifier->save(account(QStringLiteral("a"), QStringLiteral("201"), QStringLiteral("x")),
                       QStringLiteral("pbx-1"), QStringLiteral("secreto"), true));
    // THEN the keychain failure comes back, the list is unchanged, nothing registers, and the
    // log tells which line failed without its password
    ASSERT_TRUE(saved.isError());
    EXPECT_TRUE(saved.failure().isKeychainFailure());
    EXPECT_TRUE(notifier->state().isEmpty());
    EXPECT_TRUE(engine.operationsNamed(QStringLiteral("register")).isEmpty());
    // The failure is the latest thing logged, so the last entry is the one to inspect.
    const auto entries = DiagnosticLog::instance()->entries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.last().tag(), QStringLiteral("Error"));
    EXPECT_TRUE(entries.last().message().startsWith(QStringLiteral(
        "No se guardó 201@pbx.example: El llavero del sistema no deja guardar la contraseña (")))
        << entries.last().message().toStdString();
    // All entries are searched, not just the last, because a password in any of them would be a
    // leak.
    for (const auto &entry : entries)
        EXPECT_FALSE(entry.message().contains(QStringLiteral("secreto")));
}

// Follows one set of lines through several operations. Each part builds on the state left by the
// one before, so their order matters.
TEST_F(AccountsNotifierTest, TagsCountsDeleteAndApplyCentral)
{
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    await(centrals->save(central(QStringLiteral("pbx-2"), QStringLiteral("two.example"))));
    storeLine(SipAccountModel(account(QStringLiteral("a"), QStringLiteral("201"),
                                      QStringLiteral("pbx.example")),
                              false, QStringLiteral("pbx-1"), MorvaneDateTime::local(2026, 1, 1)),
              QStringLiteral("pw-a"));
    storeLine(SipAccountModel(
        account(QStringLiteral("b"), QStringLiteral("202"), QStringLiteral("pbx.example")), false,
        QStringLiteral("pbx-1"), MorvaneDateTime::local(2026, 1, 2)));
    // Belongs to the other central and serves as the control: changes to pbx-1 must not reach it.
    storeLine(SipAccountModel(
        account(QStringLiteral("c"), QStringLiteral("203"), QStringLiteral("two.example")), false,
        QStringLiteral("pbx-2"), MorvaneDateTime::local(2026, 1, 3)));
    await(notifier->bootstrap());
    EXPECT_EQ(notifier->countByCentral(),
              (QMap<QString, int>{{QStringLiteral("pbx-1"), 2}, {QStringLiteral("pbx-2"), 1}}));

    // A new tag is stored at the end; a tag the line has writes nothing and succeeds
    ASSERT_TRUE(await(notifier->addTag(QStringLiteral("a"), QStringLiteral("ventas"))).isSuccess());
    // Remembered so that the second, identical tag can be shown to write nothing. A write would
    // set a new update time.
    const MorvaneDateTime updated = notifier->byId(QStringLiteral("a"))->updatedAt();
    ASSERT_TRUE(await(notifier->addTag(QStringLiteral("a"), QStringLiteral("ventas"))).isSuccess());
    EXPECT_EQ(notifier->byId(QStringLiteral("a"))->account().tags(),
              QStringList{QStringLiteral("ventas")});
    EXPECT_EQ(notifier->byId(QStringLiteral("a"))->updatedAt(), updated);
    EXPECT_EQ(
        await(notifier->addTag(QStringLiteral("zz"), QStringLiteral("x"))).failure().message(),
        QStringLiteral("No existe la cuenta"));

    // An edited central reaches its lines; the registered one registers again
    ASSERT_TRUE(await(notifier->connect(QStringLiteral("a"))).isSuccess());
    ASSERT_TRUE(registered(QStringLiteral("a")));
    // Drops the registration made by connect, so that the count below belongs to the edited
    // central alone.
    engine.clearOperations();
    // The edited central is handed over directly and is not saved in the centrals here. The result
    // counts the lines that changed: a and b, so 2.
    const int changed = await(notifier->applyCentral(
        central(QStringLiteral("pbx-1"), QStringLiteral("new.example"), 5090)));
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(notifier->byId(QStringLiteral("a"))->account().domain(),
              QStringLiteral("new.example"));
    EXPECT_EQ(notifier->byId(QStringLiteral("b"))->account().port(), 5090);
    EXPECT_EQ(notifier->byId(QStringLiteral("c"))->account().domain(),
              QStringLiteral("two.example"));
    // Two lines changed but one registered. b was not registered, and editing its central must not
    // bring it online.
    EXPECT_EQ(engine.operationsNamed(QStringLiteral("register")).size(), 1);
    EXPECT_EQ(engine.accounts().value(QStringLiteral("a")).domain(), QStringLiteral("new.example"));

    // Deleting unregisters the line, then removes it with its password
    ASSERT_TRUE(await(notifier->remove(QStringLiteral("a"))).isSuccess());
    EXPECT_EQ(ids(notifier->state()), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    // The password goes with the line, so a later line with the same id would not pick it up.
    EXPECT_EQ(await(repository->readPassword(QStringLiteral("a"))), std::nullopt);
    EXPECT_TRUE(engine.operationsNamed(QStringLiteral("unregister"))
                    .contains(QStringLiteral("unregister a")));
}

// A replacing import clears the old lines, unregistering each, and then saves the given ones by
// the same rules as elsewhere: centrals assigned, automatic lines with passwords registered.
TEST_F(AccountsNotifierTest, Import_ReplaceDeletesAllThenSavesAndRegisters)
{
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    for (const char *id : {"x", "y", "z"})
        storeLine(SipAccountModel(
            account(QString::fromUtf8(id), QString::fromUtf8(id), QStringLiteral("pbx.example")),
            false, QStringLiteral("pbx-1")));
    await(notifier->bootstrap());
    // n1 names no central and its domain matches none, so the import has to provide one. n2
    // already has a valid one.
    const QList<SipAccountModel> given = {
        SipAccountModel(
            account(QStringLiteral("n1"), QStringLiteral("301"), QStringLiteral("new.example")),
            true, std::nullopt),
        SipAccountModel(
            account(QStringLiteral("n2"), QStringLiteral("302"), QStringLiteral("pbx.example")),
            false, QStringLiteral("pbx-1")),
    };
    const Result<int> imported =
        await(notifier->import(given, {{QStringLiteral("n1"), QStringLiteral("pw-n1")}}, true));
    ASSERT_TRUE(imported.isSuccess());
    // Counts the lines imported, not those removed.
    EXPECT_EQ(imported.value(), 2);
    EXPECT_EQ(ids(notifier->state()), (QStringList{QStringLiteral("n1"), QStringLiteral("n2")}));
    EXPECT_TRUE(notifier->byId(QStringLiteral("n1"))->centralId().has_value());
    // One for each of x, y and z, although none was registered. n2 is manual but new, and adds no
    // fourth.
    EXPECT_EQ(engine.operationsNamed(QStringLiteral("unregister")).size(), 3);
    EXPECT_EQ(engine.passwords().value(QStringLiteral("n1")), QStringLiteral("pw-n1"));
    EXPECT_EQ(await(repository->loadAll()).value().size(), 2);
}

// Unregistering a line in the middle of a call is put off until the call ends. The import itself
// returns at once with success.
TEST_F(AccountsNotifierTest, Import_LineToGoOffDuringACall_UnregistersOnlyOnceTheCallEnds)
{
    // Two ways for x to go off: it vanishes from the list, or it stays with automatic registration
    // off. The first is harder, since the line is no longer listed while its call goes on.
    const struct
    {
        const char *what;
        bool replace;
        QList<SipAccountModel> given;
    } cases[] = {
        {"a replace without the line",
         true,
         {SipAccountModel(
             account(QStringLiteral("y"), QStringLiteral("202"), QStringLiteral("pbx.example")),
             false, QStringLiteral("pbx-1"))}},
        {"a merge that turns its automatic registration off",
         false,
         {SipAccountModel(
             account(QStringLiteral("x"), QStringLiteral("201"), QStringLiteral("pbx.example")),
             false, QStringLiteral("pbx-1"))}},
    };
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    // Each round starts with a replacing import that sets up x afresh, so what the previous round
    // left, y or a manual x, does not matter.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // GIVEN line x registered and talking
        ASSERT_TRUE(await(notifier->import(
                              {SipAccountModel(account(QStringLiteral("x"), QStringLiteral("201"),
                                                       QStringLiteral("pbx.example")),
                                               true, QStringLiteral("pbx-1"))},
                              {{QStringLiteral("x"), QStringLiteral("pw-x")}}, true))
                        .isSuccess());
        // The incoming call needs a registered line, so the wait comes first.
        ASSERT_TRUE(registered(QStringLiteral("x")));
        const SipCall call =
            engine.ringIncoming(QStringLiteral("x"), QStringLiteral("sip:300@pbx.example"));
        engine.setCallState(call.id(), CallState::connected);
        // The controller learns of the call through the event loop. Importing before that would
        // look like a line without calls and unregister it immediately.
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return !controller->state().callsOf(QStringLiteral("x")).isEmpty(); }));
        // Leaves out the operations of the set-up, so an unregister seen from here on comes from
        // the import under test.
        engine.clearOperations();
        // WHEN an import takes it off the PBX
        ASSERT_TRUE(await(notifier->import(c.given, {}, c.replace)).isSuccess());
        // THEN it stays registered with its call
        EXPECT_TRUE(engine.operationsNamed(QStringLiteral("unregister")).isEmpty());
        EXPECT_TRUE(controller->state().isRegistered(QStringLiteral("x")));
        // With value(0) an empty list gives a default call to compare, where an index would go out
        // of range.
        EXPECT_EQ(controller->state().callsOf(QStringLiteral("x")).value(0).state(),
                  CallState::connected);
        // WHEN the call ends THEN it is unregistered
        engine.setCallState(call.id(), CallState::ended, QStringLiteral("Colgada"));
        // The end of the call is what sets off the delayed unregister, which again takes some
        // turns of the loop.
        EXPECT_TRUE(vtest::waitUntil(
            [&] { return !controller->state().isRegistered(QStringLiteral("x")); }, 3000));
        // Exactly one: the delayed request must not be repeated.
        EXPECT_EQ(engine.operationsNamed(QStringLiteral("unregister")),
                  QStringList{QStringLiteral("unregister x")});
    }
}

// The line for calls is the selected one while it is registered, and otherwise the first
// registered line in list order. With none registered there is no line.
TEST_F(AccountsNotifierTest, CallAccount_SelectedRegisteredElseFirstRegistered)
{
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    // All manual, so that bootstrap registers nothing and the test controls when each line comes
    // online.
    for (const char *id : {"a", "b", "c"})
        storeLine(SipAccountModel(account(QString::fromUtf8(id), QString::fromUtf8(id),
                                          QStringLiteral("pbx.example")),
                                  false, QStringLiteral("pbx-1")),
                  QStringLiteral("pw"));
    await(notifier->bootstrap());
    SelectedCallAccountNotifier selected;
    // Takes a pointer to the selection, which is declared before it and so is destroyed after it.
    CallAccountNotifier callAccount(notifier.get(), controller.get(), &selected);
    // Reads the state anew at each use, so it shows the result after every step without a wait of
    // its own.
    const auto current = [&] {
        return callAccount.state() ? callAccount.state()->id() : QStringLiteral("none");
    };
    // No registered line: nothing
    EXPECT_EQ(current(), QStringLiteral("none"));
    // The selected line unregistered, two others registered: the first in list order
    selected.select(QStringLiteral("a"));
    // Connected in the order c, b, against the list order. Had the first line to come online won,
    // the answer would be c.
    for (const char *id : {"c", "b"}) {
        ASSERT_TRUE(await(notifier->connect(QString::fromUtf8(id))).isSuccess());
        ASSERT_TRUE(registered(QString::fromUtf8(id)));
    }
    EXPECT_EQ(current(), QStringLiteral("b"));
    // The selected line registered: it
    ASSERT_TRUE(await(notifier->connect(QStringLiteral("a"))).isSuccess());
    ASSERT_TRUE(registered(QStringLiteral("a")));
    EXPECT_EQ(current(), QStringLiteral("a"));
    // The selection moves to a registered line
    QSignalSpy changes(&callAccount, &CallAccountNotifier::stateChanged);
    // Both a and c are registered, so the selection alone moves the result.
    selected.select(QStringLiteral("c"));
    EXPECT_EQ(current(), QStringLiteral("c"));
    // One signal for one change. The same selection again below must add none, so listeners are
    // not woken for nothing.
    EXPECT_EQ(changes.count(), 1);
    selected.select(QStringLiteral("c"));
    EXPECT_EQ(changes.count(), 1);
}

// The id is stored as a JSON string under its own key. Loading is asynchronous, which leaves a gap
// in which the user may already choose.
TEST_F(AccountsNotifierTest, SelectedCallAccount_StoredAsPlainStringAndReadBack)
{
    // Before the first write the query can throw, and that counts as no rows so that the wait
    // below can simply try again.
    const auto storedRows = [this] {
        try {
            return queryFile(databaseFile(QStringLiteral("vintor_settings.db")),
                             QStringLiteral("SELECT value FROM morvane_settings WHERE key = "
                                            "'vintor_call_account_id'"));
        } catch (const std::runtime_error &) { // not written yet
            return std::vector<QStringList>();
        }
    };
    {
        SelectedCallAccountNotifier selected;
        selected.select(QStringLiteral("l7"));
        // Selecting returns before the row is written. The wait stays inside the block so the
        // notifier lives until the write is in the file.
        vtest::waitUntil([&] { return !storedRows().empty(); }, 3000);
    }
    EXPECT_EQ(await(MorvaneStorage::getValue(QStringLiteral("vintor_call_account_id"))),
              MorvaneJson("l7"));
    const auto rows = storedRows();
    ASSERT_EQ(rows.size(), 1u);
    // The column holds the JSON text, so the quotes are part of it: four characters for the two of
    // l7.
    EXPECT_EQ(rows[0][0], QStringLiteral("\"l7\""));
    restart();
    SelectedCallAccountNotifier reloaded;
    // Straight after construction the loop has not run, so the stored id has not arrived and the
    // state is still empty.
    EXPECT_FALSE(reloaded.state());
    ASSERT_TRUE(vtest::waitUntil([&] { return reloaded.state().has_value(); }, 3000));
    EXPECT_EQ(reloaded.state(), QStringLiteral("l7"));
    // A choice made before the stored one arrives wins
    restart();
    SelectedCallAccountNotifier early;
    // Chosen before the loop runs, so the read of l7 is certain to finish later than this choice.
    early.select(QStringLiteral("mine"));
    vtest::runFor(200); // the stored choice, read meanwhile, does not replace it
    EXPECT_EQ(early.state(), QStringLiteral("mine"));
}
