// The history screen's details flag over the real stored details switch.
#include "accounts_test_support.h"
#include "features/history/history.h"
#include "features/lines/lines.h"
#include "storage/morvane_storage.h"
#include <vtest/await.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vintor;
using namespace accounts_test;

namespace {

const QString key = QStringLiteral("vintor_show_history_details");

class HistoryDetailsFlagTest : public ShippedConfigTest
{
};

} // namespace

TEST_F(HistoryDetailsFlagTest, FollowsTheSwitch_FromItsLoadOn_OneChangeEach)
{
    // GIVEN the switch stored on, and the flag made before the stored value has loaded
    vtest::await(MorvaneStorage::setValue(key, MorvaneJson(true)));
    restart();
    ShowDetailsNotifier details(key);
    ASSERT_FALSE(details.isLoaded());
    const std::unique_ptr<ValueHolder<bool>> flag = historyDetailsFlag(details);
    QSignalSpy changes(flag.get(), &ValueHolder<bool>::stateChanged);
    EXPECT_FALSE(flag->state());

    // WHEN the stored value loads THEN the flag takes it
    vtest::await(details.load());
    EXPECT_TRUE(vtest::waitUntil([&] { return flag->state(); }));
    EXPECT_EQ(changes.size(), 1);

    // WHEN the user flips the switch twice THEN the flag follows each flip, once
    details.toggle();
    EXPECT_FALSE(flag->state());
    details.toggle();
    EXPECT_TRUE(flag->state());
    EXPECT_EQ(changes.size(), 3);
}

TEST_F(HistoryDetailsFlagTest, MadeAfterTheLoad_StartsAtTheSwitchValue_AndOutlivesIt)
{
    // GIVEN a loaded switch that is on
    auto details = std::make_unique<ShowDetailsNotifier>(key);
    vtest::await(details->load());
    details->toggle();
    ASSERT_TRUE(details->state());

    // WHEN the flag is made THEN it holds the switch's value at once
    const std::unique_ptr<ValueHolder<bool>> flag = historyDetailsFlag(*details);
    EXPECT_TRUE(flag->state());

    // WHEN the switch goes first (the scope closing) THEN the flag keeps its value
    details.reset();
    EXPECT_TRUE(flag->state());
}
