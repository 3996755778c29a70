/*
 * Gives views the address book as a list model keyed by id, with lookups, and turns the maps they
 * send into `Contact` records to store. Each change of the notifier is copied into the model and
 * then announced. The notifier is held by a `QPointer`: once it is destroyed, saves and removals
 * fail with a message, while `contact` still answers from the last copied rows.
 */
#include "features/contacts/presentation/contacts_qml.h"

#include "vintor_namespace.h"

namespace vintor {

namespace {

const QString goneText = QStringLiteral("La agenda ya no está disponible");

std::optional<QString> textOrNone(const QVariant &value)
{
    const QString text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

ContactsQml::ContactsQml(ContactsNotifier *contacts, QObject *parent)
    : QObject(parent), _notifier(contacts)
{
    QObject::connect(contacts, &ContactsNotifier::stateChanged, this, &ContactsQml::_refresh);
    // The signal reports only later changes, so the present contacts are copied here.
    _refresh();
}

ContactsQml *ContactsQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<ContactsQml>::forEngine(js);
}

void ContactsQml::_refresh()
{
    if (!_notifier)
        return;
    _contacts.applyValues(_notifier->state(), [](const Contact &c) { return c.id(); });
    Q_EMIT stateChanged();
}

QVariant ContactsQml::contact(const QString &id) const
{
    return _contacts.get(id);
}

QVariant ContactsQml::callerContact(const QString &remoteUser, const QString &remoteUri) const
{
    if (!_notifier)
        return {};
    // The qualified name is needed: inside the class, the plain name finds this method instead of
    // the free function.
    const auto found = vintor::callerContact(_notifier->state(), remoteUser, remoteUri);
    return found ? QVariant::fromValue(*found) : QVariant();
}

QCoro::QmlTask ContactsQml::save(const QVariantMap &contact)
{
    if (!_notifier)
        return failedAction(goneText);
    Contact::Fields f;
    f.id = contact.value(QStringLiteral("id")).toString();
    if (f.id.isEmpty())
        f.id = Contact::newId();
    f.name = contact.value(QStringLiteral("name")).toString();
    f.number = contact.value(QStringLiteral("number")).toString();
    f.accountId = textOrNone(contact.value(QStringLiteral("accountId")));
    f.note = textOrNone(contact.value(QStringLiteral("note")));
    f.ringtone = textOrNone(contact.value(QStringLiteral("ringtone")));
    // Looked up before `f` is moved into the record, as its id is needed here.
    const auto existing = _notifier->byId(f.id);
    const MorvaneDateTime now = MorvaneDateTime::now();
    Contact record(std::move(f), existing ? existing->createdAt() : now, now);
    return toActionResult(_notifier->save(std::move(record)));
}

QCoro::QmlTask ContactsQml::remove(const QString &id)
{
    if (!_notifier)
        return failedAction(goneText);
    return toActionResult(_notifier->remove(id));
}

} // namespace vintor
