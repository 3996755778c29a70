#pragma once

// A state scope for the tests that show screens, made of the libraries the test program links
// and nothing of the composition root: every holder, QML face and views' sources that those
// libraries define, made by their own accessors and `readQmlFaces`, over the fake SIP engine (or
// the engine a test gives), in a private data folder with the shipped configuration. The lines'
// passwords go to memory stores, kept across a restart, in place of the system keychain.
// Whatever the program's composition would make in the platform's way (the file dialogs, say)
// the test puts in place itself (`overrideProviders`); a program that links the composition
// root gets its platform's values for the rest.
#include "accounts_test_support.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/history/history.h"
#include "qml_face_provider.h"
#include "state_scope.h"
#include "stored_lines.h"
#include <vtest/await.h>

#include <memory>

namespace scope_world {

using namespace vintor;

class ScopeWorld : public accounts_test::ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        keychain = makeKeychain();
        plainStore = std::make_shared<MemorySecretStore>();
        startScope();
    }
    void TearDown() override
    {
        endScope();
        ShippedConfigTest::TearDown();
    }

    /// What a test puts in place of the values the program's composition would make, before
    /// anything is read (the platform's parts the test stands for). Nothing by default.
    virtual void overrideProviders(StateScope &scope) { Q_UNUSED(scope); }
    /// The system keychain's stand-in, made once for the whole test; a test may give one that
    /// refuses.
    virtual std::shared_ptr<SecretStore> makeKeychain()
    {
        return std::make_shared<MemorySecretStore>();
    }
    /// The scope's SIP engine, made at each start: the fake one unless a test gives another,
    /// which the test disposes before the scope ends.
    virtual std::unique_ptr<SipEngine> makeEngine() { return std::make_unique<FakeSipEngine>(); }

    /// As at the program's next start: the scope and everything in it go, and a new one reads
    /// the stored state again (the passwords' stores stay).
    void restartScope()
    {
        endScope();
        startScope();
    }

    void addCentral(const QString &id, const QString &domain, std::optional<QString> name = {})
    {
        stored_lines::addCentral(*centrals, id, domain, std::move(name));
    }
    /// A saved line; with a password unless `password` is empty; registered when asked.
    QString addLine(const QString &user, const QString &centralId, const QString &label = {},
                    QStringList tags = {}, const QString &password = QStringLiteral("pw"),
                    bool registerLine = false)
    {
        return stored_lines::addLine(*accounts, user, centralId, label, std::move(tags), password,
                                     registerLine);
    }
    bool waitRegistered(const QString &id, bool registered = true)
    {
        return stored_lines::waitRegistered(*controller, id, registered);
    }

    std::shared_ptr<SecretStore> keychain;
    std::shared_ptr<MemorySecretStore> plainStore;
    std::shared_ptr<PasswordVault> vault;
    std::unique_ptr<StateScope> scope;
    // The scope's own, read once it is made.
    SipEngine *sip = nullptr;
    /// The scope's engine when it is the fake one.
    FakeSipEngine *engine = nullptr;
    AccountRepository *repository = nullptr;
    SipController *controller = nullptr;
    CentralsNotifier *centrals = nullptr;
    AccountsNotifier *accounts = nullptr;
    PlainPasswordStorageNotifier *plain = nullptr;
    CallHistoryNotifier *history = nullptr;

private:
    void startScope()
    {
        scope = std::make_unique<StateScope>();
        std::unique_ptr<SipEngine> made = makeEngine();
        sip = made.get();
        engine = dynamic_cast<FakeSipEngine *>(sip);
        sipEngineProvider.overrideWith(*scope, std::move(made));
        vault = std::make_shared<PasswordVault>(
            keychain, plainStore, []() -> QCoro::Task<bool> { co_return false; },
            [](bool) -> QCoro::Task<void> { co_return; });
        auto records = std::make_unique<AccountRepository>(vault);
        repository = records.get();
        accountRepositoryProvider.overrideWith(*scope, std::move(records));
        overrideProviders(*scope);
        readQmlFaces(*scope);
        controller = sipControllerProvider.read(*scope);
        centrals = centralsProvider.read(*scope);
        accounts = accountsProvider.read(*scope);
        plain = plainPasswordStorageProvider.read(*scope);
        history = callHistoryProvider.read(*scope);
        vtest::await(centrals->loaded());
        ASSERT_TRUE(vtest::waitUntil([&] { return history->isLoaded(); }));
    }
    void endScope()
    {
        scope.reset();
        sip = nullptr;
        engine = nullptr;
        repository = nullptr;
        controller = nullptr;
        centrals = nullptr;
        accounts = nullptr;
        plain = nullptr;
        history = nullptr;
        vault.reset();
    }
};

} // namespace scope_world
