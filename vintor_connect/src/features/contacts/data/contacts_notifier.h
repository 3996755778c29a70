#pragma once

#include "core/result.h"
#include "features/contacts/domain/contact.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The address book, always sorted by name: the "contacts" records of vintor_app.db, loaded
/// once, starting at creation; every change goes through `save`, `remove` or `import`.
class ContactsNotifier : public QObject
{
    Q_OBJECT
public:
    explicit ContactsNotifier(QObject *parent = nullptr);

    [[nodiscard]] const QList<Contact> &state() const { return _state; }
    [[nodiscard]] bool isLoaded() const { return _loaded; }

    /// Saves the record; on success it takes the place of any contact with its id.
    /// Failure: `StorageFailure` "No se pudo guardar el contacto".
    QCoro::Task<Result<void>> save(Contact contact);
    /// Deletes the record; on success the contact leaves the list.
    /// Failure: `StorageFailure` "No se pudo borrar el contacto".
    QCoro::Task<Result<void>> remove(QString id);
    /// In one transaction: with `replace` the collection is cleared first; the contacts are
    /// then saved one after another. On success the list becomes `contacts` (with replace) or
    /// the contacts whose ids are not imported followed by `contacts`, sorted; gives the number
    /// imported. Failure (the list and the stored records unchanged): `StorageFailure`
    /// "No se pudo importar la agenda".
    QCoro::Task<Result<int>> import(QList<Contact> contacts, bool replace);

    /// The contact with that id, if any.
    [[nodiscard]] std::optional<Contact> byId(const QString &id) const;

Q_SIGNALS:
    void stateChanged();
    /// The load finished, whether or not it read anything.
    void loaded();

private:
    QCoro::Task<void> _load();
    void _setState(QList<Contact> next);

    QList<Contact> _state;
    bool _loaded = false;
};

} // namespace vintor
