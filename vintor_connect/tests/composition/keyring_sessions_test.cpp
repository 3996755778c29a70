// The lines' passwords across runs of the program whose keyring comes and goes, and replacing
// imports of lines whose password write the real stores refuse. The keyring is gnome-keyring,
// started, stopped and locked by the test on its private bus (with-dbus.sh); the lines are in
// SQLite, the holders are the application's own over a fake SIP engine.
#include "accounts_test_support.h"
#include "app/composition.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/account/data/file_secret_store.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/diagnostics/diagnostics.h"
#include "platform/app_paths.h"
#include "storage/async_primitives.h"

#include <vengine/application_identity.h>
#include <vengine/engine.h>
#include <vplugins/keychain_plugin.h>
#include <vtest/await.h>
#include <vtest/keyring.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

using namespace vintor;
using namespace accounts_test;

namespace {

const QString noKeyring = QStringLiteral("no hay llavero del sistema en esta sesión");

SipAccount account(const QString &id)
{
    SipAccount::Fields f;
    f.id = id;
    f.label = QStringLiteral("Línea ") + id;
    f.username = id;
    f.domain = QStringLiteral("pbx.example");
    return SipAccount(std::move(f));
}

QString passwordOf(const QString &id)
{
    return QStringLiteral("pw-") + id;
}

/// A real store that breaks for real (`breakStore`) just before the write (or removal) it is
/// told to refuse; the writes before it go through.
class BreakingStore : public SecretStore
{
public:
    BreakingStore(std::shared_ptr<SecretStore> real, std::function<void()> breakStore)
        : _real(std::move(real)), _break(std::move(breakStore))
    {
    }

    /// The `n`-th write or removal from now on is the first to meet the broken store.
    void breakAt(int n) { _writesBeforeBreak = n - 1; }
    /// Whether a write or removal has met the broken store.
    [[nodiscard]] bool broken() const { return _broken; }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        auto reading = _real->read(key);
        co_return co_await reading;
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        countWrite();
        auto writing = _real->write(key, value);
        co_await writing;
    }
    QCoro::Task<void> remove(QString key) override
    {
        countWrite();
        auto removing = _real->remove(key);
        co_await removing;
    }

private:
    void countWrite()
    {
        if (_writesBeforeBreak == 0) {
            _broken = true;
            _break();
        }
        if (_writesBeforeBreak >= 0)
            --_writesBeforeBreak;
    }

    std::shared_ptr<SecretStore> _real;
    std::function<void()> _break;
    int _writesBeforeBreak = -1;
    bool _broken = false;
};

/// One run of the program: the application's holders in a state scope over a fake engine.
/// Without a repository given, the lines' passwords are in the platform's keychain and the
/// plain file of the data folder, the mode in the settings, as in the program.
class ProgramRun
{
public:
    explicit ProgramRun(std::unique_ptr<AccountRepository> repository = nullptr)
    {
        auto fake = std::make_unique<FakeSipEngine>();
        engine = fake.get();
        sipEngineProvider.overrideWith(scope, std::move(fake));
        if (repository)
            accountRepositoryProvider.overrideWith(scope, std::move(repository));
        await(centralsProvider.read(scope)->loaded());
    }
    ~ProgramRun() { scope.dispose(); }

    AccountsNotifier *accounts() { return accountsProvider.read(scope); }
    SipController *controller() { return sipControllerProvider.read(scope); }
    AccountRepository *repository() { return accountRepositoryProvider.read(scope); }
    PlainPasswordStorageNotifier *plain() { return plainPasswordStorageProvider.read(scope); }
    void saveCentral()
    {
        await(centralsProvider.read(scope)->save(
            Central({QStringLiteral("pbx-1"), std::nullopt, QStringLiteral("pbx.example"), 5060,
                     SipTransport::udp, std::nullopt})));
    }
    bool registered(const QString &id)
    {
        return vtest::waitUntil([&] { return controller()->state().isRegistered(id); }, 5000);
    }
    RegistrationState registrationOf(const QString &id)
    {
        return controller()->state().registrationOf(id);
    }
    HealthCheck check(const QString &title)
    {
        const std::optional<QList<HealthCheck>> checks =
            await(healthChecksProvider.read(scope)->current());
        if (checks) {
            for (const HealthCheck &check : *checks) {
                if (check.title == title)
                    return check;
            }
        }
        ADD_FAILURE() << "no check " << title.toStdString();
        return {};
    }

    StateScope scope;
    FakeSipEngine *engine = nullptr;
};

class KeyringSessionsTest : public ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        ASSERT_TRUE(_folder.isValid());
        vplugins::registerKeychainStoragePlugin(
            _uiEngine.plugins()->registrarForPlugin(QStringLiteral("KeychainStoragePlugin")));
    }
    void TearDown() override
    {
        keyring.stop();
        ShippedConfigTest::TearDown();
    }

    [[nodiscard]] QString storedVault() const
    {
        return keyring.lookup(vengine::applicationIdentity().keychainService,
                              QStringLiteral("sip_passwords"));
    }

    QTemporaryDir _folder;
    vengine::Engine _uiEngine;
    vtest::Keyring keyring{_folder.path()};
};

} // namespace

TEST_F(KeyringSessionsTest, RunWithoutKeyring_SaysWhyAndKeepsTheKeychainsPasswords)
{
    // GIVEN a run with the keyring: two lines registered, their passwords in the keychain
    ASSERT_TRUE(keyring.start()) << keyring.log().toStdString();
    {
        ProgramRun run;
        run.saveCentral();
        for (const char *id : {"L1", "L2"})
            ASSERT_TRUE(
                await(run.accounts()->save(account(QString::fromUtf8(id)), QStringLiteral("pbx-1"),
                                           passwordOf(QString::fromUtf8(id)), true))
                    .isSuccess());
        EXPECT_TRUE(run.registered(QStringLiteral("L2")));
    }

    // WHEN the program starts with no keyring on the bus
    keyring.stop();
    restart();
    {
        ProgramRun run;
        await(run.accounts()->bootstrap());
        // THEN each line says why it did not register
        for (const char *id : {"L1", "L2"}) {
            EXPECT_EQ(
                run.registrationOf(QString::fromUtf8(id)),
                RegistrationState(RegistrationStatus::failed,
                                  QStringLiteral("No se pudo leer la contraseña: ") + noKeyring))
                << id;
        }
        EXPECT_TRUE(run.engine->passwords().isEmpty());
        // AND the health checks say the passwords cannot be read, never that all is well
        const HealthCheck passwords = run.check(QStringLiteral("Contraseñas SIP"));
        EXPECT_EQ(passwords.level, HealthLevel::error);
        EXPECT_EQ(passwords.detail,
                  QStringLiteral("No se pueden leer las contraseñas guardadas: ") + noKeyring +
                      QLatin1Char('.'));
        const HealthCheck lines = run.check(QStringLiteral("Líneas"));
        EXPECT_EQ(lines.level, HealthLevel::error);
        EXPECT_TRUE(lines.detail.contains(QStringLiteral(
            "Línea L1: No se pudo leer la contraseña: no hay llavero del sistema en esta sesión")))
            << lines.detail.toStdString();
        EXPECT_TRUE(lines.fix->contains(QStringLiteral("mirá Contraseñas SIP")));

        // WHEN a new line is saved, the keychain refuses, and the user takes the plain file
        const Result<void> refused =
            await(run.accounts()->save(account(QStringLiteral("L3")), QStringLiteral("pbx-1"),
                                       passwordOf(QStringLiteral("L3")), true));
        ASSERT_TRUE(refused.isError());
        EXPECT_TRUE(refused.failure().isKeychainFailure());
        const Result<void> plain = await(run.plain()->set(true, PasswordVault::Unread::leave));
        ASSERT_TRUE(plain.isSuccess()) << plain.toString().toStdString();
        ASSERT_TRUE(
            await(run.accounts()->save(account(QStringLiteral("L3")), QStringLiteral("pbx-1"),
                                       passwordOf(QStringLiteral("L3")), true))
                .isSuccess());
        EXPECT_TRUE(run.registered(QStringLiteral("L3")));
    }

    // WHEN the program starts with the keyring again
    ASSERT_TRUE(keyring.start()) << keyring.log().toStdString();
    restart();
    {
        ProgramRun run;
        await(run.accounts()->bootstrap());
        // THEN every line registers at once, each with its password from the store that holds
        // it: the keychain for the two it kept, the file for the new one
        for (const char *id : {"L1", "L2", "L3"}) {
            EXPECT_TRUE(run.registered(QString::fromUtf8(id))) << id;
            EXPECT_EQ(run.engine->passwords().value(QString::fromUtf8(id)),
                      passwordOf(QString::fromUtf8(id)));
        }
        // AND the passwords check says where they are, with the move to where the mode says
        const HealthCheck both = run.check(QStringLiteral("Contraseñas SIP"));
        EXPECT_EQ(both.level, HealthLevel::warning);
        EXPECT_EQ(both.detail,
                  QStringLiteral("Se guardan SIN CIFRAR en un archivo de esta computadora, pero "
                                 "el llavero del sistema todavía guarda 2 contraseñas de otras "
                                 "líneas; se usan desde ahí."));
        EXPECT_EQ(both.action, HealthAction::gatherInPlainFile);
        EXPECT_EQ(run.check(QStringLiteral("Líneas")).level, HealthLevel::ok);

        // WHEN the user takes that action
        const Result<void> gathered = await(run.repository()->vault()->gatherPasswords());
        ASSERT_TRUE(gathered.isSuccess()) << gathered.toString().toStdString();
        // THEN the file holds every password, the keychain none, and the check says plain
        EXPECT_TRUE(storedVault().isEmpty());
        const MorvaneJson file = MorvaneJson::parse(
            vtest::fileText(appDataDir() + QStringLiteral("/passwords.json")).toStdString());
        EXPECT_EQ(MorvaneJson::parse(file.at("sip_passwords").get<std::string>()),
                  MorvaneJson::parse(R"({"L1":"pw-L1","L2":"pw-L2","L3":"pw-L3"})"));
        EXPECT_EQ(run.check(QStringLiteral("Contraseñas SIP")).detail,
                  QStringLiteral("Se guardan SIN CIFRAR en un archivo de esta computadora."));
    }

    // WHEN the user goes back to the keychain
    restart();
    {
        ProgramRun run;
        await(run.accounts()->bootstrap());
        EXPECT_TRUE(run.registered(QStringLiteral("L3")));
        const Result<void> back = await(run.plain()->set(false));
        ASSERT_TRUE(back.isSuccess()) << back.toString().toStdString();
        // THEN the keychain holds every password: those the run without it could not read,
        // and the one kept in the file meanwhile; the file is gone
        EXPECT_EQ(MorvaneJson::parse(storedVault().toStdString()),
                  MorvaneJson::parse(R"({"L1":"pw-L1","L2":"pw-L2","L3":"pw-L3"})"));
        EXPECT_TRUE(vtest::waitUntil(
            [] { return !QFile::exists(appDataDir() + QStringLiteral("/passwords.json")); }));
    }

    // AND at the next start every line registers with its own password
    restart();
    ProgramRun run;
    await(run.accounts()->bootstrap());
    for (const char *id : {"L1", "L2", "L3"}) {
        EXPECT_TRUE(run.registered(QString::fromUtf8(id))) << id;
        EXPECT_EQ(run.engine->passwords().value(QString::fromUtf8(id)),
                  passwordOf(QString::fromUtf8(id)));
    }
    EXPECT_EQ(run.check(QStringLiteral("Contraseñas SIP")).detail,
              QStringLiteral("En el llavero del sistema"));
}

namespace {

struct RefusedImport
{
    const char *what;
    bool plain;
    /// Which of the import's password writes meets the broken store.
    int refusedWrite;
    /// The import's failure; none when it goes through.
    std::optional<QString> failure;
};

void PrintTo(const RefusedImport &c, std::ostream *out)
{
    *out << c.what;
}

class RefusedImportTest : public KeyringSessionsTest,
                          public ::testing::WithParamInterface<RefusedImport>
{
protected:
    /// The vault of the program, over the real keychain and a real plain file, with the mode
    /// the case uses; both stores break when told to.
    std::unique_ptr<AccountRepository> repository(std::shared_ptr<BreakingStore> *breaking)
    {
        auto keychain = std::make_shared<BreakingStore>(SecretStore::platform(),
                                                        [this] { ASSERT_TRUE(keyring.lock()); });
        auto file = std::make_shared<BreakingStore>(std::make_shared<FileSecretStore>(plainFile()),
                                                    [this] { breakPlainFolder(); });
        if (breaking)
            *breaking = GetParam().plain ? file : keychain;
        const bool plain = GetParam().plain;
        return std::make_unique<AccountRepository>(std::make_shared<PasswordVault>(
            keychain, file, [plain]() -> QCoro::Task<bool> { co_return plain; },
            [](bool) -> QCoro::Task<void> { co_return; }));
    }
    [[nodiscard]] QString plainFolder() const { return _folder.filePath(QStringLiteral("plain")); }
    [[nodiscard]] QString plainFile() const
    {
        return plainFolder() + QStringLiteral("/passwords.json");
    }
    /// The plain file's folder taken away and a file put in its place: the store can no longer
    /// read or write its file.
    void breakPlainFolder()
    {
        ASSERT_TRUE(QDir().rename(plainFolder(), plainFolder() + QStringLiteral(".away")));
        QFile blocker(plainFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    /// The store as it was before it broke: the folder back, the keyring unlocked again.
    void mendStores()
    {
        if (QFileInfo(plainFolder()).isFile()) {
            ASSERT_TRUE(QFile::remove(plainFolder()));
            ASSERT_TRUE(QDir().rename(plainFolder() + QStringLiteral(".away"), plainFolder()));
        }
        ASSERT_TRUE(keyring.start()) << keyring.log().toStdString();
    }
};

} // namespace

TEST_P(RefusedImportTest, ImportReplace_StoreRefusesAPasswordWrite_LinesAndPasswordsTogether)
{
    const RefusedImport &c = GetParam();
    // GIVEN two registered lines with their passwords in the case's store
    ASSERT_TRUE(keyring.start()) << keyring.log().toStdString();
    const QString settingsDb = databaseFile(QStringLiteral("vintor_settings.db"));
    std::vector<QStringList> storedBefore;
    {
        std::shared_ptr<BreakingStore> breaking;
        ProgramRun run(repository(&breaking));
        run.saveCentral();
        for (const char *id : {"a", "b"})
            ASSERT_TRUE(
                await(run.accounts()->save(account(QString::fromUtf8(id)), QStringLiteral("pbx-1"),
                                           passwordOf(QString::fromUtf8(id)), true))
                    .isSuccess());
        ASSERT_TRUE(run.registered(QStringLiteral("b")));
        storedBefore =
            queryFile(settingsDb, QStringLiteral("SELECT * FROM sip_accounts ORDER BY id"));

        // WHEN four lines with their passwords replace them, and the store refuses one of the
        // import's writes
        QList<SipAccountModel> lines;
        QHash<QString, QString> passwords;
        for (const char *id : {"n1", "n2", "n3", "n4"}) {
            lines.append(
                SipAccountModel(account(QString::fromUtf8(id)), true, QStringLiteral("pbx-1")));
            passwords.insert(QString::fromUtf8(id), passwordOf(QString::fromUtf8(id)));
        }
        breaking->breakAt(c.refusedWrite);
        const Result<int> imported = await(run.accounts()->import(lines, passwords, true));
        // The import is judged only over a store that broke when the case says: a keyring that
        // could not be locked would let the write through.
        ASSERT_FALSE(HasFatalFailure()) << "the store did not break";
        ASSERT_TRUE(breaking->broken()) << "no write of the import met the broken store";

        if (c.failure) {
            // THEN the import fails with the store's refusal and nothing changed: the lines,
            // their passwords and their registrations are those before
            ASSERT_TRUE(imported.isError());
            EXPECT_EQ(imported.failure().message(), *c.failure);
            EXPECT_EQ(ids(run.accounts()->state()),
                      (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
            EXPECT_EQ(
                queryFile(settingsDb, QStringLiteral("SELECT * FROM sip_accounts ORDER BY id")),
                storedBefore);
            EXPECT_EQ(await(run.repository()->readPassword(QStringLiteral("a"))),
                      passwordOf(QStringLiteral("a")));
            EXPECT_EQ(await(run.repository()->readPassword(QStringLiteral("n1"))), std::nullopt);
            EXPECT_TRUE(run.controller()->state().isRegistered(QStringLiteral("a")));
        } else {
            // THEN the import is whole: the new lines are stored with their passwords (what
            // is left behind is passwords of lines that are gone)
            ASSERT_TRUE(imported.isSuccess()) << imported.toString().toStdString();
            EXPECT_EQ(ids(run.accounts()->state()),
                      (QStringList{QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3"),
                                   QStringLiteral("n4")}));
            for (const char *id : {"n1", "n2", "n3", "n4"})
                EXPECT_EQ(await(run.repository()->readPassword(QString::fromUtf8(id))),
                          passwordOf(QString::fromUtf8(id)))
                    << id;
        }
    }

    // AND after a restart, with the store working again, the lines that are stored register
    // with their own passwords
    mendStores();
    restart();
    ProgramRun run(repository(nullptr));
    await(run.accounts()->bootstrap());
    const QStringList expected = c.failure
                                     ? QStringList{QStringLiteral("a"), QStringLiteral("b")}
                                     : QStringList{QStringLiteral("n1"), QStringLiteral("n2"),
                                                   QStringLiteral("n3"), QStringLiteral("n4")};
    EXPECT_EQ(ids(run.accounts()->state()), expected);
    for (const QString &id : expected) {
        EXPECT_TRUE(run.registered(id)) << id.toStdString();
        EXPECT_EQ(run.engine->passwords().value(id), passwordOf(id)) << id.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, RefusedImportTest,
    ::testing::Values(
        RefusedImport{"KeychainLockedAtFirstWrite", false, 1,
                      QStringLiteral("El llavero del sistema no deja guardar la contraseña")},
        RefusedImport{"KeychainLockedAtSecondWrite", false, 2, std::nullopt},
        RefusedImport{"PlainFileGoneAtFirstWrite", true, 1,
                      QStringLiteral("No se pudo guardar la contraseña")},
        RefusedImport{"PlainFileGoneAtSecondWrite", true, 2, std::nullopt}),
    [](const ::testing::TestParamInfo<RefusedImport> &info) {
        return std::string(info.param.what);
    });

namespace {

/// A real store whose `n`-th write or removal from now on never ends, as in a program killed
/// there: before the store is reached, or once it has done it. Once released (the program is
/// gone), every operation fails without reaching the store.
class HaltingStore : public SecretStore
{
public:
    explicit HaltingStore(std::shared_ptr<SecretStore> real) : _real(std::move(real)) {}

    void haltAt(int n, bool afterTheStore)
    {
        _writesBeforeHalt = n - 1;
        _afterTheStore = afterTheStore;
    }
    [[nodiscard]] bool halted() const { return _halted; }
    void release()
    {
        _released = true;
        if (_gate)
            _gate->complete();
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        refuseWhenGone();
        auto reading = _real->read(key);
        co_return co_await reading;
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        refuseWhenGone();
        const bool halt = haltsHere();
        if (halt && !_afterTheStore) {
            auto halting = haltForEver();
            co_await halting;
        }
        auto writing = _real->write(key, value);
        co_await writing;
        if (halt) {
            auto halting = haltForEver();
            co_await halting;
        }
    }
    QCoro::Task<void> remove(QString key) override
    {
        refuseWhenGone();
        const bool halt = haltsHere();
        if (halt && !_afterTheStore) {
            auto halting = haltForEver();
            co_await halting;
        }
        auto removing = _real->remove(key);
        co_await removing;
        if (halt) {
            auto halting = haltForEver();
            co_await halting;
        }
    }

private:
    void refuseWhenGone() const
    {
        if (_released)
            throw SecretStoreError(QStringLiteral("gone"), QStringLiteral("the program is gone"));
    }
    bool haltsHere()
    {
        if (_writesBeforeHalt < 0)
            return false;
        return _writesBeforeHalt-- == 0;
    }
    QCoro::Task<void> haltForEver()
    {
        _halted = true;
        _gate = morvane_async::SharedCompletion<void>::create();
        auto waiting = _gate->wait();
        co_await waiting;
        refuseWhenGone();
    }

    std::shared_ptr<SecretStore> _real;
    int _writesBeforeHalt = -1;
    bool _afterTheStore = false;
    bool _halted = false;
    bool _released = false;
    std::shared_ptr<morvane_async::SharedCompletion<void>> _gate;
};

struct KilledImport
{
    const char *what;
    bool plain;
    /// The import's write or removal of a password store at which the program is killed.
    int killedAt;
    /// Killed once the store has done it, else before it reaches the store.
    bool afterTheStore;
    /// Which set of lines the next start finds: the new one, else the one before.
    bool newSet;
};

void PrintTo(const KilledImport &c, std::ostream *out)
{
    *out << c.what;
}

constexpr int importedLines = 40;

QString lineId(int i)
{
    return QStringLiteral("L-") + QString::number(i);
}

/// The line `i` of a set ("A" before, "B" imported): the same id in both, its own user.
SipAccountModel lineOf(const QString &set, int i)
{
    SipAccount::Fields f;
    f.id = lineId(i);
    f.label = QStringLiteral("Línea ") + QString::number(i);
    f.username = set.toLower() + QLatin1Char('-') + QString::number(i);
    f.domain = QStringLiteral("pbx.example");
    return SipAccountModel(SipAccount(std::move(f)), true, QStringLiteral("pbx-1"));
}

QString passwordOf(const QString &set, int i)
{
    return QStringLiteral("pw-") + set + QLatin1Char('-') + QString::number(i);
}

class KilledImportTest : public KeyringSessionsTest
{
protected:
    [[nodiscard]] QString plainFolder() const { return _folder.filePath(QStringLiteral("plain")); }
    [[nodiscard]] QString plainFile() const
    {
        return plainFolder() + QStringLiteral("/passwords.json");
    }
    /// The program's vault over the real keychain and plain file, with the case's mode; the
    /// store in use halts when told to.
    std::unique_ptr<AccountRepository> haltingRepository(std::shared_ptr<HaltingStore> *halting)
    {
        const bool plain = _plain;
        std::shared_ptr<SecretStore> keychain = SecretStore::platform();
        std::shared_ptr<SecretStore> file = std::make_shared<FileSecretStore>(plainFile());
        if (halting) {
            *halting = std::make_shared<HaltingStore>(plain ? file : keychain);
            (plain ? file : keychain) = *halting;
        }
        return std::make_unique<AccountRepository>(std::make_shared<PasswordVault>(
            keychain, file, [plain]() -> QCoro::Task<bool> { co_return plain; },
            [](bool) -> QCoro::Task<void> { co_return; }));
    }
    /// What the store in use holds under `key`, read past the program.
    [[nodiscard]] QString storedSecret(const QString &key) const
    {
        if (!_plain)
            return keyring.lookup(vengine::applicationIdentity().keychainService, key);
        const MorvaneJson secrets =
            MorvaneJson::parse(fileText(plainFile()).toStdString(), nullptr, false);
        return secrets.is_object() && secrets.contains(key.toStdString())
                   ? QString::fromStdString(secrets[key.toStdString()].get<std::string>())
                   : QString();
    }
    static QString fileText(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool _plain = false;
};

class KilledImportCases : public KilledImportTest,
                          public ::testing::WithParamInterface<KilledImport>
{
};

} // namespace

// GIVEN 40 registered lines with their passwords WHEN a replacing import of 40 lines with the
// same ids, other users and other passwords is cut short at one of its steps, as by a kill, and
// the program starts again over the same files THEN the start finds the lines before whole or
// the imported ones whole, each registering with its own password, and nothing of the import is
// left staged.
TEST_P(KilledImportCases, ImportReplace_KilledAtAStep_NextStartFindsOneSetWhole)
{
    const KilledImport &c = GetParam();
    _plain = c.plain;
    ASSERT_TRUE(keyring.start()) << keyring.log().toStdString();
    QDir().mkpath(plainFolder());
    std::shared_ptr<HaltingStore> halting;
    QCoro::Task<Result<int>> importing = [&] {
        auto run = std::make_unique<ProgramRun>(haltingRepository(&halting));
        run->saveCentral();
        QList<SipAccountModel> before;
        for (int i = 0; i < importedLines; ++i)
            before << lineOf(QStringLiteral("A"), i);
        QHash<QString, QString> passwordsBefore;
        for (int i = 0; i < importedLines; ++i)
            passwordsBefore.insert(lineId(i), passwordOf(QStringLiteral("A"), i));
        EXPECT_TRUE(await(run->accounts()->import(before, passwordsBefore, true)).isSuccess());
        QList<SipAccountModel> lines;
        QHash<QString, QString> passwords;
        for (int i = 0; i < importedLines; ++i) {
            lines << lineOf(QStringLiteral("B"), i);
            passwords.insert(lineId(i), passwordOf(QStringLiteral("B"), i));
        }
        halting->haltAt(c.killedAt, c.afterTheStore);
        QCoro::Task<Result<int>> task = run->accounts()->import(lines, passwords, true);
        EXPECT_TRUE(vtest::waitUntil([&] { return halting->halted(); }, 20000))
            << "the import never reached the step";
        // The program is gone: nothing of its memory is left.
        run.reset();
        return task;
    }();
    if (HasFailure())
        return;

    restart();
    {
        ProgramRun run(haltingRepository(nullptr));
        await(run.accounts()->bootstrap());
        const QString set = c.newSet ? QStringLiteral("B") : QStringLiteral("A");
        ASSERT_EQ(run.accounts()->state().size(), importedLines);
        for (int i = 0; i < importedLines; ++i) {
            const std::optional<SipAccountModel> line = run.accounts()->byId(lineId(i));
            ASSERT_TRUE(line) << i;
            EXPECT_EQ(line->account().username(), lineOf(set, i).account().username());
            EXPECT_TRUE(run.registered(lineId(i))) << i;
            EXPECT_EQ(run.engine->passwords().value(lineId(i)).toStdString(),
                      passwordOf(set, i).toStdString())
                << lineId(i).toStdString() << " (" << line->account().username().toStdString()
                << ")";
        }
        EXPECT_TRUE(storedSecret(QStringLiteral("sip_passwords_import")).isEmpty());
        EXPECT_TRUE(queryFile(databaseFile(QStringLiteral("vintor_settings.db")),
                              QStringLiteral("SELECT id FROM sip_account_imports"))
                        .empty());
    }
    // The program killed mid-import is let go only now: what it still had to do fails.
    halting->release();
    EXPECT_TRUE(vtest::waitUntil([&] { return importing.isReady(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KilledImportCases,
    ::testing::Values(
        KilledImport{"Keychain_PasswordsStaged_LinesNotCommitted", false, 1, true, false},
        KilledImport{"Keychain_LinesCommitted_VaultNotWritten", false, 2, false, true},
        KilledImport{"Keychain_VaultWritten_StagedNotRemoved", false, 2, true, true},
        KilledImport{"Keychain_StagedRemoved_MarkNotCleared", false, 3, true, true},
        KilledImport{"PlainFile_PasswordsStaged_LinesNotCommitted", true, 1, true, false},
        KilledImport{"PlainFile_LinesCommitted_VaultNotWritten", true, 2, false, true},
        KilledImport{"PlainFile_VaultWritten_StagedNotRemoved", true, 2, true, true},
        KilledImport{"PlainFile_StagedRemoved_MarkNotCleared", true, 3, true, true}),
    [](const ::testing::TestParamInfo<KilledImport> &info) {
        return std::string(info.param.what);
    });

namespace {

/// The real plain file, whose removal of the vault fails while told to (as a folder that does
/// not let the file go would make it fail).
class StubbornFileStore : public FileSecretStore
{
public:
    using FileSecretStore::FileSecretStore;

    bool refuseRemoval = false;
    int removals = 0;

    QCoro::Task<void> remove(QString key) override
    {
        ++removals;
        if (refuseRemoval)
            throw SecretStoreError(QStringLiteral("file_error"),
                                   QStringLiteral("Cannot delete passwords.json: busy"));
        auto removing = FileSecretStore::remove(key);
        co_await removing;
    }
};

std::unique_ptr<AccountRepository> repositoryOver(std::shared_ptr<SecretStore> plainStore)
{
    return std::make_unique<AccountRepository>(
        std::make_shared<PasswordVault>(SecretStore::platform(), std::move(plainStore)));
}

QString plainFilePath()
{
    return appDataDir() + QStringLiteral("/passwords.json");
}

} // namespace

TEST_F(KeyringSessionsTest, MoveToKeychain_FileRemovalFails_TriedAgainUntilGoneAndTold)
{
    // GIVEN two lines whose passwords are in the plain file
    ASSERT_TRUE(keyring.start()) << keyring.log().toStdString();
    auto file = std::make_shared<StubbornFileStore>(plainFilePath());
    {
        ProgramRun run(repositoryOver(file));
        run.saveCentral();
        ASSERT_TRUE(await(run.plain()->set(true)).isSuccess());
        for (const char *id : {"L1", "L2"})
            ASSERT_TRUE(
                await(run.accounts()->save(account(QString::fromUtf8(id)), QStringLiteral("pbx-1"),
                                           passwordOf(QString::fromUtf8(id)), true))
                    .isSuccess());

        // WHEN they move to the keychain and removing the file fails
        file->refuseRemoval = true;
        ASSERT_TRUE(await(run.plain()->set(false)).isSuccess());
        ASSERT_TRUE(vtest::waitUntil([&] { return file->removals >= 1; }));
        EXPECT_EQ(MorvaneJson::parse(storedVault().toStdString()),
                  MorvaneJson::parse(R"({"L1":"pw-L1","L2":"pw-L2"})"));
        ASSERT_TRUE(QFile::exists(plainFilePath()));

        // THEN the passwords check says a plain file still holds them, with its fix
        const HealthCheck left = run.check(QStringLiteral("Contraseñas SIP"));
        EXPECT_EQ(left.level, HealthLevel::warning);
        EXPECT_EQ(left.detail,
                  QStringLiteral("Se usa el llavero del sistema, pero un archivo de esta "
                                 "computadora todavía guarda las contraseñas SIN CIFRAR: no se "
                                 "pudo borrar."));
        EXPECT_EQ(left.fix, QStringLiteral("La app vuelve a intentar borrarlo al abrirse y en cada "
                                           "revisión. Si sigue, borrá a mano el archivo ") +
                                plainFilePath() + QLatin1Char('.'));
        EXPECT_TRUE(QFile::exists(plainFilePath()));

        // WHEN the file can be removed again THEN the next check removes it and is content
        file->refuseRemoval = false;
        EXPECT_EQ(run.check(QStringLiteral("Contraseñas SIP")).detail,
                  QStringLiteral("En el llavero del sistema"));
        EXPECT_FALSE(QFile::exists(plainFilePath()));
    }
}

TEST_F(KeyringSessionsTest, FileLeftByAFailedRemoval_NextStartRemovesIt)
{
    // GIVEN a move to the keychain whose removal of the file failed in the last run
    ASSERT_TRUE(keyring.start()) << keyring.log().toStdString();
    {
        auto file = std::make_shared<StubbornFileStore>(plainFilePath());
        ProgramRun run(repositoryOver(file));
        run.saveCentral();
        ASSERT_TRUE(await(run.plain()->set(true)).isSuccess());
        ASSERT_TRUE(
            await(run.accounts()->save(account(QStringLiteral("L1")), QStringLiteral("pbx-1"),
                                       passwordOf(QStringLiteral("L1")), true))
                .isSuccess());
        file->refuseRemoval = true;
        ASSERT_TRUE(await(run.plain()->set(false)).isSuccess());
        ASSERT_TRUE(vtest::waitUntil([&] { return file->removals >= 1; }));
    }
    ASSERT_TRUE(QFile::exists(plainFilePath()));

    // WHEN the program starts again (its lines, then the look at the store not in use)
    restart();
    ProgramRun run;
    await(run.accounts()->bootstrap());
    EXPECT_EQ(await(run.repository()->vault()->tidyOtherStore()), PasswordVault::OtherStore{});

    // THEN the line registers with its password from the keychain, and the file is gone
    EXPECT_TRUE(run.registered(QStringLiteral("L1")));
    EXPECT_TRUE(vtest::waitUntil([] { return !QFile::exists(plainFilePath()); }));
    EXPECT_EQ(MorvaneJson::parse(storedVault().toStdString()),
              MorvaneJson::parse(R"({"L1":"pw-L1"})"));
}

namespace {

struct UnreadableKeychain
{
    const char *what;
    /// Locked (else stopped: no Secret Service on the bus).
    bool locked;
    const char *why;
};

void PrintTo(const UnreadableKeychain &c, std::ostream *out)
{
    *out << c.what;
}

class UnreadableKeychainMoveTest : public KeyringSessionsTest,
                                   public ::testing::WithParamInterface<UnreadableKeychain>
{
};

} // namespace

TEST_P(UnreadableKeychainMoveTest, SwitchToPlain_NothingChangesAndSaysWhy)
{
    const UnreadableKeychain &c = GetParam();
    // GIVEN two lines whose passwords are in the keychain
    ASSERT_TRUE(keyring.start()) << keyring.log().toStdString();
    {
        ProgramRun run;
        run.saveCentral();
        for (const char *id : {"L1", "L2"})
            ASSERT_TRUE(
                await(run.accounts()->save(account(QString::fromUtf8(id)), QStringLiteral("pbx-1"),
                                           passwordOf(QString::fromUtf8(id)), true))
                    .isSuccess());
    }

    // WHEN the program starts with a keychain it cannot read and the user switches to plain
    // storage
    if (c.locked)
        ASSERT_TRUE(keyring.lock());
    else
        keyring.stop();
    restart();
    {
        ProgramRun run;
        await(run.accounts()->bootstrap());
        const Result<void> moved = await(run.plain()->set(true));

        // THEN the move fails and says why, the switch stays on the keychain, and no file is
        // made
        ASSERT_TRUE(moved.isError());
        EXPECT_EQ(moved.failure().message(),
                  QStringLiteral("No se pudieron leer las contraseñas del llavero del sistema: ") +
                      QString::fromUtf8(c.why));
        EXPECT_FALSE(run.plain()->state());
        EXPECT_FALSE(await(run.repository()->plainStorage()));
        EXPECT_FALSE(QFile::exists(plainFilePath()));
    }

    // AND with the keychain back, the next start registers each line with its own password
    ASSERT_TRUE(keyring.start()) << keyring.log().toStdString();
    restart();
    ProgramRun run;
    await(run.accounts()->bootstrap());
    EXPECT_FALSE(run.plain()->state());
    for (const char *id : {"L1", "L2"}) {
        EXPECT_TRUE(run.registered(QString::fromUtf8(id))) << id;
        EXPECT_EQ(run.engine->passwords().value(QString::fromUtf8(id)),
                  passwordOf(QString::fromUtf8(id)));
    }
    EXPECT_EQ(run.check(QStringLiteral("Contraseñas SIP")).detail,
              QStringLiteral("En el llavero del sistema"));
}

INSTANTIATE_TEST_SUITE_P(
    Keychains, UnreadableKeychainMoveTest,
    ::testing::Values(UnreadableKeychain{"NoSecretService", false,
                                         "no hay llavero del sistema en esta sesión"},
                      UnreadableKeychain{"Locked", true, "el llavero del sistema está bloqueado"}),
    [](const ::testing::TestParamInfo<UnreadableKeychain> &info) {
        return std::string(info.param.what);
    });
