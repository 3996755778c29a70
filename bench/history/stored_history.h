#pragma once
// What the history benchmarks share: a stored call history of many entries written straight
// into the database, and a meter of the event loop's longest pause.

#include "features/history/history.h"
#include "storage_test_support.h"
#include <vtest/await.h>

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace history_bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

/// Notes the longest time between two turns of the event loop (a 1 ms timer's ticks), in ms.
class GapMeter : public QObject
{
public:
    GapMeter()
    {
        _timer.setInterval(1);
        connect(&_timer, &QTimer::timeout, this, [this] {
            const auto now = Clock::now();
            const double gap = ms(now - _last);
            longest = std::max(longest, gap);
            overFrame += gap > 16 ? 1 : 0;
            _last = now;
        });
        _last = Clock::now();
        _timer.start();
    }
    /// Forgets the longest pause so far; the pause under way still counts once it ends.
    void clearLongest() { longest = 0; }
    /// Starts measuring afresh from now.
    void reset()
    {
        longest = 0;
        overFrame = 0;
        _last = Clock::now();
    }
    double longest = 0;
    /// How many pauses lasted longer than a frame at 60 Hz (16 ms).
    int overFrame = 0;

private:
    QTimer _timer;
    Clock::time_point _last;
};

inline QString sqlText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

/// Stores `count` ended calls on two lines, a minute apart (every third answered, every fifth
/// declined): one save makes the table, the rest go into it in one transaction.
inline void seed(storage_test::PrivateDataHome &home, int count)
{
    using namespace vintor;
    SipCall::Fields f;
    f.id = QStringLiteral("seed");
    f.direction = CallDirection::incoming;
    f.state = CallState::ended;
    f.remoteUri = QStringLiteral("sip:100@pbx");
    f.startedAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
    f.endedAt = f.startedAt.addSecs(30);
    vtest::await(CallLogEntry::fromCall(SipCall(f)).save());
    QString sql = QStringLiteral("BEGIN;");
    for (int i = 0; i < count; ++i) {
        f.id = QStringLiteral("call-%1").arg(i);
        f.accountId = i % 2 ? QStringLiteral("l1") : QStringLiteral("l2");
        f.remoteUri = QStringLiteral("sip:%1@pbx").arg(1000 + i % 500);
        f.startedAt = QDateTime::fromMSecsSinceEpoch(1700000000000 + qint64(i) * 60000);
        f.connectedAt.reset();
        if (i % 3 == 0)
            f.connectedAt = f.startedAt.addSecs(2);
        f.endReason =
            i % 5 == 0 ? std::optional<QString>(QStringLiteral("603 Decline")) : std::nullopt;
        const CallLogEntry entry = CallLogEntry::fromCall(SipCall(f));
        sql += QStringLiteral("INSERT OR REPLACE INTO call_log (id, data, updated_at) VALUES "
                              "(%1, %2, %3);")
                   .arg(sqlText(entry.id()), sqlText(QString::fromStdString(entry.toJson().dump())),
                        sqlText(entry.updatedAt().toIso8601String()));
    }
    sql += QStringLiteral("COMMIT;");
    storage_test::execFile(home.databaseFile(QStringLiteral("vintor_app.db")), sql);
    storage_test::resetStores();
}

} // namespace history_bench
