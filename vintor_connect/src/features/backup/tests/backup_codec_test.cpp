/*
 * Pins down what the backup codec accepts, refuses and writes, by comparing decoded models, exact
 * refusal messages or exact text. The decode tests read sample files from a corpus directory or
 * documents built by backupWith, and go through a wrapper with a fixed time so that generated ids
 * can be predicted. Refusals are compared through refusalOf, which turns the outcome into a
 * string. The encode tests compare the raw text or parse it with an ordered JSON type, and the
 * last one sends a document through both directions. No test depends on another.
 */
#include "features/backup/backup.h"

#include <QFile>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

using namespace vintor;

namespace {

using Json = nlohmann::ordered_json;
// The fixed time, in microseconds, given to each decode here. It becomes part of the generated
// ids, as in "pbx-1700000000000000-1", so the tests can spell them out.
constexpr qint64 now = 1700000000000000;

// BACKUP_CORPUS_DIR has to expand to a string literal, since it is joined to "/" at compile time.
// A file that does not open is reported by name but does not stop the helper, which then returns
// an empty text.
QString corpus(const char *name)
{
    QFile file(QStringLiteral(BACKUP_CORPUS_DIR "/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

BackupData decode(const QString &text)
{
    return BackupCodec::decode(text, now);
}

/// The refusal's message, or "accepted".
QString refusalOf(const QString &text)
{
    // Only the codec's own exception counts as a refusal. Any other type passes through and fails
    // the test, so a stray parser or conversion error cannot be taken for an expected message.
    try {
        (void)decode(text);
    } catch (const BackupFormatException &error) {
        return error.message();
    }
    return QStringLiteral("accepted");
}

// The argument is pasted in as raw JSON and not checked, which lets a case pass "[]" where an
// object belongs.
QString backupWith(const std::string &sections)
{
    return QString::fromStdString(
        R"({"format": "vintor-connect/backup", "version": 2, "sections": )" + sections + "}");
}

// Gives lists one inside the other: nested(3) is "[[[]]]". The depth must not be negative, because
// it is converted to an unsigned size.
std::string nested(int depth)
{
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

// The name and number are the same for every contact made here; the tests tell them apart by id
// and ringtone.
Contact contact(const QString &id, std::optional<QString> ringtone)
{
    Contact::Fields f;
    f.id = id;
    f.name = QStringLiteral("Ana");
    f.number = QStringLiteral("300");
    f.ringtone = std::move(ringtone);
    return Contact(std::move(f));
}

// Each line made here belongs to the central "pbx-1", which the round trip expects to get back.
SipAccountModel line(const QString &id)
{
    SipAccount::Fields f;
    f.id = id;
    f.domain = QStringLiteral("pbx.example");
    f.username = QStringLiteral("201");
    return SipAccountModel(SipAccount(std::move(f)), true, QStringLiteral("pbx-1"));
}

} // namespace

TEST(BackupCodecDecode, VersionTwoCorpus_ReadsEverySectionWithItsRules)
{
    // GIVEN an export of every section with trimmed names, a user's ringtone file and ids
    const BackupData data = decode(corpus("backup_v2.json"));

    // Stops the test if a section is absent, since the lines below dereference these optionals.
    // The size assertions do the same for the at() calls.
    ASSERT_TRUE(data.centrals && data.accounts && data.contacts && data.featureCodes);
    ASSERT_EQ(data.centrals->size(), 2);
    EXPECT_EQ(data.centrals->at(0).name(), QStringLiteral("Oficina"));
    EXPECT_EQ(data.centrals->at(0).port(), 5080);
    EXPECT_EQ(data.centrals->at(0).transport(), SipTransport::tcp);

    ASSERT_EQ(data.accounts->size(), 2);
    const AccountBackup &first = data.accounts->at(0);
    EXPECT_EQ(first.account.id(), QStringLiteral("acc-1"));
    EXPECT_EQ(first.account.account().label(), QStringLiteral("Recepción"));
    EXPECT_FALSE(first.account.autoRegister());
    EXPECT_EQ(first.account.centralId(), QStringLiteral("pbx-1"));
    EXPECT_EQ(first.password, QStringLiteral("s3creta"));
    // THEN an empty password and a missing autoRegister read as none and true
    EXPECT_FALSE(data.accounts->at(1).password);
    EXPECT_TRUE(data.accounts->at(1).account.autoRegister());
    EXPECT_FALSE(data.accounts->at(1).account.centralId());
    EXPECT_TRUE(data.hasPasswords());

    ASSERT_EQ(data.contacts->size(), 2);
    EXPECT_EQ(data.contacts->at(0).name(), QStringLiteral("Ana"));
    EXPECT_EQ(data.contacts->at(0).number(), QStringLiteral("300"));
    // A note may hold a line break, unlike a contact's name, for which the refusal cases expect an
    // error.
    EXPECT_EQ(data.contacts->at(0).note(), QStringLiteral("Proveedora\nde insumos"));
    EXPECT_EQ(data.contacts->at(0).ringtone(), QStringLiteral("builtin:notes.wav"));
    // AND a ringtone file of the user's, an empty note and unknown keys are dropped
    EXPECT_FALSE(data.contacts->at(1).ringtone());
    EXPECT_FALSE(data.contacts->at(1).note());

    ASSERT_EQ(data.featureCodes->size(), 2);
    EXPECT_EQ(data.featureCodes->at(0).id(), QStringLiteral("vm"));
    // AND a code without id is named by its zero-based place
    EXPECT_EQ(data.featureCodes->at(1).id(), QStringLiteral("custom-1"));
    EXPECT_EQ(data.featureCodes->at(1).kind(), FeatureCodeKind::inCall);
    EXPECT_TRUE(data.featureCodes->at(1).hidden());
    EXPECT_EQ(data.featureCodes->at(1).centralId(), QStringLiteral("pbx-1"));
}

// Covers three older shapes: version 1 of the backup format, and the documents that hold just
// lines or just contacts. The sections they do not have must come back absent and not as empty
// lists, so that a reader can tell "not in the file" from "none".
TEST(BackupCodecDecode, OlderDocuments_ReadOnlyTheirSection)
{
    const BackupData v1 = decode(corpus("backup_v1.json"));
    ASSERT_TRUE(v1.centrals);
    EXPECT_EQ(v1.centrals->at(0).domain(), QStringLiteral("v1.example"));
    EXPECT_FALSE(v1.accounts || v1.contacts || v1.featureCodes);

    const BackupData lines = decode(corpus("legacy_accounts.json"));
    ASSERT_TRUE(lines.accounts);
    EXPECT_EQ(lines.accounts->at(0).account.account().username(), QStringLiteral("700"));
    EXPECT_FALSE(lines.centrals || lines.contacts || lines.featureCodes);

    const BackupData book = decode(corpus("legacy_contacts.json"));
    ASSERT_TRUE(book.contacts);
    EXPECT_EQ(book.contacts->at(0).name(), QStringLiteral("Vieja"));
    EXPECT_FALSE(book.centrals || book.accounts || book.featureCodes);
}

// Fixes the difference between a section that is there with nothing in it, whose count is 0, and
// one that is not there, whose count is nullopt. isEmpty() looks at items and not at sections, so
// it is true here although accounts is present.
TEST(BackupCodecDecode, EmptySection_IsPresentButEmpty)
{
    const BackupData data = decode(backupWith(R"({"accounts": []})"));
    EXPECT_TRUE(data.has(BackupPart::accounts));
    EXPECT_EQ(data.count(BackupPart::accounts), 0);
    EXPECT_FALSE(data.has(BackupPart::contacts));
    EXPECT_EQ(data.count(BackupPart::contacts), std::nullopt);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_FALSE(data.hasPasswords());
}

// Each case breaks one rule and expects the exact message. Entries are counted from one in the
// messages, so the second line without a user is "La cuenta 2", while generated ids count from
// zero. A required text of the wrong type reads as missing (a contact whose number is 5 "no tiene
// número"), whereas a wrong type in an optional field, such as a port given as text, is reported
// as an invalid type.
TEST(BackupCodecDecode, HostileAndMalformedDocuments_AreRefusedWithTheirMessage)
{
    // Left without its closing brace on purpose: the case that uses it adds the "}" itself, before
    // a second line that lacks its user.
    const QString line = QStringLiteral(R"({"domain": "h", "username": "1")");
    // Some rows also fix the order of the checks. In the section with a number, the first line
    // already lacks its user, yet the list is what gets refused, so the shape of the list is
    // checked before its entries. In the last row both sections are wrong and the central is
    // reported, although accounts comes first in the text. The row nested past the limit reaches
    // 68 levels: document, sections, list and line make 4, plus 64.
    const struct
    {
        const char *what;
        QString text;
        QString message;
    } cases[] = {
        {"not JSON", QStringLiteral("{\"format\": "),
         QStringLiteral("El archivo no es JSON válido")},
        {"not JSON: trailing garbage", QStringLiteral("{} x"),
         QStringLiteral("El archivo no es JSON válido")},
        {"nested past the limit",
         backupWith(R"({"accounts": [{"domain": "h", "username": "1", "tags": )" + nested(64) +
                    "}]}"),
         QStringLiteral("El archivo no es JSON válido")},
        {"a list", QStringLiteral("[1, 2]"),
         QStringLiteral("El archivo no es una exportación de Vintor Doduror")},
        {"another format", QStringLiteral(R"({"format": "otro"})"),
         QStringLiteral("El archivo no es una exportación de Vintor Doduror")},
        {"format not a text", QStringLiteral(R"({"format": 2})"),
         QStringLiteral("El archivo no es una exportación de Vintor Doduror")},
        {"version 3",
         QStringLiteral(R"({"format": "vintor-connect/backup", "version": 3, "sections": {}})"),
         QStringLiteral("Versión de archivo no soportada: 3")},
        {"version as text",
         QStringLiteral(R"({"format": "vintor-connect/backup", "version": "2", "sections": {}})"),
         QStringLiteral("Versión de archivo no soportada: 2")},
        {"version missing",
         QStringLiteral(R"({"format": "vintor-connect/backup", "sections": {}})"),
         QStringLiteral("Versión de archivo no soportada: null")},
        {"version real",
         QStringLiteral(R"({"format": "vintor-connect/backup", "version": 1.5, "sections": {}})"),
         QStringLiteral("Versión de archivo no soportada: 1.5")},
        {"version huge",
         QStringLiteral(
             R"({"format": "vintor-connect/backup", "version": 18446744073709551615, "sections": {}})"),
         QStringLiteral("Versión de archivo no soportada: 18446744073709551615")},
        {"no sections", QStringLiteral(R"({"format": "vintor-connect/backup", "version": 2})"),
         QStringLiteral("Falta \"sections\"")},
        {"sections a list", backupWith("[]"), QStringLiteral("Falta \"sections\"")},
        {"section null", backupWith(R"({"centrals": null})"),
         QStringLiteral("La lista \"centrals\" no es válida")},
        {"section with a number", backupWith(R"({"accounts": [{"domain": "h"}, 5]})"),
         QStringLiteral("La lista \"accounts\" no es válida")},
        {"legacy without list", QStringLiteral(R"({"format": "vintor-connect/contacts"})"),
         QStringLiteral("La lista \"contacts\" no es válida")},
        {"line without domain", backupWith(R"({"accounts": [{"domain": "  ", "username": "1"}]})"),
         QStringLiteral("La cuenta 1 no tiene central (domain)")},
        {"line without user",
         backupWith(R"({"accounts": [)" + line.toStdString() + R"(}, {"domain": "h"}]})"),
         QStringLiteral("La cuenta 2 no tiene interno (username)")},
        {"line with a port as text",
         backupWith(R"({"accounts": [{"domain": "h", "username": "1", "port": "5060"}]})"),
         QStringLiteral("La cuenta 1 tiene datos con un tipo inválido")},
        {"line with a port out of range",
         backupWith(R"({"accounts": [{"domain": "h", "username": "1", "port": 70000}]})"),
         QStringLiteral("La cuenta 1 tiene datos con un tipo inválido")},
        {"line with autoRegister as text",
         backupWith(R"({"accounts": [{"domain": "h", "username": "1", "autoRegister": "sí"}]})"),
         QStringLiteral("La cuenta 1 tiene datos con un tipo inválido")},
        {"line with a NUL in its user",
         backupWith(R"({"accounts": [{"domain": "h", "username": "1\u0000x"}]})"),
         QStringLiteral("La cuenta 1 tiene datos con un tipo inválido")},
        {"line with CR LF in its domain",
         backupWith(R"({"accounts": [{"domain": "h\r\nVia: x", "username": "1"}]})"),
         QStringLiteral("La cuenta 1 tiene datos con un tipo inválido")},
        {"line with a line break in its password",
         backupWith(R"({"accounts": [{"domain": "h", "username": "1", "password": "a\nb"}]})"),
         QStringLiteral("La cuenta 1 tiene datos con un tipo inválido")},
        {"central without domain", backupWith(R"({"centrals": [{"id": "p"}]})"),
         QStringLiteral("La central 1 no tiene host (domain)")},
        {"central with a mistyped name",
         backupWith(R"({"centrals": [{"domain": "h", "name": 4}]})"),
         QStringLiteral("La central 1 tiene datos con un tipo inválido")},
        {"central with a line break", backupWith(R"({"centrals": [{"domain": "h\n"}]})"),
         QStringLiteral("La central 1 tiene datos con un tipo inválido")},
        {"contact without name", backupWith(R"({"contacts": [{"number": "1"}]})"),
         QStringLiteral("El contacto 1 no tiene nombre (name)")},
        {"contact without number", backupWith(R"({"contacts": [{"name": "A", "number": 5}]})"),
         QStringLiteral("El contacto 1 no tiene número (number)")},
        {"contact with a NUL in its note",
         backupWith(R"({"contacts": [{"name": "A", "number": "1", "note": "a\u0000"}]})"),
         QStringLiteral("El contacto 1 tiene datos con un tipo inválido")},
        {"contact with a line break in its name",
         backupWith(R"({"contacts": [{"name": "A\nB", "number": "1"}]})"),
         QStringLiteral("El contacto 1 tiene datos con un tipo inválido")},
        {"code without label", backupWith(R"({"featureCodes": [{"label": " ", "code": "*1"}]})"),
         QStringLiteral("El código 1 no tiene nombre o código")},
        {"code with an empty code", backupWith(R"({"featureCodes": [{"label": "A", "code": ""}]})"),
         QStringLiteral("El código 1 no tiene nombre o código")},
        {"code with hidden as text",
         backupWith(R"({"featureCodes": [{"label": "A", "code": "*1", "hidden": "no"}]})"),
         QStringLiteral("El código 1 tiene datos con un tipo inválido")},
        {"code with a group number",
         backupWith(R"({"featureCodes": [{"label": "A", "code": "*1", "group": 3}]})"),
         QStringLiteral("El código 1 tiene datos con un tipo inválido")},
        {"code with letters", backupWith(R"({"featureCodes": [{"label": "A", "code": "*1;x"}]})"),
         QStringLiteral("El código 1 tiene datos con un tipo inválido")},
        {"the first problem wins: centrals before lines",
         backupWith(R"({"accounts": [{"domain": "h"}], "centrals": [{"id": "p"}]})"),
         QStringLiteral("La central 1 no tiene host (domain)")},
    };
    // The description goes into the failure output, since the rows share one assertion and could
    // not be told apart otherwise.
    for (const auto &c : cases)
        EXPECT_EQ(refusalOf(c.text), c.message) << c.what;
}

TEST(BackupCodecDecode, NestingAtTheLimit_IsRead)
{
    // GIVEN lists nested under an unknown section: with the document and "sections", 64 levels
    const auto document = [](int depth) {
        return QString::fromStdString(
            R"({"format": "vintor-connect/backup", "version": 2, "sections": {"x": )" +
            nested(depth) + "}}");
    };
    // 62 lists plus the two objects around them make 64 levels, the deepest that is read. The
    // section "x" is unknown, so it is ignored, but its nesting still counts.
    EXPECT_EQ(refusalOf(document(62)), QStringLiteral("accepted"));
    // One level more makes 65, refused with the same message as broken JSON although the text is
    // well formed.
    EXPECT_EQ(refusalOf(document(63)), QStringLiteral("El archivo no es JSON válido"));
}

TEST(BackupCodecDecode, SizeCap_RefusesAboveFourMebibytesBeforeParsing)
{
    const QString document = backupWith(R"({"accounts": []})");
    // 4 * 1024 * 1024 is 4194304. The padding below is worked out from the document's size in
    // UTF-8, because the limit is in bytes and not in QString characters.
    const qsizetype limit = BackupCodec::maxDocumentBytes;
    // GIVEN a valid document padded with spaces to exactly the limit, and one byte more
    const QString atLimit = document + QString(limit - document.toUtf8().size(), QLatin1Char(' '));
    // Trailing spaces are valid JSON, so the padded text differs from the short document only in
    // its size.
    EXPECT_EQ(refusalOf(atLimit), QStringLiteral("accepted"));
    // Still valid JSON, so only the size rule can refuse it.
    EXPECT_EQ(refusalOf(atLimit + QLatin1Char(' ')), BackupCodec::tooLargeMessage);
    // AND the cap counts bytes: two-byte characters reach it with half as many
    const QString wide = QString(limit / 2 + 1, QChar(0x00F1));
    // The text has 2097153 characters of two bytes each, 4194306 bytes in all, two over the limit.
    // It is not JSON either, so getting the size message shows that the size is checked before the
    // parser runs.
    EXPECT_EQ(refusalOf(wide), BackupCodec::tooLargeMessage);
}

// The first entry with an id keeps it, and a later one with the same id gets a new one made of the
// section's prefix, the time and its zero-based place. Feature codes are the exception: their
// repeated ids stay as they are.
TEST(BackupCodecDecode, RepeatedIds_AreRenamedPerSectionExceptFeatureCodes)
{
    // GIVEN a central id repeated, then an entry without id
    const QString made = QStringLiteral("pbx-") + QString::number(now) + QStringLiteral("-1");
    const BackupData data = decode(backupWith(
        R"({"centrals": [{"id": "p", "domain": "a"}, {"id": "p", "domain": "b"}, {"domain": "d"}],)"
        R"( "accounts": [{"id": "p", "domain": "h", "username": "1"},)"
        R"( {"id": "p", "domain": "h", "username": "2"}],)"
        R"( "contacts": [{"id": "c", "name": "A", "number": "1"}, {"id": "c", "name": "B", "number": "2"}],)"
        R"( "featureCodes": [{"id": "x", "label": "A", "code": "*1"}, {"id": "x", "label": "B", "code": "*2"}]})"));
    ASSERT_EQ(data.centrals->size(), 3);
    EXPECT_EQ(data.centrals->at(0).id(), QStringLiteral("p"));
    // The second central repeats "p", so it is renamed with its place, 1, giving
    // "pbx-1700000000000000-1".
    EXPECT_EQ(data.centrals->at(1).id(), made);
    // A missing id is filled in the same way as a repeated one, here with place 2.
    EXPECT_EQ(data.centrals->at(2).id(), QStringLiteral("pbx-%1-2").arg(now));
    // AND a fresh id that an earlier entry holds as its own gets "-x"
    const BackupData taken = decode(backupWith(R"({"centrals": [{"id": ")" + made.toStdString() +
                                               R"(", "domain": "a"}, {"id": ")" +
                                               made.toStdString() + R"(", "domain": "b"}]})"));
    // The second entry repeats the first one's id, and the new id made for place 1 is that very
    // text. The suffix is what keeps the two apart.
    EXPECT_EQ(taken.centrals->at(1).id(), made + QStringLiteral("-x"));
    // AND every section keeps its own taken ids: the lines' "p" is free again
    EXPECT_EQ(data.accounts->at(0).account.id(), QStringLiteral("p"));
    EXPECT_EQ(data.accounts->at(1).account.id(), QStringLiteral("acc-%1-1").arg(now));
    // A line holds its id twice, in the model and in the SIP account inside it, and a rename has
    // to reach both.
    EXPECT_EQ(data.accounts->at(1).account.account().id(), data.accounts->at(1).account.id());
    EXPECT_EQ(data.contacts->at(1).id(), QStringLiteral("ct-%1-1").arg(now));
    EXPECT_EQ(data.featureCodes->at(0).id(), QStringLiteral("x"));
    // Both codes keep "x", so an id does not identify a single feature code within a decoded
    // document.
    EXPECT_EQ(data.featureCodes->at(1).id(), QStringLiteral("x"));
}

TEST(BackupCodecEncode, Document_KeysInOrderAndTwoSpaceIndent)
{
    // The two empty optionals of this central write no key at all, in contrast with the lines,
    // where an unset label is written as null.
    const QList<Central> centrals{
        Central({QStringLiteral("pbx-1"), std::nullopt, QStringLiteral("pbx.example"), 5060,
                 SipTransport::udp, std::nullopt})};
    // The two kinds of "nothing" are passed side by side: the absent lists leave their sections
    // out, while the empty contacts list is written as "contacts": [].
    const QString text = BackupCodec::encode(std::nullopt, centrals, QList<Contact>{}, std::nullopt,
                                             MorvaneDateTime::local(2026, 3, 4, 5, 6, 7));
    // Compares the whole text, so a change in key order, indentation, the date's form or a newline
    // at the end fails here. The date is written as local time, with milliseconds and no zone.
    EXPECT_EQ(text.toStdString(), R"({
  "format": "vintor-connect/backup",
  "version": 2,
  "exportedAt": "2026-03-04T05:06:07.000",
  "includesPasswords": false,
  "sections": {
    "centrals": [
      {
        "id": "pbx-1",
        "domain": "pbx.example",
        "port": 5060,
        "transport": "udp"
      }
    ],
    "contacts": []
  }
})");
}

TEST(BackupCodecEncode, Lines_EveryKeyInOrderAndPasswordsOnlyWhenCarried)
{
    // Just one of the two lines has a password, which is enough to set includesPasswords for the
    // whole document.
    const QString withPassword = BackupCodec::encode(
        QList<AccountBackup>{{line(QStringLiteral("acc-1")), QStringLiteral("s3")},
                             {line(QStringLiteral("acc-2")), std::nullopt}},
        std::nullopt, std::nullopt, std::nullopt);
    // The ordered type keeps the keys as they stand in the text; the default JSON type sorts them,
    // and the order check below would then prove nothing about the encoder.
    const Json document = Json::parse(withPassword.toStdString());
    EXPECT_TRUE(document["includesPasswords"].get<bool>());
    std::vector<std::string> keys;
    for (const auto &item : document["sections"]["accounts"][0].items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "tags", "domain", "port", "transport",
                                              "username", "authUsername", "displayName", "wsUrl",
                                              "codecs", "autoRegister", "centralId", "password"}));
    // An unset label is written as null, but a missing password leaves its key out, so a document
    // without passwords does not even mention them.
    EXPECT_TRUE(document["sections"]["accounts"][0]["label"].is_null());
    EXPECT_FALSE(document["sections"]["accounts"][1].contains("password"));

    // GIVEN lines without any password, or no lines at all
    for (const auto &accounts : {std::optional<QList<AccountBackup>>(QList<AccountBackup>{
                                     {line(QStringLiteral("acc-1")), std::nullopt}}),
                                 std::optional<QList<AccountBackup>>()}) {
        const Json plain = Json::parse(
            BackupCodec::encode(accounts, std::nullopt, std::nullopt, std::nullopt).toStdString());
        // THEN the document says it carries none
        EXPECT_FALSE(plain["includesPasswords"].get<bool>());
        // Lines without passwords still write their section; only an absent list leaves it out.
        EXPECT_EQ(plain["sections"].contains("accounts"), accounts.has_value());
    }
}

TEST(BackupCodecEncode, RoundTrip_KeepsWhatTravelsAndDropsRingtoneFiles)
{
    // The first ringtone has the "builtin:" prefix and travels; the second is a path on the user's
    // disk and does not.
    const QList<Contact> contacts{contact(QStringLiteral("ct-1"), QStringLiteral("builtin:a.wav")),
                                  contact(QStringLiteral("ct-2"), QStringLiteral("/home/u/b.wav"))};
    const QList<FeatureCode> codes{builtInFeatureCodes().at(0)};
    const QString text = BackupCodec::encode(
        QList<AccountBackup>{{line(QStringLiteral("acc-1")), QStringLiteral("s3")}}, std::nullopt,
        contacts, codes);
    // Checked in the text and not just after reading: decoding drops ringtone files too, so the
    // decoded contact alone could not show that the path was left out of the document.
    EXPECT_FALSE(Json::parse(text.toStdString())["sections"]["contacts"][1].contains("ringtone"));

    const BackupData back = decode(text);
    // Compares the whole SIP account, so a field lost in either direction shows here. The ids are
    // unique, so decoding renames none of them.
    EXPECT_EQ(back.accounts->at(0).account.account(), line(QStringLiteral("acc-1")).account());
    EXPECT_EQ(back.accounts->at(0).account.centralId(), QStringLiteral("pbx-1"));
    EXPECT_EQ(back.accounts->at(0).password, QStringLiteral("s3"));
    EXPECT_EQ(back.contacts->at(0).ringtone(), QStringLiteral("builtin:a.wav"));
    EXPECT_FALSE(back.contacts->at(1).ringtone());
    EXPECT_EQ(back.featureCodes->at(0), codes.at(0));
    // The list passed as absent comes back absent, not as an empty one.
    EXPECT_FALSE(back.centrals);
}
