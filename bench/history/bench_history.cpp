// Loads a call history of 10,000 stored entries and counts its badge, printing the load time
// and the longest gap between turns of the event loop meanwhile. Run: bench_history [entries].

#include "accounts_test_support.h"
#include "fake_sip_engine.h"
#include "features/history/history.h"
#include "storage_test_support.h"
#include <vtest/await.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using namespace vintor;

namespace {

/// Notes the longest time between two ticks of a 1 ms timer.
class GapMeter : public QObject
{
public:
    GapMeter()
    {
        _clock.start();
        _timer.setInterval(1);
        connect(&_timer, &QTimer::timeout, this, [this] {
            const qint64 now = _clock.nsecsElapsed();
            longestNs = std::max(longestNs, now - _last);
            _last = now;
        });
        _last = _clock.nsecsElapsed();
        _timer.start();
    }
    qint64 longestNs = 0;

private:
    QElapsedTimer _clock;
    QTimer _timer;
    qint64 _last = 0;
};

QString sqlText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    storage_test::PrivateDataHome home;
    home.enter();
    accounts_test::installShippedConfig();

    // One save makes the table; the rest go in one transaction.
    SipCall::Fields f;
    f.id = "seed";
    f.direction = CallDirection::incoming;
    f.state = CallState::ended;
    f.remoteUri = "sip:100@pbx";
    f.startedAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
    f.endedAt = f.startedAt.addSecs(30);
    vtest::await(CallLogEntry::fromCall(SipCall(f)).save());
    QString sql = QStringLiteral("BEGIN;");
    for (int i = 0; i < count; ++i) {
        f.id = QStringLiteral("call-%1").arg(i);
        f.remoteUri = QStringLiteral("sip:%1@pbx").arg(1000 + i % 500);
        f.startedAt = QDateTime::fromMSecsSinceEpoch(1700000000000 + qint64(i) * 60000);
        f.connectedAt.reset();
        if (i % 3 == 0)
            f.connectedAt = f.startedAt.addSecs(2);
        f.endReason = i % 5 == 0 ? std::optional<QString>("603 Decline") : std::nullopt;
        const CallLogEntry entry = CallLogEntry::fromCall(SipCall(f));
        sql += QStringLiteral("INSERT OR REPLACE INTO call_log (id, data, updated_at) VALUES (%1, %2, %3);")
                   .arg(sqlText(entry.id()),
                        sqlText(QString::fromStdString(entry.toJson().dump())),
                        sqlText(entry.updatedAt().toIso8601String()));
    }
    sql += QStringLiteral("COMMIT;");
    storage_test::execFile(home.databaseFile(QStringLiteral("vintor_app.db")), sql);
    storage_test::resetStores();

    FakeSipEngine engine;
    GapMeter gaps;
    QElapsedTimer clock;
    clock.start();
    CallHistoryNotifier history(engine);
    if (!vtest::waitUntil([&] { return history.isLoaded(); }, 60000)) {
        std::fprintf(stderr, "the history did not load\n");
        return 1;
    }
    const double loadMs = clock.nsecsElapsed() / 1e6;
    const qint64 loadGap = gaps.longestNs;

    gaps.longestNs = 0;
    clock.restart();
    const int badge = CallsIndicator::countOf(history.state(), HistoryRead(), {});
    int missed = 0;
    for (const CallLogEntry &entry : history.state())
        missed += entry.outcome() == CallOutcome::missed ? 1 : 0;
    const double countMs = clock.nsecsElapsed() / 1e6;
    // The meter sees the pass's gap when its timer next fires.
    vtest::waitUntil([&] { return gaps.longestNs > 0; }, 1000, 1);

    std::printf("entries loaded: %lld\n", static_cast<long long>(history.state().size()));
    std::printf("load time: %.1f ms\n", loadMs);
    std::printf("longest event-loop gap while loading: %.1f ms\n", loadGap / 1e6);
    std::printf("badge count and filter pass: %.1f ms (badge %d, missed %d)\n", countMs, badge,
                missed);
    std::printf("longest event-loop gap while counting: %.1f ms\n",
                std::max<qint64>(gaps.longestNs, qint64(countMs * 1e6)) / 1e6);
    home.leave();
    return 0;
}
