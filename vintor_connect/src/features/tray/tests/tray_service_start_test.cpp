// When the tray service is asked for: at the start, and each time a tray comes afterwards.
#include "features/tray/tray.h"
#include <vtest/await.h>

#include <gtest/gtest.h>

using namespace vintor;

namespace {

/// A scope whose tray service's provider counts how often it was asked to make the service (it
/// makes none, as without a tray), and a tray the test brings and takes away.
class TrayServiceStartTest : public ::testing::Test
{
protected:
    void setTray(bool there)
    {
        trayThere = there;
        availability.recheck();
    }

    bool trayThere = false;
    int asked = 0;
    StateScope scope;
    TrayAvailabilityNotifier availability{[this] { return trayThere; }};
    const Provider<TrayService> service{[this](StateScope &) -> std::unique_ptr<TrayService> {
        ++asked;
        return nullptr;
    }};
};

} // namespace

TEST_F(TrayServiceStartTest, TrayComesAfterTheStart_ServiceAskedForEachTimeItComes)
{
    // WHEN the services start without a tray THEN the service is asked for once
    startTrayServiceAsTraysCome(scope, availability, service);
    EXPECT_EQ(asked, 1);

    // WHEN a panel with a tray starts later THEN it is asked for again
    setTray(true);
    EXPECT_EQ(asked, 2);
    // WHEN the tray goes THEN nothing is asked
    setTray(false);
    EXPECT_EQ(asked, 2);
    // WHEN the panel is restarted and its tray comes back THEN it is asked for again
    setTray(true);
    EXPECT_EQ(asked, 3);
}

TEST_F(TrayServiceStartTest, TrayComesWhileTheScopeCloses_NoServiceAskedFor)
{
    // GIVEN the services started without a tray
    startTrayServiceAsTraysCome(scope, availability, service);
    ASSERT_EQ(asked, 1);
    // WHEN a tray comes while the program closes
    QObject::connect(&scope, &StateScope::disposing, &availability, [this] { setTray(true); });
    scope.dispose();
    // THEN no service is made for it
    EXPECT_TRUE(availability.state());
    EXPECT_EQ(asked, 1);
}
