// The tests' own waiting: what a wait reports is what it saw, not a second look afterwards.
#include <vtest/await.h>

#include <gtest/gtest.h>

TEST(WaitUntil, AStateThatHeldForAMoment_Counts)
{
    // A condition true on one look only (a window viewable before a window manager reparents
    // it and maps it again): the wait saw it hold.
    for (const int trueOnLook : {1, 2, 5}) {
        int looks = 0;
        EXPECT_TRUE(vtest::waitUntil([&] { return ++looks == trueOnLook; }, 2000, 1))
            << "true on look " << trueOnLook;
        EXPECT_EQ(looks, trueOnLook) << "looked again after it held";
    }
}

TEST(WaitUntil, NeverHolds_FalseOnceTheTimeIsUp)
{
    int looks = 0;
    EXPECT_FALSE(vtest::waitUntil([&] { return ++looks < 0; }, 50, 5));
    EXPECT_GT(looks, 1);
}
