/*
 * Checks how a SIP account record turns into JSON and back, how it is copied and which defaults it
 * takes, and then how a repository stores such records. The tests of values build records in
 * memory and compare them mostly through their JSON form. The repository tests share a fixture
 * that puts a password vault over in-memory stores, so records land in a database file while
 * passwords go to the vault. They then query that file with plain SQL, which shows what was really
 * stored and not just what the repository reports.
 */
#include "accounts_test_support.h"
#include "features/account/data/account_repository.h"
#include "features/account/domain/sip_account_model.h"
#include "sip_types_json.h"

#include <chrono>

using namespace vintor;

using namespace accounts_test;

namespace {

// Sets just the id, domain and user name and leaves the other fields at their defaults. Two calls
// with the same arguments describe the same account, which lets a test build the expected value
// afresh instead of keeping the first one.
SipAccount account(const QString &id, const QString &user = QStringLiteral("201"))
{
    SipAccount::Fields f;
    f.id = id;
    f.domain = QStringLiteral("pbx.example");
    f.username = user;
    return SipAccount(std::move(f));
}

} // namespace

TEST(SipAccountModelJson, ToJson_KeysInOrderCentralOnlyWhenSet)
{
    const MorvaneDateTime created = MorvaneDateTime::local(2026, 3, 1, 9, 15, 2);
    const SipAccountModel withCentral(account(QStringLiteral("l1")), false, QStringLiteral("pbx-1"),
                                      created, created);
    const SipAccountModel without(account(QStringLiteral("l2")), true, std::nullopt, created,
                                  created);
    std::vector<std::string> keys;
    // The document needs a name because the loop walks over items() of it. Before C++23, a
    // temporary made inside the loop header would be destroyed before the first pass.
    const MorvaneJson json = withCentral.toJson();
    for (const auto &item : json.items())
        keys.push_back(item.key());
    // Comparing whole vectors checks the order and also that no further key is written.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "account", "autoRegister", "centralId",
                                              "createdAt", "updatedAt"}));
    // A local time is written without a zone mark and with three digits of milliseconds, even when
    // they are zero.
    EXPECT_EQ(withCentral.toJson()["createdAt"], "2026-03-01T09:15:02.000");
    EXPECT_EQ(withCentral.toJson()["account"], sipAccountToJson(account(QStringLiteral("l1"))));
    EXPECT_FALSE(without.toJson().contains("centralId"));
    // Reading it back gives the same record
    EXPECT_EQ(SipAccountModel::fromJson(withCentral.toJson()).toJson(), withCentral.toJson());
    EXPECT_EQ(SipAccountModel::fromJson(without.toJson()).toJson(), without.toJson());
}

TEST(SipAccountModelJson, FromJson_Defaults)
{
    // GIVEN a record without autoRegister, centralId, dates, and whose account has no id
    const auto before = MorvaneDateTime::now();
    const SipAccountModel model = SipAccountModel::fromJson(MorvaneJson::parse(
        R"({"id": "outer", "account": {"domain": "pbx.example", "username": "201"},
            "createdAt": "not a date"})"));
    // THEN it registers at start, has no central, takes the outer id and the reading time
    EXPECT_TRUE(model.autoRegister());
    EXPECT_FALSE(model.centralId());
    EXPECT_EQ(model.id(), QStringLiteral("outer"));
    EXPECT_EQ(model.account().id(), QStringLiteral("outer"));
    // The unreadable createdAt and the absent updatedAt both fall back to the time of reading. The
    // clock was read before fromJson ran, so a fallback may equal that value but not precede it.
    EXPECT_GE(model.createdAt(), before);
    EXPECT_GE(model.updatedAt(), before);
    // AND a null inner id also takes the outer one, a different inner id wins
    EXPECT_EQ(SipAccountModel::fromJson(MorvaneJson::parse(
                                            R"({"id": "o", "autoRegister": null,
                      "account": {"id": null, "domain": "d", "username": "u"}})"))
                  .id(),
              QStringLiteral("o"));
    EXPECT_EQ(SipAccountModel::fromJson(
                  MorvaneJson::parse(
                      R"({"id": "o", "account": {"id": "inner", "domain": "d", "username": "u"}})"))
                  .id(),
              QStringLiteral("inner"));
}

TEST(SipAccountModelJson, FromJson_BrokenRecords_Throw)
{
    // Each text has one fault: outer id absent, id not a string, account absent, account not an
    // object, domain absent, user name absent, autoRegister not a boolean, centralId not a string.
    // Unlike a bad date, none of these is replaced by a default.
    const char *cases[] = {
        R"({"account": {"domain": "d", "username": "u"}})",
        R"({"id": 5, "account": {"domain": "d", "username": "u"}})",
        R"({"id": "x"})",
        R"({"id": "x", "account": "text"})",
        R"({"id": "x", "account": {"username": "u"}})",
        R"({"id": "x", "account": {"domain": "d"}})",
        R"({"id": "x", "account": {"domain": "d", "username": "u"}, "autoRegister": "yes"})",
        R"({"id": "x", "account": {"domain": "d", "username": "u"}, "centralId": 3})",
    };
    // Parsing happens inside the checked expression, so a new case must be well-formed JSON.
    // Otherwise the exception would come from parse and say nothing about fromJson.
    for (const char *text : cases)
        EXPECT_ANY_THROW(SipAccountModel::fromJson(MorvaneJson::parse(text))) << text;
}

TEST(SipAccountModelValues, CopyWith_KeepsCreationAndUnsetValues)
{
    const MorvaneDateTime created = MorvaneDateTime::local(2026, 1, 1);
    const SipAccountModel model(account(QStringLiteral("l1")), true, QStringLiteral("c1"), created,
                                created);
    // An empty optional keeps the old account, while false is a value that was given and replaces
    // true. The central id is left out and stays "c1".
    const SipAccountModel copy = model.copyWith(std::nullopt, false);
    EXPECT_FALSE(copy.autoRegister());
    EXPECT_EQ(copy.centralId(), QStringLiteral("c1"));
    EXPECT_EQ(copy.createdAt(), created);
    // The model starts with both times equal, so a later update time shows that copyWith set it
    // anew. This relies on a system clock past 1 January 2026.
    EXPECT_GT(copy.updatedAt(), created);
    const SipAccountModel moved = model.copyWith(
        account(QStringLiteral("l1"), QStringLiteral("202")), std::nullopt, QStringLiteral("c2"));
    EXPECT_EQ(moved.account().username(), QStringLiteral("202"));
    EXPECT_EQ(moved.centralId(), QStringLiteral("c2"));
    EXPECT_TRUE(moved.autoRegister());
}

TEST(SipAccountModelValues, NewSipAccount_Defaults)
{
    const auto before = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const SipAccount fresh = newSipAccount();
    // This must hold before going on, because mid(4) below cuts off exactly the four characters of
    // "acc-".
    ASSERT_TRUE(fresh.id().startsWith(QStringLiteral("acc-")));
    bool isNumber = false;
    const qint64 micros = fresh.id().mid(4).toLongLong(&isNumber);
    EXPECT_TRUE(isNumber);
    EXPECT_GE(micros, before);
    // The number may lie at most ten seconds after the first clock reading. Together with the
    // lower bound this fixes the unit: a count of milliseconds would be far too small, one of
    // nanoseconds far too large.
    EXPECT_LT(micros - before, 10'000'000);
    // The id changes with every run, so it is spliced into the expected text. Unset account fields
    // are written as null here, whereas the record around the account leaves out an unset
    // centralId.
    EXPECT_EQ(sipAccountToJson(fresh),
              MorvaneJson::parse(R"({"id": ")" + fresh.id().toStdString() +
                                 R"(", "label": null, "tags": [], "domain": "", "port": 5060,
                                    "transport": "udp", "username": "", "authUsername": null,
                                    "displayName": null, "wsUrl": null,
                                    "codecs": ["PCMU", "PCMA"]})"));
    // made a microsecond apart, two accounts have ids of their own
    EXPECT_EQ(newSipAccount(1'766'000'000'000'000).id(), QStringLiteral("acc-1766000000000000"));
    EXPECT_NE(newSipAccount(1'766'000'000'000'001).id(), newSipAccount(1'766'000'000'000'000).id());
}

TEST(SipAccountModelValues, Policies_FixedAndOwn)
{
    // GIVEN the shipped configuration
    installShippedConfig();
    const SipAccountModel model(account(QStringLiteral("l1")));
    // THEN the record's own policy, read from the configuration, names vintor_settings.db and
    // is the fixed one in every field
    const StoragePolicy own = model.storagePolicy();
    // The literal name is checked as well, since comparing the two policies alone would also pass
    // if both held the same wrong name.
    EXPECT_EQ(own.databaseName, QStringLiteral("vintor_settings.db"));
    const StoragePolicy fixed = SipAccountModel::fixedPolicy();
    EXPECT_EQ(own.strategy, fixed.strategy);
    EXPECT_EQ(own.localDriver, fixed.localDriver);
    EXPECT_EQ(own.remoteDriver, fixed.remoteDriver);
    EXPECT_EQ(own.collectionName, fixed.collectionName);
    EXPECT_EQ(own.retentionDays, fixed.retentionDays);
    EXPECT_EQ(own.databaseName, fixed.databaseName);
}

namespace {

class AccountRepositoryTest : public ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        keychain = std::make_shared<MemorySecretStore>();
        // The lambdas are coroutines and capture nothing, so a suspended one cannot be left
        // pointing into a closure that is gone. The first always answers false and the second
        // ignores its argument.
        vault = std::make_shared<PasswordVault>(
            keychain, std::make_shared<MemorySecretStore>(),
            []() -> QCoro::Task<bool> { co_return false; },
            [](bool) -> QCoro::Task<void> { co_return; });
        repository = std::make_unique<AccountRepository>(vault);
    }
    // Shared with the vault, so a test can look at what the vault wrote.
    std::shared_ptr<MemorySecretStore> keychain;
    std::shared_ptr<PasswordVault> vault;
    std::unique_ptr<AccountRepository> repository;
};

/// A keychain that refuses every write.
class RefusingStore : public MemorySecretStore
{
public:
    QCoro::Task<void> write(QString, QString) override
    {
        throw SecretStoreError(QStringLiteral("keychain_locked"), QStringLiteral("locked"));
        // Never reached, but it makes the function a coroutine. The exception is therefore kept in
        // the task and thrown to whoever awaits it, not out of the call itself.
        co_return;
    }
};

} // namespace

TEST_F(AccountRepositoryTest, SaveLoadDelete_RecordsLiveInSettingsDatabase)
{
    // GIVEN three lines saved in an order unlike their creation, one with a password
    const SipAccountModel a(account(QStringLiteral("a")), true, QStringLiteral("c"),
                            MorvaneDateTime::local(2026, 1, 3));
    const SipAccountModel b(account(QStringLiteral("b")), false, std::nullopt,
                            MorvaneDateTime::local(2026, 1, 1));
    const SipAccountModel c(account(QStringLiteral("c")), true, QStringLiteral("c"),
                            MorvaneDateTime::local(2026, 1, 2));
    ASSERT_TRUE(await(repository->save(a, QStringLiteral("secreto-a"))).isSuccess());
    ASSERT_TRUE(await(repository->save(b)).isSuccess());
    // An empty password counts as none: reading it back below gives no value, not an empty string.
    ASSERT_TRUE(await(repository->save(c, QString())).isSuccess());
    // THEN the rows are in "sip_accounts" of vintor_settings.db, holding no password, and
    // nothing was written into vintor_app.db
    const auto rows = queryFile(databaseFile(QStringLiteral("vintor_settings.db")),
                                QStringLiteral("SELECT id, data FROM sip_accounts ORDER BY id"));
    // Stops the test here if rows are missing, because the next line indexes the first one.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], QStringLiteral("a"));
    for (const auto &row : rows)
        EXPECT_FALSE(row[1].contains(QStringLiteral("secreto"))) << row[1].toStdString();
    EXPECT_FALSE(QFile::exists(databaseFile(QStringLiteral("vintor_app.db"))));
    // AND after a restart they load oldest created first, and the password is in the vault only
    restart();
    const auto loaded = await(repository->loadAll());
    ASSERT_TRUE(loaded.isSuccess()) << loaded.toString().toStdString();
    QStringList order;
    for (const auto &line : loaded.value())
        order << line.id();
    // Creation days are 3 for a, 1 for b and 2 for c, giving b, c, a. That differs from both the
    // saving order and the order of ids, so neither can pass for sorting by date.
    EXPECT_EQ(order, (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    EXPECT_EQ(await(repository->readPassword(QStringLiteral("a"))), QStringLiteral("secreto-a"));
    EXPECT_EQ(await(repository->readPassword(QStringLiteral("c"))), std::nullopt);
    EXPECT_FALSE(keychain->secrets().value(QStringLiteral("sip_passwords")).isEmpty());
    // WHEN one is deleted
    ASSERT_TRUE(await(repository->remove(QStringLiteral("a"))).isSuccess());
    // THEN its row and its password are gone
    EXPECT_EQ(queryFile(databaseFile(QStringLiteral("vintor_settings.db")),
                        QStringLiteral("SELECT id FROM sip_accounts"))
                  .size(),
              2u);
    EXPECT_EQ(await(repository->readPassword(QStringLiteral("a"))), std::nullopt);
}

TEST_F(AccountRepositoryTest, LoadAll_OneBrokenRecord_FailsWholeLoad)
{
    // Besides giving the load one good record, this leaves the table in place for the raw INSERT
    // that follows.
    ASSERT_TRUE(
        await(repository->save(SipAccountModel(account(QStringLiteral("good"))))).isSuccess());
    // The inserted account has a domain but no user name, so its row is valid JSON that fromJson
    // rejects.
    storage_test::execFile(
        databaseFile(QStringLiteral("vintor_settings.db")),
        QStringLiteral("INSERT INTO sip_accounts (id, data, updated_at) VALUES "
                       "('bad', '{\"id\": \"bad\", \"account\": {\"domain\": \"d\"}}', "
                       "'2026-01-01T00:00:00.000')"));
    const auto loaded = await(repository->loadAll());
    ASSERT_TRUE(loaded.isError());
    EXPECT_EQ(loaded.failure().kindName(), QStringLiteral("StorageFailure"));
    EXPECT_EQ(loaded.failure().message(), QStringLiteral("No se pudieron leer las cuentas"));
    // The general message hides the detail, so the underlying error must travel along as the
    // cause.
    EXPECT_TRUE(loaded.failure().cause());
}

TEST_F(AccountRepositoryTest, Save_KeychainRefuses_KeychainFailurePassesThrough)
{
    // GIVEN a keychain that refuses writes
    auto refusing = std::make_shared<RefusingStore>();
    // A separate repository over the refusing vault; its records still go to the same database
    // file that is queried at the end.
    AccountRepository refused(std::make_shared<PasswordVault>(
        refusing, std::make_shared<MemorySecretStore>(),
        []() -> QCoro::Task<bool> { co_return false; },
        [](bool) -> QCoro::Task<void> { co_return; }));
    // WHEN a line is saved with a password
    const auto saved =
        await(refused.save(SipAccountModel(account(QStringLiteral("l1"))), QStringLiteral("pw")));
    // THEN the keychain's failure comes back unchanged and the record is already stored
    ASSERT_TRUE(saved.isError());
    EXPECT_TRUE(saved.failure().isKeychainFailure());
    EXPECT_EQ(saved.failure().message(),
              QStringLiteral("El llavero del sistema no deja guardar la contraseña"));
    EXPECT_FALSE(saved.failure().toString().contains(QStringLiteral("pw)")));
    // The one row shows that the record is written before the password and is not rolled back. A
    // caller that gets this error must expect an account without its password.
    EXPECT_EQ(queryFile(databaseFile(QStringLiteral("vintor_settings.db")),
                        QStringLiteral("SELECT id FROM sip_accounts"))
                  .size(),
              1u);
}
