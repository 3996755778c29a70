// The lines' start: the lines registered first, then the password store not in use tidied,
// and passwords found in both stores told once, in the log and to the frame.
#include "accounts_test_support.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/account/data/lines_start.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/diagnostics/diagnostics.h"
#include "value_holder.h"
#include <vtest/await.h>

#include <QCoroSignal>

#include <gtest/gtest.h>

using namespace vintor;
using namespace accounts_test;

namespace {

const QString warning = QStringLiteral(
    "Hay contraseñas SIP en el llavero del sistema y en un archivo sin cifrar: se usan las de los "
    "dos. Juntalas desde Ajustes → Estado de la app → Contraseñas SIP.");

SipAccount account(const QString &id)
{
    SipAccount::Fields f;
    f.id = id;
    f.domain = QStringLiteral("pbx.example");
    f.username = id;
    return SipAccount(std::move(f));
}

/// A password store whose reads wait until the test opens its gate (a store whose keyring
/// is slow to answer).
class GatedStore : public MemorySecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++waiting;
        if (!gate.state()) {
            auto opening = qCoro(&gate, &ValueHolderBase::stateChanged);
            co_await opening;
        }
        auto reading = MemorySecretStore::read(std::move(key));
        co_return co_await reading;
    }

    ValueHolder<bool> gate{false};
    int waiting = 0;
};

/// How often the log holds `text`.
qsizetype logged(const QString &text)
{
    qsizetype n = 0;
    for (const auto &entry : DiagnosticLog::instance()->entries())
        n += entry.message().contains(text);
    return n;
}

/// A stored line "a" with its password in the keychain (the store in use) and the plain file
/// beside it, over the real accounts notifier, call controller and a fake engine.
class LinesStartTest : public ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        vault = std::make_shared<PasswordVault>(
            keychain, plainFile, []() -> QCoro::Task<bool> { co_return false; },
            [](bool) -> QCoro::Task<void> { co_return; });
        repository = std::make_unique<AccountRepository>(vault);
        ASSERT_TRUE(vtest::await(repository->save(SipAccountModel(account(QStringLiteral("a"))),
                                                  QStringLiteral("pw-a")))
                        .isSuccess());
        controller = std::make_unique<SipController>(
            &engine, [](const QString &) { return false; },
            [](const QString &, CallDirection) { return SipController::StartMuting(); });
        centrals = std::make_unique<CentralsNotifier>();
        vtest::await(centrals->loaded());
        accounts =
            std::make_unique<AccountsNotifier>(repository.get(), centrals.get(), controller.get());
        (void)DiagnosticLog::instance()->entries(); // the log exists before the start writes
    }
    void TearDown() override
    {
        accounts.reset();
        centrals.reset();
        controller.reset();
        ShippedConfigTest::TearDown();
    }

    /// Starts the lines; the warnings told, each with the registrations asked for until then.
    QList<std::pair<QString, qsizetype>> started()
    {
        QList<std::pair<QString, qsizetype>> told;
        vtest::await(startLines(accounts.get(), vault, [&](const QString &text) {
            told.append({text, engine.operationsNamed(QStringLiteral("register")).size()});
        }));
        return told;
    }

    FakeSipEngine engine;
    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    std::shared_ptr<GatedStore> plainFile = [] {
        auto store = std::make_shared<GatedStore>();
        store->gate.set(true);
        return store;
    }();
    std::shared_ptr<PasswordVault> vault;
    std::unique_ptr<AccountRepository> repository;
    std::unique_ptr<SipController> controller;
    std::unique_ptr<CentralsNotifier> centrals;
    std::unique_ptr<AccountsNotifier> accounts;
};

} // namespace

TEST_F(LinesStartTest, PasswordsInBothStores_LinesRegisteredThenOneWarning)
{
    // GIVEN the plain file holds a password the keychain lacks
    vtest::await(plainFile->write(QString::fromLatin1(PasswordVault::secretName),
                                  QStringLiteral(R"({"b":"pw-b"})")));
    const qsizetype loggedBefore = logged(warning);

    // WHEN the lines start
    const auto told = started();

    // THEN the line registered, and only then one warning is told, and logged once
    EXPECT_EQ(engine.passwords().value(QStringLiteral("a")), QStringLiteral("pw-a"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.front().first, warning);
    EXPECT_EQ(told.front().second, 1);
    EXPECT_EQ(logged(warning), loggedBefore + 1);
    // AND the plain file keeps the password only it holds
    EXPECT_TRUE(plainFile->secrets().contains(QString::fromLatin1(PasswordVault::secretName)));
}

TEST_F(LinesStartTest, OtherStoreHoldsOnlyWhatTheOneInUseHas_EmptiedWithoutWarning)
{
    // GIVEN the plain file still holds what a move to the keychain left there
    vtest::await(plainFile->write(QString::fromLatin1(PasswordVault::secretName),
                                  QStringLiteral(R"({"a":"pw-a"})")));
    const qsizetype loggedBefore = logged(warning);

    // WHEN the lines start
    const auto told = started();

    // THEN the line registered, the leftover is removed, and nothing is told
    EXPECT_EQ(engine.passwords().value(QStringLiteral("a")), QStringLiteral("pw-a"));
    EXPECT_FALSE(plainFile->secrets().contains(QString::fromLatin1(PasswordVault::secretName)));
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(logged(warning), loggedBefore);
}

TEST_F(LinesStartTest, LinesHolderGone_NothingStartsNorIsTold)
{
    // GIVEN passwords in both stores and the lines' holder already gone (the program closing)
    vtest::await(plainFile->write(QString::fromLatin1(PasswordVault::secretName),
                                  QStringLiteral(R"({"b":"pw-b"})")));
    accounts.reset();

    // WHEN the start runs THEN nothing registers and nothing is told
    EXPECT_TRUE(started().isEmpty());
    EXPECT_TRUE(engine.operationsNamed(QStringLiteral("register")).isEmpty());
}

TEST_F(LinesStartTest, OtherStoreSlowToAnswer_LinesRegisterMeanwhile_WarningAfterIt)
{
    // GIVEN passwords in both stores, the plain file slow to answer
    vtest::await(plainFile->write(QString::fromLatin1(PasswordVault::secretName),
                                  QStringLiteral(R"({"b":"pw-b"})")));
    plainFile->gate.set(false);
    QList<QString> told;
    QCoro::Task<void> starting =
        startLines(accounts.get(), vault, [&](const QString &text) { told.append(text); });

    // WHEN the plain file has been asked and not answered yet
    ASSERT_TRUE(vtest::waitUntil([&] { return plainFile->waiting > 0; }));
    // THEN the line registers meanwhile, and nothing is told yet
    EXPECT_TRUE(
        vtest::waitUntil([&] { return controller->state().isRegistered(QStringLiteral("a")); }));
    EXPECT_TRUE(told.isEmpty());

    // WHEN the plain file answers THEN the warning comes
    plainFile->gate.set(true);
    vtest::await(std::move(starting));
    EXPECT_EQ(told, QList<QString>{warning});
}
