/*
 * Builds the address book's holder, whose constructor starts the load itself.
 */
#include "features/contacts/contacts.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<ContactsNotifier> contactsProvider([](StateScope &) {
    return std::make_unique<ContactsNotifier>();
});

} // namespace vintor
