#pragma once

#include "features/contacts/data/contacts_notifier.h"
#include "qml_face.h"
#include "snapshot_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// The address book as views see them. Optional texts are "" for none.
class ContactsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Contacts)
    QML_SINGLETON
    /// The contacts sorted by name, keyed by id (rows: `Contact`).
    Q_PROPERTY(vintor::SnapshotListModel *contacts READ contacts CONSTANT)
public:
    explicit ContactsQml(ContactsNotifier *contacts, QObject *parent = nullptr);

    static ContactsQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] SnapshotListModel *contacts() { return &_contacts; }

    /// The contact (a `Contact`), or nothing.
    Q_INVOKABLE QVariant contact(const QString &id) const;
    /// The contact a call comes from (a `Contact`), or nothing: the first whose number is the
    /// caller's user part or, exactly, the caller's address.
    Q_INVOKABLE QVariant callerContact(const QString &remoteUser, const QString &remoteUri) const;
    Q_INVOKABLE QString newId() const { return Contact::newId(); }

    /// Saves {id, name, number, accountId, note, ringtone} as given ("" for none); an
    /// existing contact keeps its creation time.
    Q_INVOKABLE QCoro::QmlTask save(const QVariantMap &contact);
    Q_INVOKABLE QCoro::QmlTask remove(const QString &id);

Q_SIGNALS:
    void stateChanged();

private:
    void _refresh();

    QPointer<ContactsNotifier> _notifier;
    GadgetListModel<Contact> _contacts;
};

} // namespace vintor
