#pragma once

#include "data/morvane_model.h"
#include "sip_types.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// One entry of the address book: a named number, the line to call it from (none: the line
/// chosen for calls) and the ringtone of its incoming calls (none: the called line's).
/// Immutable.
class Contact : public MorvaneModel
{
    Q_GADGET
    Q_PROPERTY(QString id READ _contactId CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString number READ number CONSTANT)
    Q_PROPERTY(QString accountId READ _accountIdText CONSTANT)
    Q_PROPERTY(QString note READ _noteText CONSTANT)
    Q_PROPERTY(QString ringtone READ _ringtoneText CONSTANT)
public:
    struct Fields
    {
        QString id;
        QString name;
        /// An extension, a phone number or a SIP URI.
        QString number;
        std::optional<QString> accountId;
        std::optional<QString> note;
        /// A ringtone value: "builtin:" and a file name, or a file path.
        std::optional<QString> ringtone;

        friend bool operator==(const Fields &, const Fields &) = default;
    };

    /// An empty contact, for containers of values.
    Contact() : Contact(Fields{}) {}
    /// Times left out are the current time.
    explicit Contact(Fields fields, std::optional<MorvaneDateTime> createdAt = std::nullopt,
                     std::optional<MorvaneDateTime> updatedAt = std::nullopt);

    [[nodiscard]] static QString typeName() { return QStringLiteral("Contact"); }
    /// "ct-" + the current microseconds since the epoch.
    [[nodiscard]] static QString newId();

    /// "id", "name" and "number" must be texts, else std::invalid_argument; the other texts
    /// are kept when they are texts; times absent or unparsable are the time of reading.
    [[nodiscard]] static Contact fromJson(const MorvaneJson &json);
    /// Every key, absent values as null, times as ISO-8601 local texts.
    [[nodiscard]] MorvaneJson toJson() const override;

    [[nodiscard]] const Fields &fields() const { return _f; }
    [[nodiscard]] const QString &name() const { return _f.name; }
    [[nodiscard]] const QString &number() const { return _f.number; }
    [[nodiscard]] const std::optional<QString> &accountId() const { return _f.accountId; }
    [[nodiscard]] const std::optional<QString> &note() const { return _f.note; }
    [[nodiscard]] const std::optional<QString> &ringtone() const { return _f.ringtone; }

    [[nodiscard]] StorageStrategy strategy() const override { return StorageStrategy::localOnly; }
    [[nodiscard]] QString collectionName() const override { return collection(); }
    static QString collection() { return QStringLiteral("contacts"); }
    /// The fixed policy with which the contacts are listed, deleted and cleared: localOnly,
    /// SQLite, no sync, "contacts", 30 days, "vintor_app.db".
    [[nodiscard]] static StoragePolicy fixedPolicy();

    friend bool operator==(const Contact &a, const Contact &b)
    {
        return a._f == b._f && a.createdAt() == b.createdAt() && a.updatedAt() == b.updatedAt();
    }

private:
    QString _contactId() const { return _f.id; }
    QString _accountIdText() const { return _f.accountId.value_or(QString()); }
    QString _noteText() const { return _f.note.value_or(QString()); }
    QString _ringtoneText() const { return _f.ringtone.value_or(QString()); }

    Fields _f;
};

/// Sorts by name in lower case, compared by UTF-16 code units; equal names keep their order.
void sortContactsByName(QList<Contact> &contacts);

/// The contact an incoming call comes from: the first whose number equals the caller's user
/// part or, exactly, the caller's address.
[[nodiscard]] std::optional<Contact>
callerContact(const QList<Contact> &contacts, const QString &remoteUser, const QString &remoteUri);
[[nodiscard]] std::optional<Contact> callerContact(const QList<Contact> &contacts,
                                                   const SipCall &call);

/// What the engine rings for the contacts' callers: `ringtoneKey` of each number to the
/// contact's ringtone, for the contacts that have one; a later contact of the same key wins.
[[nodiscard]] QMap<QString, QString> contactRingtones(const QList<Contact> &contacts);

} // namespace vintor

Q_DECLARE_METATYPE(vintor::Contact)
