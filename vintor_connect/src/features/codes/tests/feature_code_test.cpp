#include "features/codes/domain/feature_code.h"

#include <gtest/gtest.h>

#include <string>

using namespace vintor;

namespace {

FeatureCode code(const QString &id, const QString &text, std::optional<QString> central = {},
                 bool hidden = false, const QString &label = QStringLiteral("L"))
{
    FeatureCode::Fields f;
    f.id = id;
    f.label = label;
    f.code = text;
    f.centralId = std::move(central);
    f.hidden = hidden;
    return FeatureCode(std::move(f));
}

struct Row
{
    QString id;
    FeatureCodeOrigin origin;
    QString label;
    std::optional<QString> baseId;
};

std::vector<Row> rowsOf(const QList<ResolvedFeatureCode> &resolved)
{
    std::vector<Row> rows;
    for (const auto &r : resolved)
        rows.push_back({r.code.id(), r.origin, r.code.label(),
                        r.base ? std::optional<QString>(r.base->id()) : std::nullopt});
    return rows;
}

void expectRows(const QList<ResolvedFeatureCode> &resolved, const std::vector<Row> &expected,
                const char *what)
{
    const auto rows = rowsOf(resolved);
    ASSERT_EQ(rows.size(), expected.size()) << what;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, expected[i].id) << what << " #" << i;
        EXPECT_EQ(rows[i].origin, expected[i].origin) << what << " #" << i;
        EXPECT_EQ(rows[i].label, expected[i].label) << what << " #" << i;
        EXPECT_EQ(rows[i].baseId, expected[i].baseId) << what << " #" << i;
    }
}

} // namespace

TEST(BuiltInFeatureCodes, List_TwentyEightCodesInOrder_EachKeepableAndRoundTrips)
{
    struct Expected
    {
        const char *id, *code;
        FeatureCodeKind kind;
        const char *group;
    };
    const auto d = FeatureCodeKind::dial, t = FeatureCodeKind::inCall;
    const Expected expected[] = {
        {"agent_login", "**1{}", d, "Colas"},
        {"agent_logout", "**0", d, "Colas"},
        {"agent_pause", "**2", d, "Colas"},
        {"agent_pause_reason", "**2{}", d, "Colas"},
        {"agent_unpause", "**3", d, "Colas"},
        {"agent_info", "**4", d, "Colas"},
        {"agent_logout_other", "**5{}", d, "Colas"},
        {"voicemail", "*55", d, "Buzón"},
        {"my_voicemail", "*66", d, "Buzón"},
        {"voicemail_on", "*75{}", d, "Buzón"},
        {"voicemail_off", "*76{}", d, "Buzón"},
        {"voicemail_toggle", "*77", d, "Buzón"},
        {"voicemail_broadcast", "*5599", d, "Buzón"},
        {"forward_on", "*72{}", d, "Desvíos"},
        {"forward_off", "*73", d, "Desvíos"},
        {"boss_secretary_on", "*44{}", d, "Desvíos"},
        {"boss_secretary_off", "*45", d, "Desvíos"},
        {"pickup", "*8{}", d, "Llamadas"},
        {"camp_on", "*41{}", d, "Llamadas"},
        {"conference", "222{}", d, "Llamadas"},
        {"park", "700", d, "Llamadas"},
        {"survey", "*60", d, "Llamadas"},
        {"spy", "*9{}", d, "Supervisión"},
        {"whisper", "*6{}", d, "Supervisión"},
        {"spy_agent", "**8{}", d, "Supervisión"},
        {"whisper_agent", "**7{}", d, "Supervisión"},
        {"dtmf_transfer", "#", t, "En llamada"},
        {"dtmf_record", "*31", t, "En llamada"},
    };
    const QList<FeatureCode> &codes = builtInFeatureCodes();
    ASSERT_EQ(codes.size(), 28);
    for (int i = 0; i < 28; ++i) {
        const FeatureCode &c = codes[i];
        EXPECT_EQ(c.id(), QString::fromUtf8(expected[i].id)) << i;
        EXPECT_EQ(c.code(), QString::fromUtf8(expected[i].code)) << i;
        EXPECT_EQ(c.kind(), expected[i].kind) << i;
        EXPECT_EQ(c.group(), QString::fromUtf8(expected[i].group)) << i;
        EXPECT_FALSE(c.centralId()) << i;
        EXPECT_FALSE(c.hidden()) << i;
        // An argument is described exactly where one is asked.
        EXPECT_EQ(c.argLabel().has_value(), c.needsArgument()) << i;
        EXPECT_FALSE(featureCodeRefusal(c.code())) << i;
        EXPECT_EQ(FeatureCode::fromJson(c.toJson()), c) << i;
        // Filled with a number, each is a dial string the engine may receive.
        const auto dial = c.dialText(QStringLiteral("101"));
        EXPECT_TRUE(dial.isSuccess()) << i << dial.toString().toStdString();
    }
    // Spot checks of the texts the user reads.
    EXPECT_EQ(codes[3].argLabel(), QStringLiteral("Código de motivo (1 o 2 dígitos)"));
    EXPECT_EQ(codes[20].description(),
              QStringLiteral("Transferir la llamada acá; la central dice en qué número quedó "
                             "(701-720)"));
    EXPECT_EQ(codes[26].label(), QStringLiteral("Transferir (por la central)"));
}

TEST(FeatureCode, Resolve_FillsOrRemovesMarkers_DialTextRefusesWhatCannotBeDialled)
{
    struct Case
    {
        const char *what;
        QString code, argument;
        QString resolved;
        bool dialable;
    };
    const Case cases[] = {
        {"blanks around the value", "*72{}", "  3001 ", "*723001", true},
        {"no marker", "#", "", "#", true},
        {"no value: marker removed", "**1{}", "", "**1", true},
        {"two markers", "*{}*{}", "7", "*7*7", true},
        {"value with a letter", "*8{}", "12a", "*812a", false},
        {"value with a blank inside", "*8{}", "1 2", "*81 2", false},
        {"a lone brace stays", "*7{", "", "*7{", false},
        {"nothing left to dial", "{}", " ", "", false},
    };
    for (const Case &c : cases) {
        const FeatureCode fc = code("x", c.code);
        EXPECT_EQ(fc.needsArgument(), c.code.contains(QStringLiteral("{}"))) << c.what;
        EXPECT_EQ(fc.resolve(c.argument), c.resolved) << c.what;
        const Result<QString> dial = fc.dialText(c.argument);
        EXPECT_EQ(dial.isSuccess(), c.dialable) << c.what;
        if (c.dialable)
            EXPECT_EQ(dial.value(), c.resolved) << c.what;
        else
            EXPECT_FALSE(dial.failure().message().isEmpty()) << c.what;
    }
    EXPECT_EQ(code("x", "*8{}").dialText("12a").failure().message(),
              QStringLiteral("\"*812a\" no se puede marcar: solo puede tener 0-9, *, # y +"));
}

TEST(FeatureCodeJson, FromJson_OnlyIdLabelCode_DefaultsAndWritesBackWithoutOptionalKeys)
{
    const auto json = MorvaneJson::parse(R"({"id": "a", "label": "A", "code": "*1"})");
    const FeatureCode c = FeatureCode::fromJson(json);
    EXPECT_EQ(c.kind(), FeatureCodeKind::dial);
    EXPECT_EQ(c.group(), "Otros");
    EXPECT_FALSE(c.centralId());
    EXPECT_FALSE(c.hidden());
    EXPECT_EQ(c.toJson().dump(),
              R"({"id":"a","label":"A","code":"*1","kind":"dial","group":"Otros"})");
    // Every field set: written in field order.
    FeatureCode::Fields f = c.fields();
    f.kind = FeatureCodeKind::inCall;
    f.description = "d";
    f.argLabel = "arg";
    f.centralId = "pbx-1";
    f.hidden = true;
    EXPECT_EQ(FeatureCode(f).toJson().dump(),
              R"({"id":"a","label":"A","code":"*1","kind":"inCall","group":"Otros",)"
              R"("description":"d","argLabel":"arg","centralId":"pbx-1","hidden":true})");
}

TEST(FeatureCodeJson, FromJson_BadFieldsOrCharacters_Refused)
{
    const char *refused[] = {
        R"({"label": "A", "code": "*1"})",
        R"({"id": 1, "label": "A", "code": "*1"})",
        R"({"id": "a", "code": "*1"})",
        R"({"id": "a", "label": "A"})",
        R"({"id": "a", "label": "A", "code": "*1", "group": 3})",
        R"({"id": "a", "label": "A", "code": "*1", "centralId": true})",
        R"({"id": "a", "label": "A", "code": "*1", "hidden": "yes"})",
        R"({"id": "a", "label": "A", "code": "*1", "description": null})",
        R"({"id": "a", "label": "A", "code": "*7a"})",
        R"({"id": "a", "label": "A", "code": "*7 1"})",
        R"({"id": "a", "label": "A", "code": "*7;rm"})",
        R"(["id", "a"])",
    };
    for (const char *text : refused)
        EXPECT_THROW(FeatureCode::fromJson(MorvaneJson::parse(text)), std::invalid_argument)
            << text;
    // The refusal of a character says what a code may hold.
    try {
        (void)FeatureCode::fromJson(
            MorvaneJson::parse(R"({"id": "a", "label": "A", "code": "*7a"})"));
    } catch (const std::invalid_argument &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("El código \"*7a\" tiene caracteres no admitidos: solo puede "
                                 "tener 0-9, *, #, + y {}"));
    }
    // Kinds are matched exactly; anything else is dial.
    for (const char *kind : {R"("INCALL")", R"("in_call")", "4", "null"}) {
        const auto json = MorvaneJson::parse(
            std::string(R"({"id":"a","label":"A","code":"1","kind":)") + kind + "}");
        EXPECT_EQ(FeatureCode::fromJson(json).kind(), FeatureCodeKind::dial) << kind;
    }
}

TEST(FeatureCode, CopyWith_MakesTheHidingMarker)
{
    const FeatureCode general = builtInFeatureCodes()[8];
    const FeatureCode marker = general.copyWith(QStringLiteral("c1"));
    EXPECT_EQ(marker.id(), general.id());
    EXPECT_EQ(marker.centralId(), QStringLiteral("c1"));
    EXPECT_TRUE(marker.hidden());
    EXPECT_EQ(marker.code(), general.code());
    EXPECT_EQ(code("x", "1", QStringLiteral("c2")).copyWith().centralId(), QStringLiteral("c2"));
    EXPECT_TRUE(FeatureCode::newId().startsWith("custom-"));
}

TEST(ResolveFeatureCodes, Origins_PerCentral)
{
    const auto c = std::optional<QString>(QStringLiteral("c"));
    const auto other = std::optional<QString>(QStringLiteral("other"));
    const QList<FeatureCode> codes{
        code("a", "*1", {}, false, "A"),
        code("own", "*9", c, false, "own first"),
        code("b", "*2", {}, false, "B"),
        code("b", "*22", c, false, "B en c"),
        code("cc", "*3", {}, /*hidden flag on a general code is not looked at*/ true, "C"),
        code("a", "*1", c, true),
        code("gone", "*4", c, true),               // hides nothing: dropped
        code("own", "*99", c, false, "own later"), // later entry wins, first place kept
        code("b", "*222", other, false, "B en other"),
    };
    using O = FeatureCodeOrigin;
    expectRows(
        resolveFeatureCodes(codes, std::nullopt),
        {{"a", O::general, "A", {}}, {"b", O::general, "B", {}}, {"cc", O::general, "C", {}}},
        "no central");
    expectRows(resolveFeatureCodes(codes, c),
               {{"a", O::hidden, "A", "a"},
                {"b", O::overridden, "B en c", "b"},
                {"cc", O::general, "C", {}},
                {"own", O::centralOnly, "own later", {}}},
               "central c");
    expectRows(resolveFeatureCodes(codes, other),
               {{"a", O::general, "A", {}},
                {"b", O::overridden, "B en other", "b"},
                {"cc", O::general, "C", {}}},
               "another central");
    // What a line of c can use: the hidden one left out.
    QStringList usable;
    for (const FeatureCode &u : featureCodesFor(codes, c))
        usable << u.code();
    EXPECT_EQ(usable, (QStringList{"*22", "*3", "*99"}));
}

TEST(ResolveFeatureCodes, PersonalisedThenGeneralDeleted_BecomesTheCentralsOwn)
{
    const auto c = std::optional<QString>(QStringLiteral("c"));
    // GIVEN a general code personalised for c, and then the general code deleted
    QList<FeatureCode> codes = builtInFeatureCodes();
    codes.append(code("voicemail", "*56", c, false, "Buzón propio"));
    codes.removeIf([](const FeatureCode &x) { return x.id() == "voicemail" && !x.centralId(); });
    // THEN in c it is c's own code, after every general one; elsewhere it is gone
    const auto inC = resolveFeatureCodes(codes, c);
    ASSERT_EQ(inC.size(), 28);
    EXPECT_EQ(inC.last().code.code(), "*56");
    EXPECT_EQ(inC.last().origin, FeatureCodeOrigin::centralOnly);
    for (const FeatureCode &x : featureCodesFor(codes, QStringLiteral("d")))
        EXPECT_NE(x.id(), "voicemail");
    EXPECT_EQ(featureCodesFor(codes, QStringLiteral("d")).size(), 27);
}

TEST(GroupFeatureCodes, BuiltIns_GroupsInFirstOccurrenceOrder)
{
    const auto groups = groupFeatureCodes(builtInFeatureCodes());
    QStringList names;
    QList<int> sizes;
    for (const auto &[name, codes] : groups) {
        names << name;
        sizes << int(codes.size());
    }
    EXPECT_EQ(names,
              (QStringList{"Colas", "Buzón", "Desvíos", "Llamadas", "Supervisión", "En llamada"}));
    EXPECT_EQ(sizes, (QList<int>{7, 6, 4, 5, 4, 2}));
    // A group that comes back later joins its first place.
    const auto mixed =
        groupFeatureCodes({code("1", "1"), builtInFeatureCodes()[0], code("2", "2")});
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].first, "Otros");
    EXPECT_EQ(mixed[0].second.size(), 2);
}
