// The tray service over the real call controller and lines (fake engine), with a driver that
// records what would reach the platform and answers the host's calls as a test sets.
#include "features/tray/tray.h"
#include "line_world.h"
#include "storage/morvane_storage.h"

#include <gtest/gtest.h>
#include <vtest/await.h>

using namespace vintor;
using line_world::LineWorld;

namespace {

class RecordingTrayDriver : public TrayDriver
{
public:
    void setOnCloseRequested(CloseRequested callback) override { onClose = std::move(callback); }
    void setOnMinimized(Minimized callback) override { onMinimized = std::move(callback); }
    QCoro::Task<void> apply(TrayConfig config) override
    {
        applied << config;
        co_return;
    }
    QCoro::Task<void> hideMinimizedWindow() override
    {
        calls << QStringLiteral("hideMinimizedWindow");
        co_return;
    }
    QCoro::Task<void> hideWindow() override
    {
        calls << QStringLiteral("hideWindow");
        co_return;
    }
    QCoro::Task<bool> setCloseToTray(bool value) override
    {
        calls << QStringLiteral("setCloseToTray ") +
                     (value ? QStringLiteral("true") : QStringLiteral("false"));
        co_return hostHandles;
    }
    QCoro::Task<void> showWindow() override
    {
        calls << QStringLiteral("showWindow");
        co_return;
    }
    QCoro::Task<bool> setMinimizeToTray(bool value) override
    {
        calls << QStringLiteral("setMinimizeToTray ") +
                     (value ? QStringLiteral("true") : QStringLiteral("false"));
        co_return hostHandles;
    }
    QCoro::Task<void> dispose() override { co_return; }

    bool hostHandles = true;
    QList<TrayConfig> applied;
    QStringList calls;
    CloseRequested onClose;
    Minimized onMinimized;
};

class TrayServiceTest : public LineWorld
{
protected:
    void SetUp() override
    {
        LineWorld::SetUp();
        addCentral(QStringLiteral("pbx"), QStringLiteral("pbx.local"));
        closeToTray =
            std::make_unique<TraySettingNotifier>(QStringLiteral("vintor_close_to_tray"), true);
        minimizeToTray =
            std::make_unique<TraySettingNotifier>(QStringLiteral("vintor_minimize_to_tray"), false);
    }
    void TearDown() override
    {
        service.reset();
        closeToTray.reset();
        minimizeToTray.reset();
        LineWorld::TearDown();
    }
    void startService(TrayAvailabilityNotifier *availability = nullptr)
    {
        service = std::make_unique<TrayService>(
            TrayService::Sources{*controller, *accounts, *closeToTray, *minimizeToTray,
                                 [this] { quits << driver.calls.size(); }, availability},
            driver);
    }
    [[nodiscard]] QString lastTooltip() const
    {
        return driver.applied.isEmpty() ? QString() : driver.applied.last().tooltip;
    }

    RecordingTrayDriver driver;
    std::unique_ptr<TraySettingNotifier> closeToTray;
    std::unique_ptr<TraySettingNotifier> minimizeToTray;
    std::unique_ptr<TrayService> service;
    QList<qsizetype> quits;
};

} // namespace

TEST_F(TrayServiceTest, LinesAndCalls_ReachTheTrayOnlyWhenSomethingVisibleChanged)
{
    // GIVEN no line: the service starts and shows "Sin líneas", after telling the host both
    // settings at their defaults
    startService();
    ASSERT_TRUE(vtest::waitUntil([&] { return driver.applied.size() == 1; }));
    EXPECT_EQ(lastTooltip(), QStringLiteral("Vintor Doduror · Sin líneas"));
    EXPECT_EQ(driver.calls, (QStringList{QStringLiteral("setCloseToTray true"),
                                         QStringLiteral("setMinimizeToTray false")}));

    // WHEN a line is added and registers
    const QString line = addLine(QStringLiteral("201"), QStringLiteral("pbx"),
                                 QStringLiteral("Recepción"), {}, QStringLiteral("pw"), true);
    ASSERT_TRUE(waitRegistered(line));
    ASSERT_TRUE(vtest::waitUntil([&] {
        return lastTooltip() == QStringLiteral("Vintor Doduror · 1 de 1 línea registrada");
    }));

    // WHEN four calls ring on it
    for (int i = 0; i < 4; ++i)
        engine.ringIncoming(line, QStringLiteral("sip:30%1@pbx.local").arg(i));
    ASSERT_TRUE(vtest::waitUntil([&] {
        return lastTooltip() ==
               QStringLiteral("Vintor Doduror · 1 de 1 línea registrada · sonando 4 llamadas");
    }));
    const TrayConfig ringingLook = driver.applied.last();
    EXPECT_EQ(ringingLook.iconAsset, QStringLiteral("assets/icons/tray/tray_template_ringing.png"));
    int ringingItems = 0;
    for (const TrayMenuItem &item : ringingLook.items)
        ringingItems += item.label.startsWith(QStringLiteral("Sonando: ")) ? 1 : 0;
    EXPECT_EQ(ringingItems, 3);

    // WHEN the controller changes without anything the tray shows changing (a mute of a call
    // that is ringing changes its snapshot, not the look)
    const qsizetype before = driver.applied.size();
    Q_EMIT controller->stateChanged();
    Q_EMIT accounts->stateChanged();
    vtest::deliverQueued();
    EXPECT_EQ(driver.applied.size(), before);

    // WHEN the calls end, the plain icon comes back
    for (const SipCall &call : controller->state().ringingCalls())
        engine.setCallState(call.id(), CallState::ended);
    ASSERT_TRUE(vtest::waitUntil([&] {
        return lastTooltip() == QStringLiteral("Vintor Doduror · 1 de 1 línea registrada");
    }));
    EXPECT_EQ(driver.applied.last().iconAsset,
              QStringLiteral("assets/icons/tray/tray_template.png"));
}

TEST_F(TrayServiceTest, ClicksAndMenu_ShowTheWindowAndQuitThroughTheHost)
{
    startService();
    driver.calls.clear();

    // Left and double clicks show the window; a right click is the platform's menu.
    Q_EMIT driver.clicked(TrayClick::left);
    Q_EMIT driver.clicked(TrayClick::right);
    Q_EMIT driver.clicked(TrayClick::doubleClick);
    Q_EMIT driver.menuSelected(QStringLiteral("show"));
    Q_EMIT driver.menuSelected(QStringLiteral("status"));
    EXPECT_EQ(driver.calls, (QStringList{QStringLiteral("showWindow"), QStringLiteral("showWindow"),
                                         QStringLiteral("showWindow")}));

    // "Salir": close-to-tray is switched off at the host first, then the exit is asked for;
    // even when the host does not implement the call
    for (const bool handles : {true, false}) {
        driver.calls.clear();
        quits.clear();
        driver.hostHandles = handles;
        Q_EMIT driver.menuSelected(QStringLiteral("quit"));
        ASSERT_TRUE(vtest::waitUntil([&] { return quits.size() == 1; }));
        EXPECT_EQ(driver.calls, QStringList{QStringLiteral("setCloseToTray false")});
        EXPECT_EQ(quits.first(), 1);
    }
    // The stored setting is left for the next start.
    EXPECT_TRUE(closeToTray->state());
    const auto stored =
        vtest::await(morvane::MorvaneStorage::getJson(QStringLiteral("vintor_close_to_tray")));
    EXPECT_FALSE(stored.has_value());
}

TEST_F(TrayServiceTest, CloseAndMinimise_FollowTheSettings)
{
    startService();
    ASSERT_TRUE(driver.onClose && driver.onMinimized);
    driver.calls.clear();

    // Close-to-tray on (default): the close is cancelled and the window hidden.
    EXPECT_TRUE(driver.onClose());
    EXPECT_EQ(driver.calls, QStringList{QStringLiteral("hideWindow")});
    // Minimise-to-tray off (default): nothing.
    driver.calls.clear();
    driver.onMinimized();
    EXPECT_TRUE(driver.calls.isEmpty());

    // WHEN both switches change, the host is told each, and the window handling follows
    vtest::await(closeToTray->set(false));
    vtest::await(minimizeToTray->set(true));
    EXPECT_EQ(driver.calls, (QStringList{QStringLiteral("setCloseToTray false"),
                                         QStringLiteral("setMinimizeToTray true")}));
    driver.calls.clear();
    EXPECT_FALSE(driver.onClose());
    driver.onMinimized();
    EXPECT_EQ(driver.calls, QStringList{QStringLiteral("hideMinimizedWindow")});

    // The stored form is {"enabled": value}, read back by a new holder.
    TraySettingNotifier reread(QStringLiteral("vintor_minimize_to_tray"), false);
    ASSERT_TRUE(vtest::waitUntil([&] { return reread.state(); }));

    // After dispose the window's events are no longer the service's.
    service->dispose();
    EXPECT_FALSE(driver.onClose);
    EXPECT_FALSE(driver.onMinimized);
}

TEST_F(TrayServiceTest, TrayGoneAndBack_CloseAndMinimiseGoToTheTrayOnlyWhileItIsThere)
{
    // GIVEN the service over a tray that the platform reports gone and back
    bool trayThere = true;
    TrayAvailabilityNotifier availability([&] { return trayThere; });
    vtest::await(minimizeToTray->set(true));
    startService(&availability);
    ASSERT_TRUE(driver.onClose && driver.onMinimized);
    driver.calls.clear();

    // WHEN the tray goes (its panel quit)
    trayThere = false;
    availability.recheck();
    // THEN the host is told that neither closing nor minimising goes to the tray, a close goes
    // ahead and a minimised window stays where it is: without a tray it could not come back
    EXPECT_EQ(driver.calls, (QStringList{QStringLiteral("setCloseToTray false"),
                                         QStringLiteral("setMinimizeToTray false")}));
    driver.calls.clear();
    EXPECT_FALSE(driver.onClose());
    driver.onMinimized();
    EXPECT_TRUE(driver.calls.isEmpty());

    // WHEN it comes back
    trayThere = true;
    availability.recheck();
    // THEN the settings hold again
    EXPECT_EQ(driver.calls, (QStringList{QStringLiteral("setCloseToTray true"),
                                         QStringLiteral("setMinimizeToTray true")}));
    driver.calls.clear();
    EXPECT_TRUE(driver.onClose());
    driver.onMinimized();
    EXPECT_EQ(driver.calls,
              (QStringList{QStringLiteral("hideWindow"), QStringLiteral("hideMinimizedWindow")}));

    // A report that changes nothing tells the host nothing
    driver.calls.clear();
    availability.recheck();
    EXPECT_TRUE(driver.calls.isEmpty());
}
