#pragma once
// A password vault for tests and benchmarks whose subject is not the keychain: both its stores
// in memory, and no asking to unlock. Header-only: its users link the accounts feature.
#include "features/account/data/password_vault.h"
#include "features/account/data/secret_store.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace accounts_test {

inline std::shared_ptr<vintor::PasswordVault> memoryVault()
{
    return std::make_shared<vintor::PasswordVault>(
        std::make_shared<vintor::MemorySecretStore>(),
        std::make_shared<vintor::MemorySecretStore>(),
        []() -> QCoro::Task<bool> { co_return false; },
        [](bool) -> QCoro::Task<void> { co_return; });
}

} // namespace accounts_test
