/*
 * Checks the feature code domain: the built-in list, the filling and checking of dial strings, the
 * JSON form, and how general and per-central entries combine for one central. The tests share no
 * state; they make their codes with code(), from JSON or from builtInFeatureCodes(), and the test
 * of origins compares flattened rows through expectRows. Some pick built-ins by position, so
 * moving an entry in that list changes what those checks look at, besides breaking the table in
 * the first test.
 */
#include "features/codes/domain/feature_code.h"

#include <gtest/gtest.h>

#include <string>

using namespace vintor;

namespace {

// Leaves kind, group and the optional texts at the defaults of Fields. The grouping test counts on
// that default group being "Otros".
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

// The parts of a resolved code that the tests compare. baseId is the id of the general code behind
// a hidden or overridden row, and is empty for general and centralOnly rows.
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
    // Stops here on a different size, since the loop would otherwise index expected past its end.
    // ASSERT leaves only this helper, not the calling test; what tells which call failed, as
    // failures are reported at the lines of this function.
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
        // Plain UTF-8 literals, turned into QString with fromUtf8 below so that accented groups
        // such as "Buzón" compare correctly.
        const char *id, *code;
        FeatureCodeKind kind;
        const char *group;
    };
    const auto d = FeatureCodeKind::dial, t = FeatureCodeKind::inCall;
    // Row i is compared with built-in i, so the order counts as much as the contents. Codes may
    // differ by their marker alone: agent_pause is "**2" and agent_pause_reason "**2{}", which
    // both dial "**2" when no value is given.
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
    // The loop indexes 28 entries, so a shorter list has to end the test here.
    ASSERT_EQ(codes.size(), 28);
    for (int i = 0; i < 28; ++i) {
        const FeatureCode &c = codes[i];
        EXPECT_EQ(c.id(), QString::fromUtf8(expected[i].id)) << i;
        EXPECT_EQ(c.code(), QString::fromUtf8(expected[i].code)) << i;
        EXPECT_EQ(c.kind(), expected[i].kind) << i;
        EXPECT_EQ(c.group(), QString::fromUtf8(expected[i].group)) << i;
        // Built-ins are general codes: a central changes or hides one through an entry of its own
        // with the same id, not by editing these.
        EXPECT_FALSE(c.centralId()) << i;
        EXPECT_FALSE(c.hidden()) << i;
        // An argument is described exactly where one is asked.
        EXPECT_EQ(c.argLabel().has_value(), c.needsArgument()) << i;
        // No refusal means that the code holds only characters that may be stored, the {} marker
        // among them.
        EXPECT_FALSE(featureCodeRefusal(c.code())) << i;
        // Guards against a field that toJson leaves out or fromJson reads differently, which would
        // change a code on its way through the store.
        EXPECT_EQ(FeatureCode::fromJson(c.toJson()), c) << i;
        // Filled with a number, each is a dial string the engine may receive.
        const auto dial = c.dialText(QStringLiteral("101"));
        // With 101, "*72{}" becomes "*72101", while "700" has no marker and stays "700".
        EXPECT_TRUE(dial.isSuccess()) << i << dial.toString().toStdString();
    }
    // Spot checks of the texts the user reads.
    EXPECT_EQ(codes[3].argLabel(), QStringLiteral("Código de motivo (1 o 2 dígitos)"));
    // Counted from 0 in the table above, 20 is park.
    EXPECT_EQ(codes[20].description(),
              QStringLiteral("Transferir la llamada acá; la central dice en qué número quedó "
                             "(701-720)"));
    // Entry 26 is dtmf_transfer, the first of the two inCall codes.
    EXPECT_EQ(codes[26].label(), QStringLiteral("Transferir (por la central)"));
}

TEST(FeatureCode, Resolve_FillsOrRemovesMarkers_DialTextRefusesWhatCannotBeDialled)
{
    struct Case
    {
        const char *what;
        QString code, argument;
        // Holds for the refused cases too: resolve only fills in the text and does not judge it,
        // and dialText does the judging.
        QString resolved;
        bool dialable;
    };
    // Blanks are trimmed at the ends of the value only: "  3001 " gives "3001", but "1 2" keeps
    // its inner blank and is refused. One value fills both markers, so "*{}*{}" with "7" gives
    // "*7*7". For "{}" a blank value trims to nothing, the marker goes, and the empty text cannot
    // be dialled.
    const Case cases[] = {
        {"blanks around the value", QStringLiteral("*72{}"), QStringLiteral("  3001 "),
         QStringLiteral("*723001"), true},
        {"no marker", QStringLiteral("#"), QStringLiteral(""), QStringLiteral("#"), true},
        {"no value: marker removed", QStringLiteral("**1{}"), QStringLiteral(""),
         QStringLiteral("**1"), true},
        {"two markers", QStringLiteral("*{}*{}"), QStringLiteral("7"), QStringLiteral("*7*7"),
         true},
        {"value with a letter", QStringLiteral("*8{}"), QStringLiteral("12a"),
         QStringLiteral("*812a"), false},
        {"value with a blank inside", QStringLiteral("*8{}"), QStringLiteral("1 2"),
         QStringLiteral("*81 2"), false},
        {"a lone brace stays", QStringLiteral("*7{"), QStringLiteral(""), QStringLiteral("*7{"),
         false},
        {"nothing left to dial", QStringLiteral("{}"), QStringLiteral(" "), QStringLiteral(""),
         false},
    };
    for (const Case &c : cases) {
        const FeatureCode fc = code(QStringLiteral("x"), c.code);
        // Only the pair "{}" asks for a value, so "*7{" needs none; its brace is then refused at
        // dialling.
        EXPECT_EQ(fc.needsArgument(), c.code.contains(QStringLiteral("{}"))) << c.what;
        EXPECT_EQ(fc.resolve(c.argument), c.resolved) << c.what;
        const Result<QString> dial = fc.dialText(c.argument);
        EXPECT_EQ(dial.isSuccess(), c.dialable) << c.what;
        // A result is read on the side it has: value() after a success, failure() otherwise.
        if (c.dialable)
            EXPECT_EQ(dial.value(), c.resolved) << c.what;
        else
            EXPECT_FALSE(dial.failure().message().isEmpty()) << c.what;
    }
    // The message quotes the filled text "*812a", not the stored "*8{}", and its list of
    // characters lacks {}, which is allowed in a stored code but not in a dialled one.
    EXPECT_EQ(code(QStringLiteral("x"), QStringLiteral("*8{}"))
                  .dialText(QStringLiteral("12a"))
                  .failure()
                  .message(),
              QStringLiteral("\"*812a\" no se puede marcar: solo puede tener 0-9, *, # y +"));
}

TEST(FeatureCodeJson, FromJson_OnlyIdLabelCode_DefaultsAndWritesBackWithoutOptionalKeys)
{
    const auto json = MorvaneJson::parse(R"({"id": "a", "label": "A", "code": "*1"})");
    const FeatureCode c = FeatureCode::fromJson(json);
    EXPECT_EQ(c.kind(), FeatureCodeKind::dial);
    EXPECT_EQ(c.group(), QStringLiteral("Otros"));
    EXPECT_FALSE(c.centralId());
    EXPECT_FALSE(c.hidden());
    // kind and group are written even when they were defaulted, while the unset optional texts and
    // a false hidden are left out. The whole dump is compared, so key order counts as well.
    EXPECT_EQ(c.toJson().dump(),
              R"({"id":"a","label":"A","code":"*1","kind":"dial","group":"Otros"})");
    // Every field set: written in field order.
    FeatureCode::Fields f = c.fields();
    // Changes a copy of the fields; c itself keeps its defaults.
    f.kind = FeatureCodeKind::inCall;
    f.description = QStringLiteral("d");
    f.argLabel = QStringLiteral("arg");
    f.centralId = QStringLiteral("pbx-1");
    f.hidden = true;
    EXPECT_EQ(FeatureCode(f).toJson().dump(),
              R"({"id":"a","label":"A","code":"*1","kind":"inCall","group":"Otros",)"
              R"("description":"d","argLabel":"arg","centralId":"pbx-1","hidden":true})");
}

TEST(FeatureCodeJson, FromJson_BadFieldsOrCharacters_Refused)
{
    // The cases in turn: a required key missing or of the wrong type, an optional key of the wrong
    // type, a character that a code may not hold, and a text that is no object. An optional key
    // may be absent, but once present it needs its type, so a null description is refused.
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
    // These texts are all valid JSON, so the exception comes from fromJson and not from the parse.
    for (const char *text : refused)
        EXPECT_THROW(FeatureCode::fromJson(MorvaneJson::parse(text)), std::invalid_argument)
            << text;
    // The refusal of a character says what a code may hold.
    try {
        (void)FeatureCode::fromJson(
            MorvaneJson::parse(R"({"id": "a", "label": "A", "code": "*7a"})"));
    } catch (const std::invalid_argument &error) {
        // Runs only if the call throws; the same text is in the list above, where a missing throw
        // would fail the test.
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("El código \"*7a\" tiene caracteres no admitidos: solo puede "
                                 "tener 0-9, *, #, + y {}"));
    }
    // Kinds are matched exactly; anything else is dial.
    for (const char *kind : {R"("INCALL")", R"("in_call")", "4", "null"}) {
        // The kinds are pieces of JSON put in as they stand: the raw strings carry their own
        // quotes, and 4 and null arrive as a number and a null. Unlike the other fields, a kind of
        // the wrong type is not refused.
        const auto json = MorvaneJson::parse(
            std::string(R"({"id":"a","label":"A","code":"1","kind":)") + kind + "}");
        EXPECT_EQ(FeatureCode::fromJson(json).kind(), FeatureCodeKind::dial) << kind;
    }
}

TEST(FeatureCode, CopyWith_MakesTheHidingMarker)
{
    // Entry 8 is my_voicemail, a general code that is not hidden.
    const FeatureCode general = builtInFeatureCodes()[8];
    // The marker is a full copy with a central and the hidden flag set. It must keep the id,
    // because resolving pairs a central's entry with the general code by id.
    const FeatureCode marker = general.copyWith(QStringLiteral("c1"));
    EXPECT_EQ(marker.id(), general.id());
    EXPECT_EQ(marker.centralId(), QStringLiteral("c1"));
    EXPECT_TRUE(marker.hidden());
    EXPECT_EQ(marker.code(), general.code());
    // With no argument the copy keeps the central it had.
    EXPECT_EQ(
        code(QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("c2")).copyWith().centralId(),
        QStringLiteral("c2"));
    // No built-in id starts with this prefix, so a new code cannot take the place of a built-in.
    EXPECT_TRUE(FeatureCode::newId().startsWith(QStringLiteral("custom-")));
}

TEST(ResolveFeatureCodes, Origins_PerCentral)
{
    const auto c = std::optional<QString>(QStringLiteral("c"));
    const auto other = std::optional<QString>(QStringLiteral("other"));
    // General codes give the rows, in list order. An entry of the asked central with the same id
    // hides or overrides its row, and one without a general code gets a row of its own after them.
    // The order of this list puts that to the test: "own" stands before "b" but has to come out
    // last.
    const QList<FeatureCode> codes{
        code(QStringLiteral("a"), QStringLiteral("*1"), {}, false, QStringLiteral("A")),
        code(QStringLiteral("own"), QStringLiteral("*9"), c, false, QStringLiteral("own first")),
        code(QStringLiteral("b"), QStringLiteral("*2"), {}, false, QStringLiteral("B")),
        code(QStringLiteral("b"), QStringLiteral("*22"), c, false, QStringLiteral("B en c")),
        code(QStringLiteral("cc"), QStringLiteral("*3"), {},
             /*hidden flag on a general code is not looked at*/ true, QStringLiteral("C")),
        code(QStringLiteral("a"), QStringLiteral("*1"), c, true),
        code(QStringLiteral("gone"), QStringLiteral("*4"), c, true), // hides nothing: dropped
        code(QStringLiteral("own"), QStringLiteral("*99"), c, false,
             QStringLiteral("own later")), // later entry wins, first place kept
        code(QStringLiteral("b"), QStringLiteral("*222"), other, false,
             QStringLiteral("B en other")),
    };
    using O = FeatureCodeOrigin;
    // Entries that belong to a central are passed over here, so "b" keeps the label "B" and "own"
    // does not appear.
    expectRows(resolveFeatureCodes(codes, std::nullopt),
               {{QStringLiteral("a"), O::general, QStringLiteral("A"), {}},
                {QStringLiteral("b"), O::general, QStringLiteral("B"), {}},
                {QStringLiteral("cc"), O::general, QStringLiteral("C"), {}}},
               "no central");
    // The hidden row shows the general code and not the marker: its label is "A", where the marker
    // has the "L" that code() gives by default. "own" has one row for its two entries, with the
    // later one's label.
    expectRows(resolveFeatureCodes(codes, c),
               {{QStringLiteral("a"), O::hidden, QStringLiteral("A"), QStringLiteral("a")},
                {QStringLiteral("b"), O::overridden, QStringLiteral("B en c"), QStringLiteral("b")},
                {QStringLiteral("cc"), O::general, QStringLiteral("C"), {}},
                {QStringLiteral("own"), O::centralOnly, QStringLiteral("own later"), {}}},
               "central c");
    // What c hides or overrides has no effect here: "a" is general again, and "b" takes the entry
    // of this central.
    expectRows(
        resolveFeatureCodes(codes, other),
        {{QStringLiteral("a"), O::general, QStringLiteral("A"), {}},
         {QStringLiteral("b"), O::overridden, QStringLiteral("B en other"), QStringLiteral("b")},
         {QStringLiteral("cc"), O::general, QStringLiteral("C"), {}}},
        "another central");
    // What a line of c can use: the hidden one left out.
    QStringList usable;
    // Of the four rows for c, "a" drops out as hidden. "cc" stays in spite of its flag, since only
    // a central's own entry can hide a code.
    for (const FeatureCode &u : featureCodesFor(codes, c))
        usable << u.code();
    EXPECT_EQ(usable,
              (QStringList{QStringLiteral("*22"), QStringLiteral("*3"), QStringLiteral("*99")}));
}

TEST(ResolveFeatureCodes, PersonalisedThenGeneralDeleted_BecomesTheCentralsOwn)
{
    const auto c = std::optional<QString>(QStringLiteral("c"));
    // GIVEN a general code personalised for c, and then the general code deleted
    QList<FeatureCode> codes = builtInFeatureCodes();
    // codes is a copy, so adding and removing here leaves the shared built-in list as it was for
    // the other tests.
    codes.append(code(QStringLiteral("voicemail"), QStringLiteral("*56"), c, false,
                      QStringLiteral("Buzón propio")));
    // The central is tested too, as both entries have the id "voicemail" and only the general one
    // is to go.
    codes.removeIf([](const FeatureCode &x) {
        return x.id() == QLatin1String("voicemail") && !x.centralId();
    });
    // THEN in c it is c's own code, after every general one; elsewhere it is gone
    const auto inC = resolveFeatureCodes(codes, c);
    // 28 built-ins less the deleted one make 27 general rows, and c's own entry makes 28.
    ASSERT_EQ(inC.size(), 28);
    // The deleted general code stood eighth; its place is not kept, and c's entry moves behind the
    // general ones.
    EXPECT_EQ(inC.last().code.code(), QStringLiteral("*56"));
    EXPECT_EQ(inC.last().origin, FeatureCodeOrigin::centralOnly);
    for (const FeatureCode &x : featureCodesFor(codes, QStringLiteral("d")))
        EXPECT_NE(x.id(), QStringLiteral("voicemail"));
    // Only the 27 general codes are left for d, since c's entry does not count there.
    EXPECT_EQ(featureCodesFor(codes, QStringLiteral("d")).size(), 27);
}

TEST(GroupFeatureCodes, BuiltIns_GroupsInFirstOccurrenceOrder)
{
    const auto groups = groupFeatureCodes(builtInFeatureCodes());
    QStringList names;
    QList<int> sizes;
    // The groups come as a list of name and codes pairs, so their order can be checked along with
    // their contents.
    for (const auto &[name, codes] : groups) {
        names << name;
        sizes << int(codes.size());
    }
    // The order is that of the list and not of the alphabet, which would put "Buzón" before
    // "Colas".
    EXPECT_EQ(names, (QStringList{QStringLiteral("Colas"), QStringLiteral("Buzón"),
                                  QStringLiteral("Desvíos"), QStringLiteral("Llamadas"),
                                  QStringLiteral("Supervisión"), QStringLiteral("En llamada")}));
    // The sizes add up to 28, so no built-in is lost or counted twice.
    EXPECT_EQ(sizes, (QList<int>{7, 6, 4, 5, 4, 2}));
    // A group that comes back later joins its first place.
    const auto mixed =
        groupFeatureCodes({code(QStringLiteral("1"), QStringLiteral("1")), builtInFeatureCodes()[0],
                           code(QStringLiteral("2"), QStringLiteral("2"))});
    // The input runs "Otros", "Colas", "Otros". Grouping only neighbours would give three groups;
    // two are expected, with both "Otros" codes in the first.
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].first, QStringLiteral("Otros"));
    EXPECT_EQ(mixed[0].second.size(), 2);
}
