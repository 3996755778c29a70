/*
 * Turns contacts into stored JSON and back, and holds the rules for lists of them: name order,
 * caller lookup and the ringtone map. Reading is strict for id, name and number, which throw when
 * they are not texts, and lenient for the rest, where a bad value becomes absent or the current
 * time. The list functions keep no state of their own.
 */
#include "features/contacts/domain/contact.h"

#include "features/centrals/centrals_types.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "vintor_namespace.h"

namespace vintor {

namespace {

std::string notText(const char *key)
{
    return std::string("Contacto: \"") + key + "\" no es un texto";
}

// A mistyped optional value is left out rather than failing the whole address book.
std::optional<QString> optionalText(const MorvaneJson &json, const char *key)
{
    return morvane_json::optionalText(json, key, notText, morvane_json::NonText::absent);
}

// No text under the key and text that does not parse both end at the current time. Equality
// compares times, so two readings of such a record can differ.
MorvaneDateTime timeOrNow(const MorvaneJson &json, const char *key)
{
    if (const auto text = optionalText(json, key)) {
        if (const auto parsed = MorvaneDateTime::parse(*text))
            return *parsed;
    }
    return MorvaneDateTime::now();
}

// Null and an empty text stay distinct: a present but empty note is written as "", an absent one
// as null.
MorvaneJson textOrNull(const std::optional<QString> &text)
{
    return text ? MorvaneJson(text->toStdString()) : MorvaneJson(nullptr);
}

} // namespace

// The base class is initialised before _f, so fields.id is read while fields is still intact; the
// move comes after.
Contact::Contact(Fields fields, std::optional<MorvaneDateTime> createdAt,
                 std::optional<MorvaneDateTime> updatedAt)
    : MorvaneModel(fields.id, createdAt, updatedAt), _f(std::move(fields))
{
}

QString Contact::newId()
{
    return QStringLiteral("ct-") + QString::number(currentEpochMicros());
}

Contact Contact::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        throw std::invalid_argument("Contacto: se esperaba un objeto");
    Fields f;
    f.id = morvane_json::requiredText(json, "id", notText);
    f.name = morvane_json::requiredText(json, "name", notText);
    f.number = morvane_json::requiredText(json, "number", notText);
    f.accountId = optionalText(json, "accountId");
    f.note = optionalText(json, "note");
    f.ringtone = optionalText(json, "ringtone");
    return Contact(std::move(f), timeOrNow(json, "createdAt"), timeOrNow(json, "updatedAt"));
}

MorvaneJson Contact::toJson() const
{
    MorvaneJson json = MorvaneJson::object();
    json["id"] = _f.id.toStdString();
    json["name"] = _f.name.toStdString();
    json["number"] = _f.number.toStdString();
    json["accountId"] = textOrNull(_f.accountId);
    json["note"] = textOrNull(_f.note);
    json["ringtone"] = textOrNull(_f.ringtone);
    json["createdAt"] = createdAt().toLocal().toIso8601String().toStdString();
    json["updatedAt"] = updatedAt().toLocal().toIso8601String().toStdString();
    return json;
}

StoragePolicy Contact::fixedPolicy()
{
    return StoragePolicy::localSqlite(collection(), 30, QStringLiteral("vintor_app.db"));
}

void sortContactsByName(QList<Contact> &contacts)
{
    // Each name lowered once, then compared as plain code units: no locale collation.
    QList<std::pair<QString, Contact>> keyed;
    keyed.reserve(contacts.size());
    // Braced initialisers are evaluated left to right, so the name is read before the contact is
    // moved from.
    for (Contact &contact : contacts)
        keyed.append({contact.name().toLower(), std::move(contact)});
    // Zoe, ana and Álvaro end up as ana, Zoe, Álvaro: á is U+00E1, above z at U+007A. Ana and ana
    // share one key and keep their given order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    contacts.clear();
    for (auto &entry : keyed)
        contacts.append(std::move(entry.second));
}

std::optional<Contact> callerContact(const QList<Contact> &contacts, const QString &remoteUser,
                                     const QString &remoteUri)
{
    for (const Contact &contact : contacts) {
        // A contact without a number names no caller, not even one without a user part.
        if (contact.number().isEmpty())
            continue;
        // Both comparisons are case-sensitive: a contact with number 100 matches the user part
        // 100, while one with sip:100@pbx needs that whole address.
        if (contact.number() == remoteUser || contact.number() == remoteUri)
            return contact;
    }
    return std::nullopt;
}

std::optional<Contact> callerContact(const QList<Contact> &contacts, const SipCall &call)
{
    return callerContact(contacts, call.remoteUser(), call.remoteUri());
}

QMap<QString, QString> contactRingtones(const QList<Contact> &contacts)
{
    QMap<QString, QString> ringtones;
    for (const Contact &contact : contacts) {
        // An empty value names no ringtone: the called line's rings, as with none.
        if (!contact.ringtone() || contact.ringtone()->trimmed().isEmpty())
            continue;
        const QString key = ringtoneKey(contact.number());
        // The ringtone goes in untrimmed; the trimming above only tests for blanks. Insert
        // overwrites, so the later contact sets a shared key, whereas callerContact returns the
        // earlier match.
        if (!key.isEmpty())
            ringtones.insert(key, *contact.ringtone());
    }
    return ringtones;
}

} // namespace vintor
