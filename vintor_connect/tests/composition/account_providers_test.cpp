// The lines' holders as the composition root builds them from the scope.
#include "app/composition.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/call/call.h"

#include <gtest/gtest.h>

using namespace vintor;

TEST(AccountProviders, ScopeBuildsOneOfEachFromItsDependencies)
{
    // GIVEN a scope whose engine is the fake one
    StateScope scope;
    sipEngineProvider.overrideWith(scope, std::make_unique<FakeSipEngine>());
    // THEN the accessors give one holder each, empty at start
    AccountsNotifier *accounts = accountsProvider.read(scope);
    EXPECT_EQ(accounts, accountsProvider.read(scope));
    EXPECT_TRUE(accounts->state().isEmpty());
    EXPECT_FALSE(callAccountProvider.read(scope)->state());
    EXPECT_FALSE(selectedCallAccountIdProvider.read(scope)->state());
    EXPECT_FALSE(plainPasswordStorageProvider.read(scope)->state());
    EXPECT_EQ(accountRepositoryProvider.read(scope)->vault(),
              accountRepositoryProvider.read(scope)->vault());
}
