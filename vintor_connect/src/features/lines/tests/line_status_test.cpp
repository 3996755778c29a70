// What the lines list keeps and in which order: status filters and ranks, ringing lines first
// under every sort, the query over names, domains and centrals, the exact tag filter, and the
// chip counts over all lines.
#include "features/lines/domain/line_status.h"

#include <gtest/gtest.h>

using namespace vintor;

namespace {

using S = RegistrationStatus;

// An aggregate filled by position, so a test row can stop at the last field that matters to it and
// the defaults supply the rest. Inserting or moving a field shifts the meaning of the existing
// rows.
struct LineSpec
{
    const char *id;
    const char *label; // "" for none: the title is then user@domain
    // A row with just an id and a label, such as {"none", "a"}, is therefore an unregistered line
    // without calls, history, tags or central.
    S status = S::unregistered;
    QList<CallState> calls = {};
    int activitySecond = -1; // start of the newest history entry; -1 for none
    QStringList tags = {};
    // Null means the line belongs to no central; an empty string would still set a central, with
    // an empty id.
    const char *central = nullptr;
    const char *user = "u";
    const char *domain = "pbx.test";
};

// Seconds count from a fixed 09:00:00, so no result depends on the clock: at(101) is 09:01:41.
QDateTime at(int second)
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0)).addSecs(second);
}

// Builds the whole status in one go. The account's fields come first because the calls and the
// history entry copy its id.
LineStatus lineOf(const LineSpec &spec)
{
    SipAccount::Fields f;
    f.id = QString::fromUtf8(spec.id);
    // Left unset rather than set to an empty text, so the title falls back to the user and domain.
    if (*spec.label)
        f.label = QString::fromUtf8(spec.label);
    f.username = QString::fromUtf8(spec.user);
    f.domain = QString::fromUtf8(spec.domain);
    f.tags = spec.tags;
    std::optional<QString> central;
    if (spec.central)
        central = QString::fromUtf8(spec.central);
    QList<SipCall> calls;
    int n = 0;
    for (CallState state : spec.calls) {
        SipCall::Fields c;
        // Ids number the calls within their line: the two calls of "both" become "both1" and
        // "both2".
        c.id = f.id + QString::number(++n);
        c.accountId = f.id;
        // Every state but incoming gives an outgoing call, so a connected or held one is never an
        // answered incoming call here.
        c.direction =
            state == CallState::incoming ? CallDirection::incoming : CallDirection::outgoing;
        c.state = state;
        // Live calls start at second 101 or later, after the history seconds used below (10, 30
        // and 50), so a line with a call is more recently active than one with history alone.
        c.startedAt = at(100 + n);
        calls << SipCall(std::move(c));
    }
    std::optional<CallLogEntry> last;
    // Zero is a valid second, the base time itself; just negative values leave the line without
    // history.
    if (spec.activitySecond >= 0) {
        CallLogEntry::Fields e;
        e.id = f.id + QStringLiteral("_1");
        e.accountId = f.id;
        e.remoteUri = QStringLiteral("sip:1@x");
        e.remoteUser = QStringLiteral("1");
        const auto ms = at(spec.activitySecond).toMSecsSinceEpoch();
        e.startedAt = MorvaneDateTime(MorvaneDateTime::Instant(std::chrono::milliseconds(ms)));
        last = CallLogEntry(std::move(e));
    }
    // The fields are moved away here, so everything that reads the id has to stand above this
    // line. The closing false makes it a line that is not the default one.
    return LineStatus{SipAccountModel(SipAccount(std::move(f)), true, central),
                      RegistrationState(spec.status), calls, last, false};
}

QList<LineStatus> linesOf(const std::vector<LineSpec> &specs)
{
    QList<LineStatus> lines;
    for (const LineSpec &spec : specs)
        lines << lineOf(spec);
    return lines;
}

// Keeps the order of the lines, so one comparison checks both which lines came back and how they
// were sorted.
QStringList idsOf(const QList<LineStatus> &lines)
{
    QStringList ids;
    for (const LineStatus &line : lines)
        ids << line.account.account().id();
    return ids;
}

// Defaults switch off every filter, leaving the sort alone. The arguments are passed on in another
// order: filterLines takes the central and the names before the filter.
QList<LineStatus> run(const QList<LineStatus> &lines, LineSort sort,
                      LineFilter filter = LineFilter::all, const QString &query = {},
                      std::optional<QString> tag = std::nullopt,
                      std::optional<QString> central = std::nullopt)
{
    // A central shown by its domain is given here with that domain as its name. The id "c-gone"
    // has no entry, so line l4 also covers a central that the names don't know.
    const QHash<QString, QString> names{{QStringLiteral("c-norte"), QStringLiteral("Sede Norte")},
                                        {QStringLiteral("c-sur"), QStringLiteral("pbx.sur.test")}};
    return filterLines(lines, central, names, filter, query, sort, tag);
}

} // namespace

TEST(LineStatus, RanksAndFilters_ByCallsAndRegistration)
{
    struct Case
    {
        LineSpec spec;
        int rank;
        QList<LineFilter> matches; // besides `all`
    };
    using F = LineFilter;
    // A line can match several filters while its rank comes from the most urgent state: "both"
    // rings and talks, so it ranks 0, not 1. A held call counts as in call, and a registering line
    // matches nothing besides `all`.
    const std::vector<Case> cases{
        {{"none", "a"}, 5, {F::unregistered}},
        {{"reg", "a", S::registered}, 4, {F::registered}},
        {{"regi", "a", S::registering}, 3, {}},
        {{"fail", "a", S::failed}, 2, {F::error}},
        {{"talk", "a", S::registered, {CallState::held}}, 1, {F::inCall, F::registered}},
        {{"both", "a", S::registered, {CallState::incoming, CallState::connected}},
         0,
         {F::ringing, F::inCall, F::registered}},
    };
    for (const Case &c : cases) {
        const LineStatus line = lineOf(c.spec);
        EXPECT_EQ(line.statusRank(), c.rank) << c.spec.id;
        // Compares both ways, so a filter that accepts a line it should not fails as well as one
        // that misses it.
        for (F filter : {F::ringing, F::inCall, F::registered, F::error, F::unregistered})
            EXPECT_EQ(line.matches(filter), c.matches.contains(filter)) << c.spec.id << int(filter);
        EXPECT_TRUE(line.matches(F::all));
    }
}

TEST(FilterLines, Sorts_RingingFirstUnderEverySort)
{
    // GIVEN lines in every state; "zeta" rings, though its title sorts last
    const QList<LineStatus> lines = linesOf({
        {"bravo", "Bravo", S::registered, {}, 30},
        {"zeta", "zeta", S::registered, {CallState::incoming}},
        {"Alfa", "alfa", S::failed, {}, 10},
        {"eco", "Eco", S::unregistered},
        {"delta", "Delta", S::registering, {}, 50},
        {"charlie", "charlie", S::registered, {CallState::connected}},
        {"foxtrot", "Foxtrot", S::failed},
    });
    struct Case
    {
        LineSort sort;
        QStringList order;
    };
    // Both live calls start at second 101, so under activity "zeta" precedes "charlie" because it
    // rings; by title the tie would go the other way. After them come seconds 50, 30 and 10, then
    // the two lines without activity.
    const std::vector<Case> cases{
        // Lower-cased titles, by code unit.
        {LineSort::name,
         {QStringLiteral("zeta"), QStringLiteral("Alfa"), QStringLiteral("bravo"),
          QStringLiteral("charlie"), QStringLiteral("delta"), QStringLiteral("eco"),
          QStringLiteral("foxtrot")}},
        // Ringing, in call, failed, registering, registered, unregistered; ties by title.
        {LineSort::status,
         {QStringLiteral("zeta"), QStringLiteral("charlie"), QStringLiteral("Alfa"),
          QStringLiteral("foxtrot"), QStringLiteral("delta"), QStringLiteral("bravo"),
          QStringLiteral("eco")}},
        // Latest activity first (live calls count); lines without any last, by title.
        {LineSort::activity,
         {QStringLiteral("zeta"), QStringLiteral("charlie"), QStringLiteral("delta"),
          QStringLiteral("bravo"), QStringLiteral("Alfa"), QStringLiteral("eco"),
          QStringLiteral("foxtrot")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(idsOf(run(lines, c.sort)), c.order) << int(c.sort);
}

TEST(FilterLines, QueryTagAndCentral_Filters)
{
    // GIVEN lines of two centrals (one named, one shown by its domain) and one without
    const QList<LineStatus> lines = linesOf({
        {"l1",
         "Recepción",
         S::registered,
         {},
         -1,
         {QStringLiteral("ventas"), QStringLiteral("Norte")},
         "c-norte",
         "101"},
        {"l2", "", S::failed, {}, -1, {QStringLiteral("soporte")}, "c-sur", "202", "voip.example"},
        {"l3", "Guardia", S::registered, {}, -1, {}, nullptr, "303"},
        {"l4", "Depósito", S::unregistered, {}, -1, {QStringLiteral("VENTAS")}, "c-gone", "404"},
    });
    struct Case
    {
        const char *what;
        QString query;
        std::optional<QString> tag;
        std::optional<QString> central;
        LineFilter filter;
        QStringList ids;
    };
    const std::vector<Case> cases{
        {"blank query keeps everything",
         QStringLiteral("   "),
         {},
         {},
         LineFilter::all,
         {QStringLiteral("l2"), QStringLiteral("l4"), QStringLiteral("l3"), QStringLiteral("l1")}},
        {"trimmed, case-insensitive title",
         QStringLiteral("  RECEP "),
         {},
         {},
         LineFilter::all,
         {QStringLiteral("l1")}},
        {"user name of a line without label",
         QStringLiteral("202"),
         {},
         {},
         LineFilter::all,
         {QStringLiteral("l2")}},
        {"domain", QStringLiteral("VOIP.EX"), {}, {}, LineFilter::all, {QStringLiteral("l2")}},
        {"a tag's text is searched",
         QStringLiteral("ventas"),
         {},
         {},
         LineFilter::all,
         {QStringLiteral("l4"), QStringLiteral("l1")}},
        {"the central's name finds its lines",
         QStringLiteral("sede"),
         {},
         {},
         LineFilter::all,
         {QStringLiteral("l1")}},
        {"a central without name: its domain",
         QStringLiteral("pbx.sur"),
         {},
         {},
         LineFilter::all,
         {QStringLiteral("l2")}},
        {"tag filter is exact, case included",
         QStringLiteral(""),
         QStringLiteral("ventas"),
         {},
         LineFilter::all,
         {QStringLiteral("l1")}},
        {"central filter drops lines without central",
         QStringLiteral(""),
         {},
         QStringLiteral("c-norte"),
         LineFilter::all,
         {QStringLiteral("l1")}},
        {"status filter with query",
         QStringLiteral("e"),
         {},
         {},
         LineFilter::registered,
         {QStringLiteral("l3"), QStringLiteral("l1")}},
        {"nothing matches", QStringLiteral("zzz"), {}, {}, LineFilter::all, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(idsOf(run(lines, LineSort::name, c.filter, c.query, c.tag, c.central)), c.ids)
            << c.what;
}

TEST(CountLines, CountsEveryFilterOverTheGivenLines)
{
    // The first line counts under ringing, in call and registered at once, and the registering one
    // under `all` alone, so the other chips add up to 5 for 4 lines.
    const QList<LineStatus> lines = linesOf({
        {"a", "a", S::registered, {CallState::incoming, CallState::connected}},
        {"b", "b", S::failed},
        {"c", "c", S::unregistered},
        {"d", "d", S::registering},
    });
    const QMap<LineFilter, int> counts = countLines(lines);
    // A QMap lists its keys in ascending order, so this also pins the order of the enum's values.
    EXPECT_EQ(counts.keys(), (QList<LineFilter>{LineFilter::all, LineFilter::ringing,
                                                LineFilter::inCall, LineFilter::registered,
                                                LineFilter::error, LineFilter::unregistered}));
    EXPECT_EQ(counts.values(), (QList<int>{4, 1, 1, 1, 1, 1}));
}

TEST(LineTags, DistinctAndSortedByCharacterCode)
{
    const QList<LineStatus> lines = linesOf({
        {"a", "a", S::registered, {}, -1, {QStringLiteral("ventas"), QStringLiteral("Norte")}},
        {"b",
         "b",
         S::registered,
         {},
         -1,
         {QStringLiteral("ventas"), QStringLiteral("árbol"), QStringLiteral("Sur")}},
    });
    // "ventas" is on both lines but listed once. Capitals sort before small letters, and "á"
    // (U+00E1) after "v", where a locale-aware sort would put "árbol" first.
    EXPECT_EQ(lineTags(lines), (QStringList{QStringLiteral("Norte"), QStringLiteral("Sur"),
                                            QStringLiteral("ventas"), QStringLiteral("árbol")}));
}
