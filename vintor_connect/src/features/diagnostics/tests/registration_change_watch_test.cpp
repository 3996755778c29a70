// How the health checks follow the registrations: bursts, identical sets, notifications that
// touch no line, checks nobody watches, and the device rescan a registration change spares.
#include "features/diagnostics/diagnostics.h"
#include <vtest/await.h>

#include <gtest/gtest.h>

#include <memory>

using namespace vintor;

namespace {

QString lineId(int i)
{
    return QStringLiteral("l%1").arg(i);
}

/// A watch over registrations the test sets, for the checks of a real health-checks holder
/// that a view watches.
class RegistrationChangeWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registrations.insert(lineId(0), RegistrationState::registered());
        checks.watch();
        watch = std::make_unique<RegistrationChangeWatch>(
            RegistrationChangeWatch::Sources{.registrations = [this] { return registrations; },
                                             .touched = [this] { return touched; },
                                             .watched = RegistrationChangeWatch::watchedBy(&checks),
                                             .changed = [this] { ++changes; },
                                             .rescanDevices = rescan});
    }

    /// The holder's change signal, and the events it queued taken in.
    void notifiedAndSettled()
    {
        watch->notified();
        vtest::deliverQueued();
    }

    RegistrationChangeWatch::Registrations registrations;
    bool touched = true;
    int changes = 0;
    std::shared_ptr<bool> rescan = std::make_shared<bool>(true);
    HealthChecksNotifier checks{DiagnosticsSources{}};
    std::unique_ptr<RegistrationChangeWatch> watch;
};

} // namespace

TEST_F(RegistrationChangeWatchTest, Burst_IsOneChange_ListedWithoutRescan)
{
    // WHEN hundreds of lines register, each with its own notification
    for (int i = 1; i <= 300; ++i) {
        registrations.insert(lineId(i), RegistrationState::registered());
        watch->notified();
    }
    // THEN nothing is reported before the queued events are taken in, then one change
    EXPECT_EQ(changes, 0);
    vtest::deliverQueued();
    EXPECT_EQ(changes, 1);
    // AND the checks it brings list the devices without rescanning them
    EXPECT_FALSE(*rescan);

    // WHEN the listing has set the rescan back and a second burst comes
    *rescan = true;
    registrations[lineId(7)] = RegistrationState::registering();
    watch->notified();
    registrations[lineId(8)] = RegistrationState::registering();
    notifiedAndSettled();
    // THEN it is one more change
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(*rescan);
}

TEST_F(RegistrationChangeWatchTest, IdenticalSet_IsNoChange_RescanKept)
{
    // WHEN a notification leaves the registrations as they were, or a burst brings a line's
    // registration back to where it was
    notifiedAndSettled();
    registrations[lineId(0)] = RegistrationState::registering();
    watch->notified();
    registrations[lineId(0)] = RegistrationState::registered();
    notifiedAndSettled();
    // THEN nothing changed, and the next listing still rescans
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(*rescan);
}

TEST_F(RegistrationChangeWatchTest, NotificationTouchingNoLine_IsNoChange)
{
    // WHEN the holder changes without touching a line (the registrations read new anyway)
    touched = false;
    registrations[lineId(0)] = RegistrationState::registering();
    notifiedAndSettled();
    // THEN nothing is looked at
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(*rescan);
    // AND the next notification that touches a line reports it
    touched = true;
    notifiedAndSettled();
    EXPECT_EQ(changes, 1);
}

TEST_F(RegistrationChangeWatchTest, Unwatched_ForgetsTheLastSet_NextWatchComputesAfresh)
{
    // WHEN nobody watches the checks and a registration changes
    checks.unwatch();
    registrations[lineId(0)] = RegistrationState::registering();
    notifiedAndSettled();
    // THEN nothing is reported
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(*rescan);

    // WHEN a view watches again, with the registrations back to the set last seen
    registrations[lineId(0)] = RegistrationState::registered();
    checks.watch();
    notifiedAndSettled();
    // THEN it is a change: the set last seen was forgotten, not compared
    EXPECT_EQ(changes, 1);
}

TEST_F(RegistrationChangeWatchTest, UnwatchedBeforeTheLook_IsNoChange_AndForgetsTheLastSet)
{
    // WHEN the view stops watching between a notification and the look it scheduled
    watch->notified();
    checks.unwatch();
    vtest::deliverQueued();
    // THEN nothing is reported
    EXPECT_EQ(changes, 0);

    // WHEN a view watches again and a notification leaves the registrations as they are
    checks.watch();
    notifiedAndSettled();
    // THEN the checks are computed afresh
    EXPECT_EQ(changes, 1);
}

TEST(OsNotificationStatus, Mapping_Cases_EachFrameworkStatusToItsCheckStatus)
{
    const std::pair<MorvaneOsNotificationStatus, OsNotificationStatus> cases[] = {
        {MorvaneOsNotificationStatus::enabled, OsNotificationStatus::enabled},
        {MorvaneOsNotificationStatus::silenced, OsNotificationStatus::silenced},
        {MorvaneOsNotificationStatus::blocked, OsNotificationStatus::blocked},
        {MorvaneOsNotificationStatus::noService, OsNotificationStatus::noService},
        {MorvaneOsNotificationStatus::unknown, OsNotificationStatus::unknown},
    };
    for (const auto &[framework, expected] : cases) {
        SCOPED_TRACE(memberName(framework).toStdString());
        EXPECT_EQ(osNotificationStatusOf(framework), expected);
    }
}
