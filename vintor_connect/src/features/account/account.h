#pragma once

// The accounts feature's public face: the configured lines, their repository and password
// vault, and the line used for outgoing calls.

#include "features/account/account_types.h"
#include "features/account/data/account_repository.h"
#include "features/account/data/accounts_notifier.h"
#include "features/account/data/call_account_notifiers.h"
#include "features/account/data/file_secret_store.h"
#include "features/account/data/lines_start.h"
#include "features/account/data/plain_password_storage_notifier.h"
#include "features/account/data/registered_line_tally.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// The line records and the password vault (system keychain, or "passwords.json" in plain
/// storage mode).
extern const Provider<AccountRepository> accountRepositoryProvider;
/// The line the user chose for outgoing calls.
extern const Provider<SelectedCallAccountNotifier> selectedCallAccountIdProvider;
/// Whether the passwords are kept in the plain file; over the repository's vault.
extern const Provider<PlainPasswordStorageNotifier> plainPasswordStorageProvider;
/// The configured lines (they register through the call controller and are assigned
/// centrals).
extern const Provider<AccountsNotifier> accountsProvider;
/// The account used for outgoing calls, or nothing.
extern const Provider<CallAccountNotifier> callAccountProvider;

} // namespace vintor
