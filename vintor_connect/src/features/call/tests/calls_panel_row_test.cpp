/*
 * Checks how a SIP state becomes the flat list of rows in the calls panel, the short text of the
 * bar and the state label of a card. Each test builds calls, puts them in a state with its lines
 * and compares what the panel functions return, with no engine or controller involved. The ids of
 * silent calls go in as a separate argument, because the calls themselves do not say they are
 * silent. Headers, cards and gaps share one row type, so the tests tell them apart by kind or by
 * whether a call id is present.
 */
#include "features/call/presentation/calls_panel_row.h"

#include <gtest/gtest.h>

#include "sip_builders.h"

using namespace vintor;

using sip_builders::call;
using sip_builders::stateWith;

// GIVEN live calls of every kind WHEN the panel groups them THEN the groups come in order with
// their counts, silent calls apart from the incoming ones, and the bar counts them.
TEST(CallsPanel, Groups_HeadersCountsAndBarText)
{
    // The calls are given out of the expected order on purpose: held comes last in both, but out2
    // is listed before ring and out1. A panel that merely kept the given order would fail.
    const SipState state =
        stateWith({QStringLiteral("l1")},
                  {call(QStringLiteral("out2"), QStringLiteral("l1"), CallState::connected, 30),
                   call(QStringLiteral("ring"), QStringLiteral("l1"), CallState::incoming, 40,
                        CallDirection::incoming),
                   call(QStringLiteral("out1"), QStringLiteral("l1"), CallState::calling, 20),
                   call(QStringLiteral("silent"), QStringLiteral("l1"), CallState::connected, 10,
                        CallDirection::incoming),
                   call(QStringLiteral("in"), QStringLiteral("l1"), CallState::connected, 15,
                        CallDirection::incoming),
                   call(QStringLiteral("held"), QStringLiteral("l1"), CallState::held, 5)});
    QStringList shown;
    // Each row is flattened to one string: a header gives its text, any other row its kind and
    // call id. A gap has no call id, so it reads "gap:".
    for (const CallsPanelRow &row : callsPanelRows(state, {QStringLiteral("silent")}))
        shown << (row.kind == QStringLiteral("header")
                      ? row.text
                      : row.kind + QStringLiteral(":") + row.callId);
    // Outgoing calls share one group whether still calling or already connected, so out1 and out2
    // count as 2. The silent call is connected and incoming, yet it is missing from ENTRANTES,
    // which counts 1. No gap follows the held group.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("SONANDO (1)"), QStringLiteral("incoming:ring"),
                                  QStringLiteral("gap:"), QStringLiteral("EN SILENCIO (1)"),
                                  QStringLiteral("silent:silent"), QStringLiteral("gap:"),
                                  QStringLiteral("SALIENTES (2)"), QStringLiteral("active:out1"),
                                  QStringLiteral("active:out2"), QStringLiteral("gap:"),
                                  QStringLiteral("ENTRANTES (1)"), QStringLiteral("active:in"),
                                  QStringLiteral("gap:"), QStringLiteral("EN ESPERA (1)"),
                                  QStringLiteral("held:held")}));
    // A line without calls yields no rows at all, not headers with a zero count.
    EXPECT_TRUE(callsPanelRows(stateWith({QStringLiteral("l1")}), {}).isEmpty());

    struct Case
    {
        QList<SipCall> calls;
        QString text;
    };
    // Ringing and outgoing calls are named separately, and the noun takes its plural from the
    // count: 1 saliente, 2 salientes. With a held call and a connected incoming one, both are
    // summed as 2 en curso. No calls give an empty text.
    const QList<Case> cases{
        {{}, QString()},
        {{call(QStringLiteral("r"), QStringLiteral("l1"), CallState::incoming, 1,
               CallDirection::incoming),
          call(QStringLiteral("o"), QStringLiteral("l1"), CallState::connected, 2)},
         QStringLiteral("1 sonando · 1 saliente")},
        {{call(QStringLiteral("o1"), QStringLiteral("l1"), CallState::connected, 1),
          call(QStringLiteral("o2"), QStringLiteral("l1"), CallState::remoteRinging, 2)},
         QStringLiteral("2 salientes")},
        {{call(QStringLiteral("h"), QStringLiteral("l1"), CallState::held, 1),
          call(QStringLiteral("i"), QStringLiteral("l1"), CallState::connected, 2,
               CallDirection::incoming)},
         QStringLiteral("2 en curso")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(callsBarText(stateWith({QStringLiteral("l1")}, c.calls)), c.text);
}

// GIVEN calls in every state WHEN their state text is asked THEN it reads as the card shows it.
TEST(CallsPanel, CallStateLabel_EveryState)
{
    EXPECT_EQ(
        callStateLabel(call(QStringLiteral("a"), QStringLiteral("l1"), CallState::incoming, 1)),
        QStringLiteral("Sonando"));
    EXPECT_EQ(
        callStateLabel(call(QStringLiteral("a"), QStringLiteral("l1"), CallState::calling, 1)),
        QStringLiteral("Llamando…"));
    EXPECT_EQ(callStateLabel(
                  call(QStringLiteral("a"), QStringLiteral("l1"), CallState::remoteRinging, 1)),
              QStringLiteral("Sonando del otro lado…"));
    // Held and connected are the states whose label carries the talk time, here 00:00. Held puts
    // its own words before it, while connected shows the time alone.
    EXPECT_EQ(callStateLabel(call(QStringLiteral("a"), QStringLiteral("l1"), CallState::held, 1)),
              QStringLiteral("En espera · 00:00"));
    EXPECT_EQ(
        callStateLabel(call(QStringLiteral("a"), QStringLiteral("l1"), CallState::connected, 1)),
        QStringLiteral("00:00"));
    EXPECT_EQ(callStateLabel(call(QStringLiteral("a"), QStringLiteral("l1"), CallState::ended, 1)),
              QStringLiteral("Finalizada"));
}

// GIVEN calls connected at a time, at an unreadable one or never WHEN the panel makes their rows
// THEN only the one with a connected time is answered (hold, keypad and transfer work on it).
TEST(CallsPanel, Rows_AnsweredOnlyWithAConnectedTime)
{
    // Builds the call field by field so that each case controls the connected time exactly; the
    // state stays connected whatever that time is.
    const auto connectedAt = [](const QString &id, std::optional<QDateTime> at) {
        SipCall::Fields f;
        f.id = id;
        f.accountId = QStringLiteral("l1");
        f.state = CallState::connected;
        f.remoteUri = QStringLiteral("sip:") + id + QStringLiteral("@pbx.test");
        f.connectedAt = std::move(at);
        return SipCall(f);
    };
    // The unreadable case holds a QDateTime that is present but invalid, unlike never, which holds
    // none. Testing only that the optional has a value would wrongly count it as answered.
    const struct
    {
        SipCall call;
        bool answered;
    } cases[] = {
        {connectedAt(QStringLiteral("at"), QDateTime::fromSecsSinceEpoch(5)), true},
        {connectedAt(QStringLiteral("unreadable"), QDateTime()), false},
        {connectedAt(QStringLiteral("never"), std::nullopt), false},
        {call(QStringLiteral("calling"), QStringLiteral("l1"), CallState::calling, 1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call.id().toStdString());
        const QList<CallsPanelRow> rows =
            callsPanelRows(stateWith({QStringLiteral("l1")}, {c.call}), {});
        // An assertion that stops the test, since rows[1] below would read past the end of a
        // shorter list. The gap is there even though this outgoing group is the only one.
        ASSERT_EQ(rows.size(), 3); // header, card, gap
        EXPECT_EQ(rows[1].answered, c.answered);
    }
}

// GIVEN a ringing call with its microphone muted on one line and a connected one on another WHEN
// the panel lists them THEN each card's row carries its call's line and whether it is muted.
TEST(CallsPanel, Rows_CarryTheLineAndTheMute)
{
    // Takes the line and the mute as arguments, the two values that must reach the row unchanged.
    const auto onLine = [](const QString &id, const QString &line, CallState state,
                           CallDirection direction, bool muted) {
        SipCall::Fields f;
        f.id = id;
        f.accountId = line;
        f.direction = direction;
        f.state = state;
        f.remoteUri = QStringLiteral("sip:") + id + QStringLiteral("@pbx.test");
        f.muted = muted;
        return SipCall(f);
    };
    const QList<CallsPanelRow> rows =
        callsPanelRows(stateWith({QStringLiteral("l1"), QStringLiteral("l2")},
                                 {onLine(QStringLiteral("ring"), QStringLiteral("l2"),
                                         CallState::incoming, CallDirection::incoming, true),
                                  onLine(QStringLiteral("out"), QStringLiteral("l1"),
                                         CallState::connected, CallDirection::outgoing, false)}),
                       {});
    QStringList cards;
    // Headers and gaps carry no call id and are skipped, leaving one entry per card. The ringing
    // call comes first although its line, l2, is the second in the state.
    for (const CallsPanelRow &row : rows)
        if (!row.callId.isEmpty())
            cards << row.callId + QLatin1Char(' ') + row.lineId +
                         (row.muted ? QStringLiteral(" muted") : QString());
    EXPECT_EQ(cards, (QStringList{QStringLiteral("ring l2 muted"), QStringLiteral("out l1")}));
}
