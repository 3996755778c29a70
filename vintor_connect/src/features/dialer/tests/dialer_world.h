#pragma once

#include "accounts_test_support.h"
#include "app/composition.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/dialer/dialer.h"
#include "features/history/history.h"
#include "features/shortcuts/shortcuts.h"
#include "state_scope.h"
#include <vtest/await.h>

#include <memory>

using namespace vintor;

/// The application's holders over the fake engine, with stored lines registered through them
/// and real settings and record files in a private data folder.
class DialerWorld : public accounts_test::ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        scope = std::make_unique<StateScope>();
        auto fake = std::make_unique<FakeSipEngine>();
        engine = fake.get();
        sipEngineProvider.overrideWith(*scope, std::move(fake));
        // Passwords in memory: the test needs no system keychain.
        auto vault = std::make_shared<PasswordVault>(
            std::make_shared<MemorySecretStore>(), std::make_shared<MemorySecretStore>(),
            []() -> QCoro::Task<bool> { co_return false; },
            [](bool) -> QCoro::Task<void> { co_return; });
        accountRepositoryProvider.overrideWith(*scope, std::make_unique<AccountRepository>(vault));
        readQmlFaces(*scope);
        ASSERT_TRUE(vtest::waitUntil([&] { return history()->isLoaded(); }));
        vtest::await(keyboardShortcutsProvider.read(*scope)->loaded());
        vtest::await(lastLineByNumberProvider.read(*scope)->loaded());
    }
    void TearDown() override
    {
        scope.reset();
        ShippedConfigTest::TearDown();
    }

    /// Stores the lines (id, label) and waits until every one is registered.
    void addLines(const QList<std::pair<QString, QString>> &lines)
    {
        QList<SipAccountModel> models;
        QHash<QString, QString> passwords;
        for (const auto &[id, label] : lines) {
            SipAccount::Fields f;
            f.id = id;
            f.label = label;
            f.username = id;
            f.domain = QStringLiteral("pbx.test");
            models << SipAccountModel(SipAccount(f), true);
            passwords.insert(id, QStringLiteral("secreto"));
        }
        const auto imported = vtest::await(accounts()->import(models, passwords, false));
        ASSERT_TRUE(imported.isSuccess()) << imported.failure().message().toStdString();
        ASSERT_TRUE(vtest::waitUntil([&] {
            for (const auto &entry : lines)
                if (!controller()->state().isRegistered(entry.first))
                    return false;
            return true;
        }));
    }
    /// A past outgoing call in the history.
    void addOutgoing(const QString &remoteUser, const QString &lineId,
                     std::optional<QString> displayName = std::nullopt)
    {
        CallLogEntry::Fields f;
        f.id = QStringLiteral("old_") + remoteUser;
        f.accountId = lineId;
        f.direction = CallDirection::outgoing;
        f.outcome = CallOutcome::answered;
        f.remoteUri = QStringLiteral("sip:") + remoteUser + QStringLiteral("@pbx.test");
        f.remoteUser = remoteUser;
        f.remoteDisplayName = displayName;
        f.startedAt = MorvaneDateTime::now();
        vtest::await(history()->add(CallLogEntry(f)));
    }

    SipController *controller() { return sipControllerProvider.read(*scope); }
    AccountsNotifier *accounts() { return accountsProvider.read(*scope); }
    CallHistoryNotifier *history() { return callHistoryProvider.read(*scope); }
    KeyboardShortcutsNotifier *shortcuts() { return keyboardShortcutsProvider.read(*scope); }

    std::unique_ptr<StateScope> scope;
    FakeSipEngine *engine = nullptr;
};
