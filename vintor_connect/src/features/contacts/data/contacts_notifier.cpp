/*
 * Keeps the address book in memory in step with the stored contacts. Construction starts a read
 * that fills the list; after that each change is written to storage first, and the list is rebuilt
 * only when the write succeeded. New lists go through _setState, which sorts them and signals real
 * changes. Since the holder can be destroyed while a coroutine waits, each one checks a QPointer
 * to it before touching members again.
 */
#include "features/contacts/data/contacts_notifier.h"

#include "core/detach.h"
#include "data/morvane_data.h"
#include "features/diagnostics/diagnostics.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vintor_namespace.h"

namespace vintor {

// Awaited tasks are named locals first: GCC 12 can destroy temporaries of a co_await
// expression twice.

namespace {

GuardErrorMapper storageFailure(QString message)
{
    return [message](const std::exception_ptr &thrown) -> Failure {
        return StorageFailure(message, std::nullopt, thrown);
    };
}

QCoro::Task<void> writeContacts(MorvaneTransaction &transaction, QList<Contact> contacts,
                                bool replace)
{
    // Clearing comes before the saves; afterwards it would delete the contacts just written.
    if (replace) {
        auto clearing = transaction.clear(Contact::fixedPolicy());
        co_await clearing;
    }
    for (const Contact &contact : contacts) {
        auto saving = transaction.save(contact);
        co_await saving;
    }
}

/// One transaction: a failure halfway leaves the address book as it was stored.
QCoro::Task<void> clearAndSave(QList<Contact> contacts, bool replace)
{
    // A plain lambda, not a coroutine: it copies the list into the parameter of writeContacts,
    // whose frame then owns it across the waits.
    auto body = [contacts, replace](MorvaneTransaction &transaction) {
        return writeContacts(transaction, contacts, replace);
    };
    auto importing = MorvaneData::transaction(Contact::fixedPolicy(), std::move(body));
    co_await importing;
}

} // namespace

ContactsNotifier::ContactsNotifier(QObject *parent) : QObject(parent)
{
    detach(_load(), QStringLiteral("Lectura de la agenda"));
}

void ContactsNotifier::_setState(QList<Contact> next)
{
    sortContactsByName(next);
    // Compared after sorting, so the order of differently named contacts makes no change. Contact
    // equality includes both times, so the same texts with a new updatedAt still count as one.
    if (next == _state)
        return;
    _state = std::move(next);
    Q_EMIT stateChanged();
}

QCoro::Task<void> ContactsNotifier::_load()
{
    QPointer<ContactsNotifier> self(this);
    std::vector<Contact> records;
    auto work = [&records]() -> QCoro::Task<void> {
        // The driver skips a record that does not parse; the address book must not be shown
        // half-read, so such a record fails the whole load.
        auto rejected = std::make_shared<std::optional<std::string>>();
        std::function<Contact(const MorvaneJson &)> fromJson = [rejected](const MorvaneJson &json) {
            try {
                return Contact::fromJson(json);
            } catch (const std::exception &error) {
                // Only the first bad record's message is kept. It sits behind a shared pointer
                // because std::function may copy its callable, and every copy must write to the
                // same place.
                if (!*rejected)
                    *rejected = error.what();
                throw;
            }
        };
        auto listing = MorvaneData::getAll<Contact>(std::move(fromJson), Contact::fixedPolicy());
        records = co_await listing;
        // Throwing turns the outcome into an error, which skips _setState below and drops the
        // partial records.
        if (*rejected)
            throw std::invalid_argument(**rejected);
    };
    auto guarded = runGuarded(std::move(work));
    const Result<void> outcome = co_await guarded;
    if (!self)
        co_return;
    // Set before any signal, and after a failed read too, so slots of stateChanged and loaded find
    // isLoaded() true. loaded goes out last, once the list is in place.
    _loaded = true;
    if (outcome.isError()) {
        qCDebug(lcContacts).noquote()
            << QStringLiteral("No se pudo leer la agenda: ") + outcome.failure().toString();
    } else {
        _setState(QList<Contact>(std::make_move_iterator(records.begin()),
                                 std::make_move_iterator(records.end())));
    }
    Q_EMIT loaded();
}

QCoro::Task<Result<void>> ContactsNotifier::save(Contact contact)
{
    QPointer<ContactsNotifier> self(this);
    auto work = [&contact]() { return contact.save(); };
    auto guarded = runGuarded(std::move(work),
                              storageFailure(QStringLiteral("No se pudo guardar el contacto")));
    Result<void> outcome = co_await guarded;
    if (outcome.isSuccess() && self) {
        QList<Contact> next;
        // The old entry with this id is left out and the new one appended; the stable sort in
        // _setState then puts the saved contact last among equal names.
        for (const Contact &existing : std::as_const(self->_state)) {
            if (existing.id() != contact.id())
                next.append(existing);
        }
        next.append(contact);
        self->_setState(std::move(next));
    }
    co_return outcome;
}

QCoro::Task<Result<void>> ContactsNotifier::remove(QString id)
{
    QPointer<ContactsNotifier> self(this);
    auto work = [&id]() { return MorvaneData::remove(id, Contact::fixedPolicy()); };
    auto guarded = runGuarded(std::move(work),
                              storageFailure(QStringLiteral("No se pudo borrar el contacto")));
    Result<void> outcome = co_await guarded;
    if (outcome.isSuccess() && self) {
        QList<Contact> next = self->_state;
        next.removeIf([&](const Contact &c) { return c.id() == id; });
        self->_setState(std::move(next));
    }
    co_return outcome;
}

QCoro::Task<Result<int>> ContactsNotifier::import(QList<Contact> contacts, bool replace)
{
    QPointer<ContactsNotifier> self(this);
    auto work = [&contacts, replace]() { return clearAndSave(contacts, replace); };
    auto guarded = runGuarded(std::move(work),
                              storageFailure(QStringLiteral("No se pudo importar la agenda")));
    const Result<void> outcome = co_await guarded;
    if (outcome.isError())
        co_return Result<int>::err(outcome.failure());
    if (self) {
        QList<Contact> next;
        if (!replace) {
            QSet<QString> imported;
            for (const Contact &c : contacts)
                imported.insert(c.id());
            for (const Contact &c : std::as_const(self->_state)) {
                if (!imported.contains(c.id()))
                    next.append(c);
            }
        }
        // A repeated id was written twice, the later one last: the list shows that one.
        QHash<QString, qsizetype> importedAt;
        // With nothing kept and contacts a, b, a2, where a2 repeats the id of a: a goes to index
        // 0, b to 1, then a2 overwrites index 0, giving a2, b. Indexes stay valid because the list
        // only grows here.
        for (const Contact &c : contacts) {
            if (const auto at = importedAt.constFind(c.id()); at != importedAt.cend()) {
                next[*at] = c;
            } else {
                importedAt.insert(c.id(), next.size());
                next.append(c);
            }
        }
        self->_setState(std::move(next));
    }
    // Counts the contacts passed in, repeated ids included: a, b, a2 give 3 although the list
    // shows two.
    co_return Result<int>::ok(int(contacts.size()));
}

std::optional<Contact> ContactsNotifier::byId(const QString &id) const
{
    for (const Contact &contact : _state) {
        if (contact.id() == id)
            return contact;
    }
    return std::nullopt;
}

} // namespace vintor
