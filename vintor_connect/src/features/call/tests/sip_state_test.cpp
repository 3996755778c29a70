#include "features/call/domain/sip_state.h"

#include <gtest/gtest.h>

#include "sip_builders.h"

using namespace vintor;

using sip_builders::call;

namespace {

QStringList idsOf(const QList<SipCall> &calls)
{
    QStringList ids;
    for (const auto &c : calls)
        ids << c.id();
    return ids;
}

} // namespace

TEST(SipState, DerivedLists_MixedCalls_FilterByStateAndSortByStart)
{
    // GIVEN calls whose map order differs from their start order
    using D = CallDirection;
    using S = CallState;
    SipState::Calls calls;
    calls.put("out-late", call("out-late", "l1", S::connected, 50, D::outgoing));
    calls.put("ring-late", call("ring-late", "l2", S::incoming, 40, D::incoming));
    calls.put("held", call("held", "l1", S::held, 5, D::outgoing));
    calls.put("ring-early", call("ring-early", "l1", S::incoming, 10, D::incoming));
    calls.put("dial", call("dial", "l2", S::remoteRinging, 20, D::outgoing));
    calls.put("in-talk", call("in-talk", "l3", S::connected, 1, D::incoming));
    SipState::Registrations registrations;
    registrations.put("l2", RegistrationState::registered());
    registrations.put("l1", RegistrationState(RegistrationStatus::failed, "403"));
    registrations.put("l3", RegistrationState::registered());
    const SipState state(registrations, calls, std::nullopt, {"dial"});

    // THEN each list keeps its states, oldest start first, and the counts follow them
    EXPECT_EQ(idsOf(state.ringingCalls()), (QStringList{"ring-early", "ring-late"}));
    EXPECT_EQ(idsOf(state.activeCalls()), (QStringList{"in-talk", "dial", "out-late"}));
    EXPECT_EQ(idsOf(state.heldCalls()), (QStringList{"held"}));
    EXPECT_EQ(idsOf(state.callsOf("l1")), (QStringList{"out-late", "held", "ring-early"}));
    EXPECT_EQ(state.outgoingCount(), 2); // out-late, dial
    EXPECT_EQ(state.inCallCount(), 2);   // held + in-talk
    EXPECT_TRUE(state.isDialingOn("l2"));
    EXPECT_FALSE(state.isDialingOn("l1"));
    EXPECT_TRUE(state.isSpeakerMuted("dial"));
    // AND registrations answer in map order, absent lines read unregistered without message
    EXPECT_EQ(state.registeredIds(), (QStringList{"l2", "l3"}));
    EXPECT_TRUE(state.anyRegistered());
    EXPECT_FALSE(state.isRegistered("l1"));
    EXPECT_EQ(state.registrationOf("l1").message(), "403");
    EXPECT_EQ(state.registrationOf("zz"), RegistrationState::unregistered());
    EXPECT_FALSE(state.registrationOf("zz").message());
}

TEST(SipState, CopyWith_FieldNotGiven_KeepsIt)
{
    // GIVEN a state with a last ended call
    const SipCall ended = call("c9", "l1", CallState::failed, 1, CallDirection::outgoing);
    const SipState state({}, {}, ended, {"c1"});
    // WHEN only the calls are replaced
    SipState::Calls calls;
    calls.put("c2", call("c2", "l1", CallState::incoming, 2, CallDirection::incoming));
    const SipState next = state.copyWith({.calls = calls});
    // THEN lastEnded and speakerMuted stay
    ASSERT_TRUE(next.lastEnded());
    EXPECT_EQ(next.lastEnded()->id(), "c9");
    EXPECT_TRUE(next.isSpeakerMuted("c1"));
    EXPECT_EQ(next.calls().keys(), (QStringList{"c2"}));
}

TEST(InsertionOrderedMap, PutReplaceAndRemove_KeepFirstPutOrderAndFindEveryKey)
{
    // GIVEN four keys put in order, one of them put again
    InsertionOrderedMap<int> map;
    for (const char *key : {"a", "b", "c", "d"})
        map.put(key, 1);
    map.put("b", 2);
    // WHEN one from the middle is removed, one absent too, and a new one put
    map.remove("b");
    map.remove("x");
    map.put("e", 5);
    // THEN the order is that of the first puts and every key is found at its value
    EXPECT_EQ(map.keys(), (QStringList{"a", "c", "d", "e"}));
    EXPECT_EQ(map.size(), 4);
    EXPECT_FALSE(map.contains("b"));
    for (const char *key : {"a", "c", "d"})
        EXPECT_EQ(map.value(key), 1) << key;
    EXPECT_EQ(map.value("e"), 5);
    map.put("c", 3);
    EXPECT_EQ(map.values(), (QList<int>{1, 3, 1, 5}));
}
