#pragma once
// What the tests of the audio choices over real lines start from: the lines' real repository
// (SQLite) with a memory keychain, and central "c1" on pbx.example whose lines they add.
#include "features/account/account.h"
#include "features/centrals/centrals.h"
#include "memory_vault.h"
#include "state_scope.h"
#include <vtest/await.h>

#include <QString>

#include <memory>

namespace vintor::audio_test {

/// Line `id` on pbx.example, its user `id`.
inline SipAccount account(const QString &id)
{
    SipAccount::Fields f;
    f.id = id;
    f.domain = QStringLiteral("pbx.example");
    f.username = id;
    return SipAccount(std::move(f));
}

/// Into `scope`: the lines' repository with its passwords in memory, and central "c1" on
/// pbx.example stored.
inline void storeCentralC1(StateScope &scope)
{
    auto vault = accounts_test::memoryVault();
    accountRepositoryProvider.overrideWith(scope, std::make_unique<AccountRepository>(vault));
    CentralsNotifier *centrals = centralsProvider.read(scope);
    vtest::await(centrals->loaded());
    vtest::await(
        centrals->save(Central({QStringLiteral("c1"), std::nullopt, QStringLiteral("pbx.example"),
                                5060, SipTransport::udp, std::nullopt})));
}

} // namespace vintor::audio_test
