#pragma once
// The two lines the stored calls came in on, for the history benchmarks that show or search
// the calls with their lines' titles.
#include "features/account/account.h"
#include "memory_vault.h"
#include "state_scope.h"
#include <vtest/await.h>

#include <memory>

namespace history_bench {

/// Stores lines "l1" ("Recepción") and "l2" ("Ventas") on pbx.test, registering by themselves,
/// in a repository over passwords kept in memory; false when one cannot be stored.
inline bool storeTwoLines(vintor::StateScope &scope)
{
    using namespace vintor;
    auto vault = accounts_test::memoryVault();
    auto *repository = new AccountRepository(vault);
    accountRepositoryProvider.overrideWith(scope, std::unique_ptr<AccountRepository>(repository));
    for (const char *id : {"l1", "l2"}) {
        SipAccount::Fields f;
        f.id = QString::fromLatin1(id);
        f.label =
            f.id == QLatin1String("l1") ? QStringLiteral("Recepción") : QStringLiteral("Ventas");
        f.domain = QStringLiteral("pbx.test");
        f.username = f.id;
        if (!vtest::await(
                 repository->save(SipAccountModel(SipAccount(f), true), QStringLiteral("pw")))
                 .isSuccess())
            return false;
    }
    return true;
}

} // namespace history_bench
