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
    calls.put(QStringLiteral("out-late"), call(QStringLiteral("out-late"), QStringLiteral("l1"),
                                               S::connected, 50, D::outgoing));
    calls.put(QStringLiteral("ring-late"), call(QStringLiteral("ring-late"), QStringLiteral("l2"),
                                                S::incoming, 40, D::incoming));
    calls.put(QStringLiteral("held"),
              call(QStringLiteral("held"), QStringLiteral("l1"), S::held, 5, D::outgoing));
    calls.put(QStringLiteral("ring-early"), call(QStringLiteral("ring-early"), QStringLiteral("l1"),
                                                 S::incoming, 10, D::incoming));
    calls.put(QStringLiteral("dial"), call(QStringLiteral("dial"), QStringLiteral("l2"),
                                           S::remoteRinging, 20, D::outgoing));
    calls.put(QStringLiteral("in-talk"),
              call(QStringLiteral("in-talk"), QStringLiteral("l3"), S::connected, 1, D::incoming));
    SipState::Registrations registrations;
    registrations.put(QStringLiteral("l2"), RegistrationState::registered());
    registrations.put(QStringLiteral("l1"),
                      RegistrationState(RegistrationStatus::failed, QStringLiteral("403")));
    registrations.put(QStringLiteral("l3"), RegistrationState::registered());
    const SipState state(registrations, calls, std::nullopt, {QStringLiteral("dial")});

    // THEN each list keeps its states, oldest start first, and the counts follow them
    EXPECT_EQ(idsOf(state.ringingCalls()),
              (QStringList{QStringLiteral("ring-early"), QStringLiteral("ring-late")}));
    EXPECT_EQ(idsOf(state.activeCalls()),
              (QStringList{QStringLiteral("in-talk"), QStringLiteral("dial"),
                           QStringLiteral("out-late")}));
    EXPECT_EQ(idsOf(state.heldCalls()), (QStringList{QStringLiteral("held")}));
    EXPECT_EQ(idsOf(state.callsOf(QStringLiteral("l1"))),
              (QStringList{QStringLiteral("out-late"), QStringLiteral("held"),
                           QStringLiteral("ring-early")}));
    EXPECT_EQ(state.outgoingCount(), 2); // out-late, dial
    EXPECT_EQ(state.inCallCount(), 2);   // held + in-talk
    EXPECT_TRUE(state.isDialingOn(QStringLiteral("l2")));
    EXPECT_FALSE(state.isDialingOn(QStringLiteral("l1")));
    EXPECT_TRUE(state.isSpeakerMuted(QStringLiteral("dial")));
    // AND registrations answer in map order, absent lines read unregistered without message
    EXPECT_EQ(state.registeredIds(), (QStringList{QStringLiteral("l2"), QStringLiteral("l3")}));
    EXPECT_TRUE(state.anyRegistered());
    EXPECT_FALSE(state.isRegistered(QStringLiteral("l1")));
    EXPECT_EQ(state.registrationOf(QStringLiteral("l1")).message(), QStringLiteral("403"));
    EXPECT_EQ(state.registrationOf(QStringLiteral("zz")), RegistrationState::unregistered());
    EXPECT_FALSE(state.registrationOf(QStringLiteral("zz")).message());
}

TEST(SipState, CopyWith_FieldNotGiven_KeepsIt)
{
    // GIVEN a state with a last ended call
    const SipCall ended = call(QStringLiteral("c9"), QStringLiteral("l1"), CallState::failed, 1,
                               CallDirection::outgoing);
    const SipState state({}, {}, ended, {QStringLiteral("c1")});
    // WHEN only the calls are replaced
    SipState::Calls calls;
    calls.put(QStringLiteral("c2"), call(QStringLiteral("c2"), QStringLiteral("l1"),
                                         CallState::incoming, 2, CallDirection::incoming));
    const SipState next = state.copyWith({.calls = calls});
    // THEN lastEnded and speakerMuted stay
    ASSERT_TRUE(next.lastEnded());
    EXPECT_EQ(next.lastEnded()->id(), QStringLiteral("c9"));
    EXPECT_TRUE(next.isSpeakerMuted(QStringLiteral("c1")));
    EXPECT_EQ(next.calls().keys(), (QStringList{QStringLiteral("c2")}));
}

TEST(InsertionOrderedMap, PutReplaceAndRemove_KeepFirstPutOrderAndFindEveryKey)
{
    // GIVEN four keys put in order, one of them put again
    InsertionOrderedMap<int> map;
    for (const char *key : {"a", "b", "c", "d"})
        map.put(QString::fromUtf8(key), 1);
    map.put(QStringLiteral("b"), 2);
    // WHEN one from the middle is removed, one absent too, and a new one put
    map.remove(QStringLiteral("b"));
    map.remove(QStringLiteral("x"));
    map.put(QStringLiteral("e"), 5);
    // THEN the order is that of the first puts and every key is found at its value
    EXPECT_EQ(map.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("c"),
                                       QStringLiteral("d"), QStringLiteral("e")}));
    EXPECT_EQ(map.size(), 4);
    EXPECT_FALSE(map.contains(QStringLiteral("b")));
    for (const char *key : {"a", "c", "d"})
        EXPECT_EQ(map.value(QString::fromUtf8(key)), 1) << key;
    EXPECT_EQ(map.value(QStringLiteral("e")), 5);
    map.put(QStringLiteral("c"), 3);
    EXPECT_EQ(map.values(), (QList<int>{1, 3, 1, 5}));
}
