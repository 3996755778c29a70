/*
 * Checks how a finished call becomes a call log entry and how that entry survives its JSON form. A
 * helper builds ended calls with fixed times, so ids and talk times can be compared exactly. The
 * tests then cover the choice of outcome, the strictness of the stored fields, and the older field
 * for automatically answered calls.
 */
#include "features/history/domain/call_log_entry.h"

#include <gtest/gtest.h>

using namespace vintor;
using Json = MorvaneJson;

namespace {

// Without a talk time the call gets no connectedAt, which makes it one that was never answered.
SipCall endedCall(CallDirection direction, CallState state, std::optional<QString> reason,
                  std::optional<std::chrono::milliseconds> talk, QString id = QStringLiteral("c-1"))
{
    SipCall::Fields f;
    f.id = id;
    f.accountId = QStringLiteral("l1");
    f.direction = direction;
    f.state = state;
    f.remoteUri = QStringLiteral("sip:200@pbx.local");
    f.remoteDisplayName = QStringLiteral("Ana");
    // The odd 123 ms shows up in the expected entry id, so a start time cut to whole seconds would
    // fail the test.
    f.startedAt = QDateTime::fromMSecsSinceEpoch(1700000000123);
    f.endReason = std::move(reason);
    if (talk) {
        f.connectedAt = f.startedAt.addSecs(2);
        // The end is counted from the connection, not the start: a talk of 61900 ms ends 63.9 s
        // after startedAt, and the 2 s of ringing must not count as talk.
        f.endedAt = f.connectedAt->addMSecs(talk->count());
    } else {
        f.endedAt = f.startedAt.addSecs(5);
    }
    return SipCall(std::move(f));
}

} // namespace

TEST(CallLogEntry, FromCall_Outcomes)
{
    using std::chrono::milliseconds;
    struct Case
    {
        const char *name;
        CallDirection direction;
        CallState state;
        std::optional<QString> reason;
        std::optional<milliseconds> talk;
        CallOutcome outcome;
        int talkSeconds;
    };
    // Having connected outweighs the final state: a failed call with 999 ms of talk is still
    // answered, with 0 whole seconds. Talk time is cut, not rounded, so 61900 ms gives 61. A 603
    // means rejected only for an incoming call that ended; the same reason on a failed one gives
    // failed.
    const Case cases[] = {
        {"answered 61.9 s", CallDirection::incoming, CallState::ended, QStringLiteral("BYE"),
         milliseconds(61900), CallOutcome::answered, 61},
        {"answered outgoing, then failed", CallDirection::outgoing, CallState::failed,
         QStringLiteral("500"), milliseconds(999), CallOutcome::answered, 0},
        {"declined 603", CallDirection::incoming, CallState::ended, QStringLiteral("603 Decline"),
         std::nullopt, CallOutcome::rejected, 0},
        {"other reason", CallDirection::incoming, CallState::ended,
         QStringLiteral("487 Request Terminated"), std::nullopt, CallOutcome::missed, 0},
        {"no reason", CallDirection::incoming, CallState::ended, std::nullopt, std::nullopt,
         CallOutcome::missed, 0},
        {"incoming failed", CallDirection::incoming, CallState::failed,
         QStringLiteral("603 Decline"), std::nullopt, CallOutcome::failed, 0},
        {"outgoing never answered", CallDirection::outgoing, CallState::ended,
         QStringLiteral("BYE"), std::nullopt, CallOutcome::failed, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CallLogEntry entry =
            CallLogEntry::fromCall(endedCall(c.direction, c.state, c.reason, c.talk));
        EXPECT_EQ(entry.outcome(), c.outcome);
        EXPECT_EQ(entry.talkSeconds(), c.talkSeconds);
        // The id joins the call id and the start in milliseconds with an underscore.
        EXPECT_EQ(entry.id(), QStringLiteral("c-1_1700000000123"));
        EXPECT_EQ(entry.remoteUser(), QStringLiteral("200"));
        EXPECT_FALSE(entry.autoHandled());
    }
    // Underscores of the engine's id stay in the call id.
    EXPECT_EQ(CallLogEntry::fromCall(endedCall(CallDirection::incoming, CallState::ended, {}, {},
                                               QStringLiteral("a_b_c")))
                  .callId(),
              QStringLiteral("a_b_c"));
}

TEST(CallLogEntry, Json_RoundTripAndStrictFields)
{
    const CallLogEntry entry =
        CallLogEntry::fromCall(
            endedCall(CallDirection::incoming, CallState::ended, QStringLiteral("603"), {}))
            .markAutoHandled(AutoHandled::doNotDisturb);
    const Json json = entry.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    // The order counts here as well as the names, since the keys are collected in the order the
    // JSON object yields them.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "accountId", "direction", "outcome",
                                              "remoteUri", "remoteUser", "remoteDisplayName",
                                              "startedAt", "talkSeconds", "endReason",
                                              "autoHandled", "createdAt", "updatedAt"}));
    const CallLogEntry back = CallLogEntry::fromJson(json);
    EXPECT_EQ(back.toJson(), json);

    // Changes one field in a copy, so each case starts from the same valid record. A discarded
    // value stands for removing the key, which differs from storing null.
    auto with = [&](const char *key, Json value) {
        Json changed = json;
        if (value.is_discarded())
            changed.erase(key);
        else
            changed[key] = std::move(value);
        return changed;
    };
    // Enum names are case-sensitive, and a missing id, a null remoteUser or an unparsable start is
    // refused instead of replaced by a default.
    for (auto [key, value] :
         std::vector<std::pair<const char *, Json>>{{"id", Json::value_t::discarded},
                                                    {"id", 3},
                                                    {"direction", "Incoming"},
                                                    {"outcome", "lost"},
                                                    {"startedAt", "ayer"},
                                                    {"remoteUser", nullptr},
                                                    {"accountId", 1},
                                                    {"talkSeconds", "3"},
                                                    {"createdAt", 5}}) {
        SCOPED_TRACE(std::string(key) + " " + value.dump());
        EXPECT_THROW((void)CallLogEntry::fromJson(with(key, value)), std::invalid_argument);
    }
    // Null is accepted for the talk time and reads as zero, while the text "3" above throws.
    EXPECT_EQ(CallLogEntry::fromJson(with("talkSeconds", nullptr)).talkSeconds(), 0);
}

TEST(CallLogEntry, LegacyAutoAnsweredField)
{
    Json json = CallLogEntry::fromCall(endedCall(CallDirection::incoming, CallState::ended, {}, {}))
                    .toJson();
    json["autoAnswered"] = true;
    EXPECT_EQ(CallLogEntry::fromJson(json).autoHandled(), AutoHandled::answeringMachine);
    // With both fields present, autoHandled wins over the older autoAnswered.
    json["autoHandled"] = "doNotDisturb";
    EXPECT_EQ(CallLogEntry::fromJson(json).autoHandled(), AutoHandled::doNotDisturb);
    // An unknown mark and a text "true" in place of a boolean leave the entry unmarked, without an
    // exception, so the record still loads.
    json["autoHandled"] = "otro";
    json["autoAnswered"] = "true";
    EXPECT_FALSE(CallLogEntry::fromJson(json).autoHandled());
}
