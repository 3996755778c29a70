// Loads a call history of 10,000 stored entries and counts its badge, printing the load time
// and the longest gap between turns of the event loop meanwhile. Run: bench_history [entries].

#include "accounts_test_support.h"
#include "fake_sip_engine.h"
#include "features/history/history.h"
#include "stored_history.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace vintor;

using history_bench::GapMeter;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    storage_test::PrivateDataHome home;
    home.enter();
    accounts_test::installShippedConfig();

    history_bench::seed(home, count);

    FakeSipEngine engine;
    GapMeter gaps;
    QElapsedTimer clock;
    clock.start();
    CallHistoryNotifier history(engine);
    // Timed when the holder says so, not when a poll next looks.
    double loadMs = 0;
    QObject::connect(&history, &CallHistoryNotifier::loaded, &history,
                     [&] { loadMs = clock.nsecsElapsed() / 1e6; });
    if (!vtest::waitUntil([&] { return history.isLoaded(); }, 60000, 1)) {
        std::fprintf(stderr, "the history did not load\n");
        return 1;
    }
    const double loadGap = gaps.longest;

    gaps.clearLongest();
    clock.restart();
    const int badge = CallsIndicator::countOf(history.state(), HistoryRead(), {});
    int missed = 0;
    for (const CallLogEntry &entry : history.state())
        missed += entry.outcome() == CallOutcome::missed ? 1 : 0;
    const double countMs = clock.nsecsElapsed() / 1e6;
    // The meter sees the pass's gap when its timer next fires.
    vtest::waitUntil([&] { return gaps.longest > 0; }, 1000, 1);

    std::printf("entries loaded: %lld\n", static_cast<long long>(history.state().size()));
    std::printf("load time: %.1f ms\n", loadMs);
    std::printf("longest event-loop gap while loading: %.1f ms\n", loadGap);
    std::printf("badge count and filter pass: %.1f ms (badge %d, missed %d)\n", countMs, badge,
                missed);
    std::printf("longest event-loop gap while counting: %.1f ms\n",
                std::max(gaps.longest, countMs));
    home.leave();
    return 0;
}
