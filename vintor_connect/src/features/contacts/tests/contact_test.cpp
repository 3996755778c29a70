#include "features/contacts/domain/contact.h"

#include <gtest/gtest.h>

using namespace vintor;

namespace {

Contact contact(const QString &id, const QString &name, const QString &number,
                std::optional<QString> ringtone = std::nullopt)
{
    Contact::Fields f;
    f.id = id;
    f.name = name;
    f.number = number;
    f.ringtone = std::move(ringtone);
    return Contact(std::move(f));
}

QStringList names(const QList<Contact> &contacts)
{
    QStringList out;
    for (const Contact &c : contacts)
        out << c.name();
    return out;
}

SipCall incoming(const QString &uri)
{
    SipCall::Fields f;
    f.id = QStringLiteral("lp-1-1");
    f.accountId = QStringLiteral("l1");
    f.state = CallState::incoming;
    f.remoteUri = uri;
    f.startedAt = QDateTime::fromSecsSinceEpoch(1000);
    return SipCall(std::move(f));
}

} // namespace

TEST(ContactJson, RoundTrip_EveryKeyWritten_AbsentAsNull)
{
    Contact::Fields f{
        "ct-1", "Ana", "201", QStringLiteral("l1"), std::nullopt, QStringLiteral("builtin:a.wav")};
    const auto created = MorvaneDateTime::parse(QStringLiteral("2026-03-01T10:00:00.000"));
    const auto updated = MorvaneDateTime::parse(QStringLiteral("2026-03-02T11:30:00.000"));
    ASSERT_TRUE(created && updated);
    const Contact c(f, created, updated);
    const MorvaneJson json = c.toJson();
    QStringList keys;
    for (const auto &[key, value] : json.items())
        keys << QString::fromStdString(key);
    EXPECT_EQ(keys, (QStringList{"id", "name", "number", "accountId", "note", "ringtone",
                                 "createdAt", "updatedAt"}));
    EXPECT_TRUE(json["note"].is_null());
    EXPECT_EQ(Contact::fromJson(json), c);
    EXPECT_EQ(Contact::fromJson(json).createdAt(), *created);
}

TEST(ContactJson, FromJson_RequiredTextsMissing_FailsTheRecord_OtherwiseTolerant)
{
    for (const char *text :
         {R"({"name": "A", "number": "1"})", R"({"id": "x", "number": "1"})",
          R"({"id": "x", "name": "A"})", R"({"id": "x", "name": null, "number": "1"})",
          R"({"id": "x", "name": "A", "number": 201})", R"([])"})
        EXPECT_THROW(Contact::fromJson(MorvaneJson::parse(text)), std::invalid_argument) << text;
    // Optional texts of another type count as none; missing or unparsable times are now.
    const auto before = MorvaneDateTime::now();
    const Contact c = Contact::fromJson(MorvaneJson::parse(
        R"({"id": "x", "name": "A", "number": "1", "note": 5, "ringtone": null,
            "createdAt": "ayer"})"));
    EXPECT_FALSE(c.note());
    EXPECT_FALSE(c.ringtone());
    EXPECT_FALSE(c.accountId());
    EXPECT_GE(c.createdAt(), before);
    EXPECT_GE(c.updatedAt(), before);
}

TEST(Contact, NewId_CtAndMicroseconds)
{
    const QString id = Contact::newId();
    ASSERT_TRUE(id.startsWith("ct-"));
    bool ok = false;
    const qint64 micros = id.mid(3).toLongLong(&ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(double(micros), double(QDateTime::currentMSecsSinceEpoch()) * 1000, 60e6);
}

TEST(ContactsSort, ByLowerCaseName_CodeUnitOrder_NotLocaleCollation)
{
    QList<Contact> list{contact("1", "bruno", "1"), contact("2", "Álvaro", "2"),
                        contact("3", "Zoe", "3"),   contact("4", "ana", "4"),
                        contact("5", "Ana", "5"),   contact("6", "carla", "6"),
                        contact("7", "", "7")};
    sortContactsByName(list);
    // "á" (U+00E1) comes after every ASCII letter; equal names keep their order.
    EXPECT_EQ(names(list), (QStringList{"", "ana", "Ana", "bruno", "carla", "Zoe", "Álvaro"}));
}

TEST(CallerContact, FirstContactWhoseNumberIsTheUserPartOrTheExactAddress)
{
    const QList<Contact> contacts{
        contact("a", "Ana", "201"),           contact("b", "Bruno", "sip:300@pbx.test"),
        contact("c", "Carla", "+34 600 111"), contact("d", "Ana bis", "201"),
        contact("e", "Sin número", ""),
    };
    struct Case
    {
        const char *what;
        QString uri;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"user part", "sip:201@pbx.test", "a"},
        {"the first of two with that number", "sip:201@other.test", "a"},
        {"the exact address", "sip:300@pbx.test", "b"},
        {"the address of another domain", "sip:300@else.test", std::nullopt},
        {"numbers are compared as stored", "sip:+34600111@pbx.test", std::nullopt},
        {"no user part: no contact without a number", "sip:pbx.test", std::nullopt},
        {"no address at all", "", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto found = callerContact(contacts, incoming(c.uri));
        EXPECT_EQ(found ? std::optional<QString>(found->id()) : std::nullopt, c.expected) << c.what;
    }
}

TEST(ContactRingtones, KeyedByTheNumbersRingtoneKey_OnlyContactsWithOne)
{
    const QList<Contact> contacts{
        contact("a", "Ana", "+34 (600) 11-22.33", QStringLiteral("builtin:a.wav")),
        contact("b", "Bruno", "SIPS:Bruno.Diaz@pbx", QStringLiteral("/home/u/timbres/b.wav")),
        contact("c", "Carla", "205"),
        contact("d", "Dora", "206", QString()),
        contact("e", "Eva", "sip:+34600112233@x", QStringLiteral("builtin:e.wav")),
    };
    const QMap<QString, QString> expected{
        {"+34600112233", "builtin:e.wav"}, // the later contact of one key wins
        {"BrunoDiaz", "/home/u/timbres/b.wav"},
    };
    EXPECT_EQ(contactRingtones(contacts), expected);
}
