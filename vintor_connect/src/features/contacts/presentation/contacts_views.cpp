// The contacts' face.
#include "features/contacts/contacts.h"
#include "features/contacts/presentation/contacts_qml.h"
#include "qml_face_provider.h"

#include "vintor_namespace.h"

namespace vintor {

VINTOR_LINKED_REGISTRATIONS;

namespace {

// The notifier comes from the scope passed in, so each face shows the address book of its own
// scope.
const QmlFaceProvider<ContactsQml> contactsQmlProvider([](StateScope &scope) {
    return std::make_unique<ContactsQml>(contactsProvider.read(scope));
});

} // namespace

} // namespace vintor
