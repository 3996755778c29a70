// The haptics service the controls share for the whole run.
#include "haptics/morvane_haptics.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <malloc.h>

using namespace morvane;

namespace {

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// GIVEN the shared service WHEN the controls ask it for feedback a million times (a long day of
// clicks) THEN each kind is counted and the service holds no more memory than at the start.
TEST(MorvaneHaptics, ManyRequests_CountedInFixedSpace)
{
    MorvaneHaptics *haptics = MorvaneHaptics::shared();
    haptics->clear();
    {
        QSignalSpy played(haptics, &MorvaneHaptics::triggered);
        haptics->trigger(MorvaneHaptic::light);
        haptics->trigger(MorvaneHaptic::none);
        EXPECT_EQ(played.count(), 1) << "none plays nothing";
    }

    const size_t before = heapInUse();
    for (int i = 0; i < 1000000; ++i)
        haptics->trigger(MorvaneHaptic::selection);
    const size_t after = heapInUse();

    EXPECT_EQ(haptics->count(MorvaneHaptic::selection), 1000000);
    EXPECT_EQ(haptics->count(MorvaneHaptic::light), 1);
    EXPECT_EQ(haptics->count(MorvaneHaptic::none), 0);
    EXPECT_EQ(haptics->total(), 1000001);
    // A kept list of requests would hold 4 MB by now.
    EXPECT_LT(after > before ? after - before : 0, size_t(64 * 1024));
    haptics->clear();
    EXPECT_EQ(haptics->total(), 0);
}

} // namespace
