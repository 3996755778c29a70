/*
 * Checks the rules of a contact on plain values, with no storage: its JSON form, the shape of new
 * ids, the sort order, the match of a caller to a contact and the map of ringtones. Small builders
 * fill in just the fields a test cares about, and the expected results are written out in full.
 */
#include "features/contacts/domain/contact.h"

#include <gtest/gtest.h>

using namespace vintor;

namespace {

// Leaves the line and the note unset and passes no times to the constructor.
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

// Only the remote address varies between the cases; the other fields are fixed filler.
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
    // Filled by position: id, name, number, line, note, ringtone. Reordering the members of
    // `Fields` would silently change what this test builds.
    Contact::Fields f{QStringLiteral("ct-1"), QStringLiteral("Ana"),
                      QStringLiteral("201"),  QStringLiteral("l1"),
                      std::nullopt,           QStringLiteral("builtin:a.wav")};
    const auto created = MorvaneDateTime::parse(QStringLiteral("2026-03-01T10:00:00.000"));
    const auto updated = MorvaneDateTime::parse(QStringLiteral("2026-03-02T11:30:00.000"));
    // Both times are dereferenced later, so a failed parse has to end the test here.
    ASSERT_TRUE(created && updated);
    const Contact c(f, created, updated);
    const MorvaneJson json = c.toJson();
    QStringList keys;
    for (const auto &[key, value] : json.items())
        keys << QString::fromStdString(key);
    // The lists compare in order, so this fixes the sequence of the keys as well as their
    // presence. `note` is in it although the contact has none.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("id"), QStringLiteral("name"),
                                 QStringLiteral("number"), QStringLiteral("accountId"),
                                 QStringLiteral("note"), QStringLiteral("ringtone"),
                                 QStringLiteral("createdAt"), QStringLiteral("updatedAt")}));
    EXPECT_TRUE(json["note"].is_null());
    EXPECT_EQ(Contact::fromJson(json), c);
    // Checked on its own, so the test does not depend on whether `==` looks at the times.
    EXPECT_EQ(Contact::fromJson(json).createdAt(), *created);
}

TEST(ContactJson, FromJson_RequiredTextsMissing_FailsTheRecord_OtherwiseTolerant)
{
    // In turn: no id, no name, no number, a null name, a number given as a JSON number instead of
    // text, and an array where an object is needed.
    for (const char *text :
         {R"({"name": "A", "number": "1"})", R"({"id": "x", "number": "1"})",
          R"({"id": "x", "name": "A"})", R"({"id": "x", "name": null, "number": "1"})",
          R"({"id": "x", "name": "A", "number": 201})", R"([])"})
        EXPECT_THROW(Contact::fromJson(MorvaneJson::parse(text)), std::invalid_argument) << text;
    // Optional texts of another type count as none; missing or unparsable times are now.
    const auto before = MorvaneDateTime::now();
    // Here "ayer" stands for a time that cannot be parsed, while `updatedAt` is missing
    // altogether; both must fall back to the present.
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
    ASSERT_TRUE(id.startsWith(QStringLiteral("ct-")));
    bool ok = false;
    // Skips the three characters of "ct-"; what remains must be a whole number.
    const qint64 micros = id.mid(3).toLongLong(&ok);
    EXPECT_TRUE(ok);
    // The clock gives milliseconds, so it is multiplied by 1000 to compare microseconds. The
    // tolerance of 60e6 microseconds is one minute.
    EXPECT_NEAR(double(micros), double(QDateTime::currentMSecsSinceEpoch()) * 1000, 60e6);
}

TEST(ContactsSort, ByLowerCaseName_CodeUnitOrder_NotLocaleCollation)
{
    // "ana" stands before "Ana" on purpose: both compare as "ana", so only a stable sort keeps
    // that order. "Zoe" would come before "ana" if capitals were not lowered first.
    QList<Contact> list{contact(QStringLiteral("1"), QStringLiteral("bruno"), QStringLiteral("1")),
                        contact(QStringLiteral("2"), QStringLiteral("Álvaro"), QStringLiteral("2")),
                        contact(QStringLiteral("3"), QStringLiteral("Zoe"), QStringLiteral("3")),
                        contact(QStringLiteral("4"), QStringLiteral("ana"), QStringLiteral("4")),
                        contact(QStringLiteral("5"), QStringLiteral("Ana"), QStringLiteral("5")),
                        contact(QStringLiteral("6"), QStringLiteral("carla"), QStringLiteral("6")),
                        contact(QStringLiteral("7"), QStringLiteral(""), QStringLiteral("7"))};
    sortContactsByName(list);
    // "á" (U+00E1) comes after every ASCII letter; equal names keep their order.
    EXPECT_EQ(names(list),
              (QStringList{QStringLiteral(""), QStringLiteral("ana"), QStringLiteral("Ana"),
                           QStringLiteral("bruno"), QStringLiteral("carla"), QStringLiteral("Zoe"),
                           QStringLiteral("Álvaro")}));
}

TEST(CallerContact, FirstContactWhoseNumberIsTheUserPartOrTheExactAddress)
{
    // Ana and "Ana bis" share 201 to show that the first one wins, and Carla's number has spaces
    // to show that no clean-up takes place.
    const QList<Contact> contacts{
        contact(QStringLiteral("a"), QStringLiteral("Ana"), QStringLiteral("201")),
        contact(QStringLiteral("b"), QStringLiteral("Bruno"), QStringLiteral("sip:300@pbx.test")),
        contact(QStringLiteral("c"), QStringLiteral("Carla"), QStringLiteral("+34 600 111")),
        contact(QStringLiteral("d"), QStringLiteral("Ana bis"), QStringLiteral("201")),
        contact(QStringLiteral("e"), QStringLiteral("Sin número"), QStringLiteral("")),
    };
    struct Case
    {
        const char *what;
        QString uri;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"user part", QStringLiteral("sip:201@pbx.test"), QStringLiteral("a")},
        {"the first of two with that number", QStringLiteral("sip:201@other.test"),
         QStringLiteral("a")},
        {"the exact address", QStringLiteral("sip:300@pbx.test"), QStringLiteral("b")},
        {"the address of another domain", QStringLiteral("sip:300@else.test"), std::nullopt},
        {"numbers are compared as stored", QStringLiteral("sip:+34600111@pbx.test"), std::nullopt},
        {"no user part: no contact without a number", QStringLiteral("sip:pbx.test"), std::nullopt},
        {"no address at all", QStringLiteral(""), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto found = callerContact(contacts, incoming(c.uri));
        // Turning the result into an optional id lets one comparison cover both a wrong contact
        // and an unexpected match.
        EXPECT_EQ(found ? std::optional<QString>(found->id()) : std::nullopt, c.expected) << c.what;
    }
}

TEST(ContactRingtones, KeyedByTheNumbersRingtoneKey_OnlyContactsWithOne)
{
    const QList<Contact> contacts{
        contact(QStringLiteral("a"), QStringLiteral("Ana"), QStringLiteral("+34 (600) 11-22.33"),
                QStringLiteral("builtin:a.wav")),
        contact(QStringLiteral("b"), QStringLiteral("Bruno"), QStringLiteral("SIPS:Bruno.Diaz@pbx"),
                QStringLiteral("/home/u/timbres/b.wav")),
        contact(QStringLiteral("c"), QStringLiteral("Carla"), QStringLiteral("205")),
        contact(QStringLiteral("d"), QStringLiteral("Dora"), QStringLiteral("206"), QString()),
        contact(QStringLiteral("e"), QStringLiteral("Eva"), QStringLiteral("sip:+34600112233@x"),
                QStringLiteral("builtin:e.wav")),
    };
    // "+34 (600) 11-22.33" and "sip:+34600112233@x" reduce to the same key, so Eva's ringtone
    // replaces Ana's. "SIPS:Bruno.Diaz@pbx" loses its scheme, host and dot but keeps its capitals.
    // Carla has no ringtone and Dora's is a null text, so neither gets an entry.
    const QMap<QString, QString> expected{
        {QStringLiteral("+34600112233"),
         QStringLiteral("builtin:e.wav")}, // the later contact of one key wins
        {QStringLiteral("BrunoDiaz"), QStringLiteral("/home/u/timbres/b.wav")},
    };
    EXPECT_EQ(contactRingtones(contacts), expected);
}
