#pragma once

// The contacts' public face: the address book, the caller lookup and the contacts' ringtones.

#include "features/contacts/contacts_types.h"
#include "features/contacts/data/contacts_notifier.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// The address book's holder, created (and loaded) on first read; lives as long as the
/// state scope.
extern const Provider<ContactsNotifier> contactsProvider;

} // namespace vintor
