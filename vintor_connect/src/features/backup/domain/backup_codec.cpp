/*
 * Turns backup sections into a JSON document and back, refusing a document it cannot accept with a
 * BackupFormatException that carries a Spanish message for the user. Decoding goes from the
 * outside in: size, JSON syntax, format mark, version, then each list, whose entries are checked
 * and given ids before they become model objects. The first refusal leaves by exception, so a
 * caller gets a complete BackupData or none. A section is optional throughout: no value means the
 * document lacks it, which differs from an empty list. Nothing is stored here.
 */
#include "features/backup/domain/backup_codec.h"

#include "sip_types_json.h"
#include "storage/json_text.h"

#include <QSet>

#include <string>

#include "vintor_namespace.h"

namespace vintor {

namespace {

using Json = MorvaneJson;

// The format mark selects the layout in decode: the two legacy marks keep a single list at the top
// level, while this one keeps its lists under "sections".
const char *const backupFormat = "vintor-connect/backup";
const char *const legacyAccounts = "vintor-connect/accounts";
const char *const legacyContacts = "vintor-connect/contacts";
// Both the version encode writes and the highest one decode accepts, so raising it also lets newer
// documents through.
constexpr int backupVersion = 2;
// A refused version is quoted back to the user; a hostile one could be megabytes long.
constexpr qsizetype quotedVersionLimit = 80;

// Callers rely on this never returning: several dereference an optional or iterator right after a
// check that ends here.
[[noreturn]] void refuse(const QString &message)
{
    throw BackupFormatException(message);
}

// The value must already be known to be a string, since get throws the JSON library's own type
// error otherwise.
QString text(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

/// The value under `key` as a text, or nothing when it is absent or of another type.
std::optional<QString> textAt(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return text(*it);
}

// An empty text counts as absent, but nothing is trimmed, so a text of spaces is kept as it is.
std::optional<QString> nonEmptyTextAt(const Json &object, const char *key)
{
    std::optional<QString> value = textAt(object, key);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

// Stricter than nonEmptyTextAt: absent, of another type, empty or only whitespace all fail, so "
// " does not count as a domain or a name.
bool hasFilledText(const Json &object, const char *key)
{
    const std::optional<QString> value = textAt(object, key);
    return value && !value->trimmed().isEmpty();
}

/// A text that would reach SIP headers, the stores or the screen as more than one line, or be
/// cut at a NUL by the layers below.
bool holdsControlBreak(const std::string &value, bool lineBreaksAllowed)
{
    // Scanning bytes is enough for UTF-8, because NUL, CR and LF never occur inside a multi-byte
    // character.
    for (const char c : value) {
        if (c == '\0')
            return true;
        if (!lineBreaksAllowed && (c == '\r' || c == '\n'))
            return true;
    }
    return false;
}

/// Whether any text inside the value (keys aside) holds a NUL or, outside `multiLineKey` of
/// the outermost object, a line break.
bool holdsBadText(const Json &value, const char *multiLineKey = nullptr)
{
    switch (value.type()) {
    case Json::value_t::string:
        return holdsControlBreak(value.get_ref<const std::string &>(), false);
    case Json::value_t::array:
        for (const Json &item : value) {
            // The key is not passed down, so a nested field of the same name gets no exemption and
            // must be a single line.
            if (holdsBadText(item))
                return true;
        }
        return false;
    case Json::value_t::object:
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Even the exempt field is searched for NUL; only its line breaks are let through. If
            // it holds an array or object instead of a text, it takes the strict branch below.
            if (multiLineKey && it.key() == multiLineKey && it->is_string()) {
                if (holdsControlBreak(it->get_ref<const std::string &>(), true))
                    return true;
            } else if (holdsBadText(*it)) {
                return true;
            }
        }
        return false;
    // Numbers, booleans and null hold no text.
    default:
        return false;
    }
}

// Keeps ids unique within one list. Each decoding function makes its own instance, so the same id
// may occur in two different sections.
class IdMaker
{
public:
    explicit IdMaker(qint64 nowMicros) : _nowMicros(nowMicros) {}

    /// The entry's own id when it is a non-empty text not yet taken, else a new one.
    QString take(const Json &entry, const QString &prefix, int index)
    {
        // The first entry with a given id keeps it and a later duplicate gets a new one, so entry
        // order decides which entry references to that id will mean.
        if (std::optional<QString> id = nonEmptyTextAt(entry, "id"); id && !_taken.contains(*id)) {
            _taken.insert(*id);
            return *id;
        }
        // With prefix "acc", time 1000 and index 2 the id is "acc-1000-2".
        QString id = prefix + QLatin1Char('-') + QString::number(_nowMicros) + QLatin1Char('-') +
                     QString::number(index);
        // An earlier entry may have brought this very text as its own id; then "acc-1000-2"
        // becomes "acc-1000-2-x", and so on until it is free.
        while (_taken.contains(id))
            id += QStringLiteral("-x");
        _taken.insert(id);
        return id;
    }

private:
    qint64 _nowMicros;
    QSet<QString> _taken;
};

// Gives the array under `key` after checking that every item is an object, which lets the decoders
// look up keys without testing again. An empty array is valid; a missing key, null or a single
// item of another type refuses the whole list. The result refers into `object`, which must outlive
// it.
const Json &list(const Json &object, const char *key)
{
    const auto it = object.find(key);
    bool valid = it != object.end() && it->is_array();
    if (valid) {
        for (const Json &item : *it)
            valid = valid && item.is_object();
    }
    if (!valid) {
        refuse(QStringLiteral("La lista \"") + QString::fromUtf8(key) +
               QStringLiteral("\" no es válida"));
    }
    return *it;
}

QList<AccountBackup> accounts(const Json &items, qint64 nowMicros)
{
    QList<AccountBackup> result;
    IdMaker ids(nowMicros);
    // One instant serves every entry of the list. It is read from the clock, so passing
    // `nowMicros` to decode fixes the generated ids but not these times.
    const MorvaneDateTime now = MorvaneDateTime::now();
    int i = 0;
    for (const Json &item : items) {
        // Messages count entries from 1, while generated ids use the index from 0.
        const QString n = QString::number(i + 1);
        Json copy = item;
        // Password and central are taken out before the rest goes to sipAccountFromJson, and
        // travel beside the account instead of in it.
        Json password = copy.contains("password") ? copy["password"] : Json();
        Json centralId = copy.contains("centralId") ? copy["centralId"] : Json();
        copy.erase("password");
        copy.erase("centralId");
        if (!hasFilledText(copy, "domain"))
            refuse(QStringLiteral("La cuenta ") + n + QStringLiteral(" no tiene central (domain)"));
        if (!hasFilledText(copy, "username"))
            refuse(QStringLiteral("La cuenta ") + n +
                   QStringLiteral(" no tiene interno (username)"));
        const QString typeRefusal =
            QStringLiteral("La cuenta ") + n + QStringLiteral(" tiene datos con un tipo inválido");
        // Tests the untouched item, not the copy, so the password and central id removed above are
        // checked too.
        if (holdsBadText(item))
            refuse(typeRefusal);
        // The id is settled before parsing, so sipAccountFromJson always finds a non-empty text
        // there.
        copy["id"] = ids.take(copy, QStringLiteral("acc"), i).toStdString();
        bool autoRegister = true;
        // Absent and null both leave the default of true; any other non-boolean value refuses the
        // document.
        if (const auto it = copy.find("autoRegister"); it != copy.end() && !it->is_null()) {
            if (!it->is_boolean())
                refuse(typeRefusal);
            autoRegister = it->get<bool>();
        }
        SipAccount account;
        // Parsing errors of any kind become the one exception type that carries a message for the
        // user, naming the entry.
        try {
            account = sipAccountFromJson(copy);
        } catch (const std::exception &) {
            refuse(typeRefusal);
        }
        std::optional<QString> central;
        if (centralId.is_string() && !centralId.get_ref<const std::string &>().empty())
            central = text(centralId);
        // A password that is null, empty or not a text means the line comes without one; it does
        // not refuse the document.
        std::optional<QString> secret;
        if (password.is_string() && !password.get_ref<const std::string &>().empty())
            secret = text(password);
        result.append(
            AccountBackup{SipAccountModel(account, autoRegister, central, now, now), secret});
        ++i;
    }
    return result;
}

QList<Central> centrals(const Json &items, qint64 nowMicros)
{
    QList<Central> result;
    IdMaker ids(nowMicros);
    int i = 0;
    for (const Json &item : items) {
        const QString n = QString::number(i + 1);
        if (!hasFilledText(item, "domain"))
            refuse(QStringLiteral("La central ") + n + QStringLiteral(" no tiene host (domain)"));
        const QString typeRefusal =
            QStringLiteral("La central ") + n + QStringLiteral(" tiene datos con un tipo inválido");
        if (holdsBadText(item))
            refuse(typeRefusal);
        Json copy = item;
        // A missing, empty or repeated id is replaced here, so fromJson receives one that is
        // unique in this list.
        copy["id"] = ids.take(item, QStringLiteral("pbx"), i).toStdString();
        try {
            result.append(Central::fromJson(copy));
        } catch (const std::exception &) {
            refuse(typeRefusal);
        }
        ++i;
    }
    return result;
}

QList<Contact> contacts(const Json &items, qint64 nowMicros)
{
    QList<Contact> result;
    IdMaker ids(nowMicros);
    const MorvaneDateTime now = MorvaneDateTime::now();
    int i = 0;
    for (const Json &item : items) {
        const QString n = QString::number(i + 1);
        if (!hasFilledText(item, "name"))
            refuse(QStringLiteral("El contacto ") + n + QStringLiteral(" no tiene nombre (name)"));
        if (!hasFilledText(item, "number"))
            refuse(QStringLiteral("El contacto ") + n +
                   QStringLiteral(" no tiene número (number)"));
        // A note may run over several lines; every other text is one line.
        if (holdsBadText(item, "note")) {
            refuse(QStringLiteral("El contacto ") + n +
                   QStringLiteral(" tiene datos con un tipo inválido"));
        }
        Contact::Fields f;
        f.id = ids.take(item, QStringLiteral("ct"), i);
        // Dereferencing is sound because hasFilledText has already found a non-blank text under
        // both keys. Name and number are trimmed; the note below keeps its whitespace.
        f.name = textAt(item, "name")->trimmed();
        f.number = textAt(item, "number")->trimmed();
        f.accountId = nonEmptyTextAt(item, "accountId");
        f.note = nonEmptyTextAt(item, "note");
        // Any other ringtone value is dropped without refusing the contact, matching what
        // contactJson writes.
        if (std::optional<QString> ringtone = textAt(item, "ringtone");
            ringtone && ringtone->startsWith(QStringLiteral("builtin:"))) {
            f.ringtone = ringtone;
        }
        result.append(Contact(std::move(f), now, now));
        ++i;
    }
    return result;
}

QList<FeatureCode> featureCodes(const Json &items)
{
    QList<FeatureCode> result;
    int i = 0;
    for (const Json &item : items) {
        const QString n = QString::number(i + 1);
        const std::optional<QString> code = nonEmptyTextAt(item, "code");
        if (!hasFilledText(item, "label") || !code)
            refuse(QStringLiteral("El código ") + n + QStringLiteral(" no tiene nombre o código"));
        const QString typeRefusal =
            QStringLiteral("El código ") + n + QStringLiteral(" tiene datos con un tipo inválido");
        if (holdsBadText(item))
            refuse(typeRefusal);
        Json copy = item;
        const std::optional<QString> id = nonEmptyTextAt(item, "id");
        // An entry without an id is named by its position from 0, so the first one becomes
        // "custom-0".
        copy["id"] = (id ? *id : QStringLiteral("custom-") + QString::number(i)).toStdString();
        try {
            result.append(FeatureCode::fromJson(copy));
        } catch (const std::exception &) {
            refuse(typeRefusal);
        }
        ++i;
    }
    return result;
}

// Shows a version of any JSON type; a missing one arrives as null and reads "null". The replace
// handler keeps dump from throwing on invalid UTF-8, which would hide the refusal being built.
QString quotedVersion(const Json &version)
{
    QString shown =
        version.is_string()
            ? text(version)
            : QString::fromStdString(version.dump(-1, ' ', false, Json::error_handler_t::replace));
    // A text of 80 units is shown whole; one of 81 is cut to 80 and gets the ellipsis.
    if (shown.size() > quotedVersionLimit)
        shown = shown.left(quotedVersionLimit) + QStringLiteral("…");
    return shown;
}

Json str(const QString &value)
{
    return value.toStdString();
}

Json accountJson(const AccountBackup &backup)
{
    const SipAccountModel &line = backup.account;
    Json json = sipAccountToJson(line.account());
    json["autoRegister"] = line.autoRegister();
    // Optional values are left out when unset, which accounts() reads back as no value.
    if (line.centralId())
        json["centralId"] = str(*line.centralId());
    if (backup.password)
        json["password"] = str(*backup.password);
    return json;
}

Json contactJson(const Contact &contact)
{
    Json json = Json::object();
    json["id"] = str(contact.id());
    json["name"] = str(contact.name());
    json["number"] = str(contact.number());
    if (contact.accountId())
        json["accountId"] = str(*contact.accountId());
    if (contact.note())
        json["note"] = str(*contact.note());
    // A ringtone file of the user's does not exist on another computer.
    if (contact.ringtone() && contact.ringtone()->startsWith(QStringLiteral("builtin:")))
        json["ringtone"] = str(*contact.ringtone());
    return json;
}

template <typename Item, typename Write> Json array(const QList<Item> &items, Write write)
{
    // Starting from an array makes an empty section come out as [] and not null, which list()
    // would refuse on import.
    Json json = Json::array();
    for (const Item &item : items)
        json.push_back(write(item));
    return json;
}

} // namespace

// The order given here is the one isEmpty walks through. A new section must be added here, or
// isEmpty will not see it.
const QList<BackupPart> &allBackupParts()
{
    static const QList<BackupPart> parts{BackupPart::centrals, BackupPart::accounts,
                                         BackupPart::contacts, BackupPart::featureCodes};
    return parts;
}

// These keys are spelled out again in encode and decode, so a change here must be made there as
// well.
QString backupPartKey(BackupPart part)
{
    switch (part) {
    case BackupPart::centrals:
        return QStringLiteral("centrals");
    case BackupPart::accounts:
        return QStringLiteral("accounts");
    case BackupPart::contacts:
        return QStringLiteral("contacts");
    case BackupPart::featureCodes:
        return QStringLiteral("featureCodes");
    }
    return {};
}

QString backupPartLabel(BackupPart part)
{
    switch (part) {
    case BackupPart::centrals:
        return QStringLiteral("Centrales");
    case BackupPart::accounts:
        return QStringLiteral("Cuentas");
    case BackupPart::contacts:
        return QStringLiteral("Agenda");
    case BackupPart::featureCodes:
        return QStringLiteral("Códigos de la central");
    }
    return {};
}

// No value means the document has no such section; 0 means it has one with an empty list.
std::optional<int> BackupData::count(BackupPart part) const
{
    const auto sizeOf = [](const auto &section) -> std::optional<int> {
        if (!section)
            return std::nullopt;
        return int(section->size());
    };
    switch (part) {
    case BackupPart::centrals:
        return sizeOf(centrals);
    case BackupPart::accounts:
        return sizeOf(accounts);
    case BackupPart::contacts:
        return sizeOf(contacts);
    case BackupPart::featureCodes:
        return sizeOf(featureCodes);
    }
    return std::nullopt;
}

bool BackupData::isEmpty() const
{
    // Absent and empty sections count alike here, so a document with "sections": {} is empty
    // although it decodes.
    for (BackupPart part : allBackupParts()) {
        if (count(part).value_or(0) > 0)
            return false;
    }
    return true;
}

// Looks at the lines themselves; the document's "includesPasswords" mark is not read by decode.
bool BackupData::hasPasswords() const
{
    if (!accounts)
        return false;
    for (const AccountBackup &line : *accounts) {
        if (line.password)
            return true;
    }
    return false;
}

// The base class is initialised before the member, so the message is converted for what() before
// it is moved from.
BackupFormatException::BackupFormatException(QString message)
    : std::runtime_error(message.toStdString()), _message(std::move(message))
{
}

// Sections without a value are left out of the document, while an empty list is written as an
// empty array, so decode can tell the two apart.
QString BackupCodec::encode(const std::optional<QList<AccountBackup>> &accounts,
                            const std::optional<QList<Central>> &centrals,
                            const std::optional<QList<Contact>> &contacts,
                            const std::optional<QList<FeatureCode>> &featureCodes,
                            const MorvaneDateTime &exportedAt)
{
    bool includesPasswords = false;
    if (accounts) {
        for (const AccountBackup &line : *accounts)
            includesPasswords = includesPasswords || line.password.has_value();
    }
    Json document = Json::object();
    document["format"] = backupFormat;
    document["version"] = backupVersion;
    document["exportedAt"] = str(exportedAt.toLocal().toIso8601String());
    document["includesPasswords"] = includesPasswords;
    Json sections = Json::object();
    if (centrals)
        sections["centrals"] = array(*centrals, [](const Central &c) { return c.toJson(); });
    if (accounts)
        sections["accounts"] = array(*accounts, accountJson);
    if (contacts)
        sections["contacts"] = array(*contacts, contactJson);
    if (featureCodes)
        sections["featureCodes"] =
            array(*featureCodes, [](const FeatureCode &c) { return c.toJson(); });
    document["sections"] = std::move(sections);
    // Indents by two spaces and leaves accented letters as they are; invalid UTF-8 is replaced
    // instead of making dump throw.
    return QString::fromStdString(document.dump(2, ' ', false, Json::error_handler_t::replace));
}

BackupData BackupCodec::decode(const QString &text, std::optional<qint64> nowMicros)
{
    // The limit is on UTF-8 bytes, not on QString's length, and a document of exactly the limit
    // passes. The array is kept in a variable because the parser reads through a view of it.
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > maxDocumentBytes)
        refuse(tooLargeMessage);
    const Json document = parseJsonText(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (document.is_discarded())
        refuse(QStringLiteral("El archivo no es JSON válido"));
    const qint64 now = nowMicros.value_or(currentEpochMicros());
    // Without a format text, or when the root is not an object, this has no value, equals none of
    // the marks and ends in the refusal below. Past that point the document is known to be an
    // object.
    const std::optional<QString> format =
        document.is_object() ? textAt(document, "format") : std::nullopt;
    BackupData data;
    if (format == QLatin1String(legacyAccounts)) {
        data.accounts = accounts(list(document, "accounts"), now);
        return data;
    }
    if (format == QLatin1String(legacyContacts)) {
        data.contacts = contacts(list(document, "contacts"), now);
        return data;
    }
    if (format != QLatin1String(backupFormat))
        refuse(QStringLiteral("El archivo no es una exportación de Vintor Doduror"));
    const auto version = document.find("version");
    // A missing version becomes null and is refused by the same test as a wrong type.
    const Json versionValue = version != document.end() ? *version : Json();
    // Integers up to 2 pass; 3, 2.0 and "2" are refused. Unsigned values are compared as unsigned
    // because 18446744073709551615 read as a signed number would turn into -1 and get through.
    if (!versionValue.is_number_integer() ||
        (versionValue.is_number_unsigned() ? versionValue.get<std::uint64_t>() > backupVersion
                                           : versionValue.get<std::int64_t>() > backupVersion)) {
        refuse(QStringLiteral("Versión de archivo no soportada: ") + quotedVersion(versionValue));
    }
    const auto sections = document.find("sections");
    if (sections == document.end() || !sections->is_object())
        refuse(QStringLiteral("Falta \"sections\""));
    // Presence of the key decides, not its content: an absent section stays without a value, but
    // one set to null reaches list() and refuses the document.
    if (sections->contains("centrals"))
        data.centrals = centrals(list(*sections, "centrals"), now);
    if (sections->contains("accounts"))
        data.accounts = accounts(list(*sections, "accounts"), now);
    if (sections->contains("contacts"))
        data.contacts = contacts(list(*sections, "contacts"), now);
    if (sections->contains("featureCodes"))
        data.featureCodes = featureCodes(list(*sections, "featureCodes"));
    return data;
}

} // namespace vintor
