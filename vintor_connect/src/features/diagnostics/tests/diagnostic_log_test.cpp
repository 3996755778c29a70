#include "features/diagnostics/data/diagnostic_log.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vintor;

namespace {

QDateTime at(int h, int m, int s, int ms)
{
    return QDateTime(QDate(2026, 3, 1), QTime(h, m, s, ms));
}

TEST(DiagnosticEntryTest, ToString_Times_TwoDigitFieldsAndThreeDigitMilliseconds)
{
    struct Case
    {
        QDateTime time;
        QString tag, message, printed;
    };
    const Case cases[] = {
        {at(9, 5, 3, 4), QStringLiteral("SIP"), QStringLiteral("Registrando u@d"),
         QStringLiteral("09:05:03.004 [SIP] Registrando u@d")},
        {at(0, 0, 0, 0), QStringLiteral("App"), QStringLiteral("Inicio (macOS)"),
         QStringLiteral("00:00:00.000 [App] Inicio (macOS)")},
        {at(23, 59, 59, 999), QStringLiteral("Error"), QStringLiteral("x"),
         QStringLiteral("23:59:59.999 [Error] x")},
        {at(14, 3, 7, 45), QStringLiteral("Error"), QStringLiteral("boom\n#0 main\n#1 start"),
         QStringLiteral("14:03:07.045 [Error] boom\n#0 main\n#1 start")},
        {at(10, 0, 0, 0), QStringLiteral("%1"), QStringLiteral("100% %2"),
         QStringLiteral("10:00:00.000 [%1] 100% %2")},
    };
    for (const Case &c : cases) {
        // GIVEN an entry WHEN printed THEN time, tag and message read as expected
        EXPECT_EQ(DiagnosticEntry(c.time, c.tag, c.message).toString(), c.printed);
    }
}

class DiagnosticLogTest : public ::testing::Test
{
protected:
    DiagnosticLog::Clock fixedClock()
    {
        return [] { return at(12, 0, 0, 0); };
    }
};

TEST_F(DiagnosticLogTest, Add_5001Entries_OldestDroppedAndBoundKept)
{
    // GIVEN a fresh log
    DiagnosticLog log(fixedClock());

    // WHEN 5001 entries are added
    for (int i = 1; i <= 5001; ++i)
        log.add(QStringLiteral("T"), QString::number(i));

    // THEN the first is gone, the second is the oldest and there are exactly 5000
    const QList<DiagnosticEntry> entries = log.entries();
    ASSERT_EQ(entries.size(), 5000);
    EXPECT_EQ(entries.first().message(), QStringLiteral("2"));
    EXPECT_EQ(entries.last().message(), QStringLiteral("5001"));
    EXPECT_EQ(entries.last().time(), at(12, 0, 0, 0));
}

// Each row: a message too long for an entry, and what the entry keeps of it.
TEST_F(DiagnosticLogTest, Add_LongMessages_CutToWholeLinesWithinTheBound)
{
    QString lines;
    for (int i = 0; i < 10; ++i)
        lines += QString(1000, QLatin1Char('a' + i)) + QLatin1Char('\n');
    const QString password = QStringLiteral("Lynx-33-contraseña-larga");
    const QString straddling = QString(DiagnosticLog::maxEntryChars - 10, QLatin1Char('x')) +
                               QStringLiteral(" pw=") + password + QStringLiteral(" fin");
    const struct
    {
        const char *what;
        QString message;
        QString kept;
        qsizetype omitted;
    } rows[] = {
        {"one line of 64 kB: its first characters", QString(65536, QLatin1Char('z')),
         QString(DiagnosticLog::maxEntryChars, QLatin1Char('z')),
         65536 - DiagnosticLog::maxEntryChars},
        {"ten lines of 1000: the first eight whole", lines, lines.left(8 * 1001 - 1),
         lines.size() - (8 * 1001 - 1)},
        {"a password where the cut falls: hidden before the cut", straddling,
         straddling.left(DiagnosticLog::maxEntryChars - 10) + QStringLiteral(" pw=*"), -1},
    };
    for (const auto &row : rows) {
        DiagnosticLog log(fixedClock());
        log.setRedaction([&](const QString &text) {
            return QString(text).replace(password, QStringLiteral("********"));
        });
        log.add(QStringLiteral("Error"), row.message);
        ASSERT_EQ(log.entries().size(), 1);
        const QString message = log.entries().at(0).message();
        EXPECT_TRUE(message.startsWith(row.kept)) << row.what;
        EXPECT_LE(message.size(), DiagnosticLog::maxEntryChars + 64) << row.what;
        if (row.omitted >= 0) {
            EXPECT_EQ(
                message.mid(row.kept.size()),
                QStringLiteral("\n(… se omitieron los últimos %1 caracteres)").arg(row.omitted))
                << row.what;
        }
        EXPECT_FALSE(message.contains(QStringLiteral("Lynx"))) << row.what;
    }
    // A message within the bound is kept as it is, its line breaks too.
    DiagnosticLog log(fixedClock());
    log.add(QStringLiteral("Error"), lines.left(3000));
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries().at(0).message(), lines.left(3000));
}

// GIVEN 5000 entries of 64 kB each WHEN they are logged THEN the log holds at most its total
// of characters, the newest entries, and the report printed over it stays as small (the log
// once held 618 MB, and its report 625 MB more).
TEST_F(DiagnosticLogTest, Add_5000EntriesOf64kB_TheLogAndItsReportStayBounded)
{
    DiagnosticLog log(fixedClock());
    const QString big(64 * 1024, QLatin1Char('m'));
    for (int i = 0; i < 5000; ++i)
        log.add(QStringLiteral("App"), QString::number(i) + big);
    const QList<DiagnosticEntry> entries = log.entries();
    qsizetype total = 0;
    for (const DiagnosticEntry &entry : entries)
        total += entry.tag().size() + entry.message().size();
    EXPECT_LE(total, DiagnosticLog::maxTotalChars);
    EXPECT_GT(entries.size(), 100);
    EXPECT_TRUE(entries.last().message().startsWith(QStringLiteral("4999m")));
    qsizetype printed = 0;
    for (const DiagnosticEntry &entry : entries)
        printed += entry.toString().size() + 1;
    EXPECT_LE(printed, DiagnosticLog::maxTotalChars + 20 * entries.size());
}

TEST_F(DiagnosticLogTest, Entries_LaterAdds_DoNotChangeACopy)
{
    // GIVEN a copy of the entries
    DiagnosticLog log(fixedClock());
    log.add(QStringLiteral("App"), QStringLiteral("one"));
    const QList<DiagnosticEntry> copy = log.entries();

    // WHEN more is added THEN the copy is unchanged
    log.add(QStringLiteral("App"), QStringLiteral("two"));
    EXPECT_EQ(copy.size(), 1);
    EXPECT_EQ(log.entries().size(), 2);
    EXPECT_EQ(log.sessionStart(), at(12, 0, 0, 0));
}

TEST_F(DiagnosticLogTest, Add_ThreeInOneRun_OneNotificationAfterTheRunSeeingAll)
{
    // GIVEN a listener that records what it sees
    DiagnosticLog log(fixedClock());
    std::vector<qsizetype> seen;
    QObject::connect(&log, &DiagnosticLog::changed, &log,
                     [&] { seen.push_back(log.entries().size()); });

    // WHEN three lines are logged in one synchronous run
    log.add(QStringLiteral("SIP"), QStringLiteral("a"));
    log.add(QStringLiteral("Error"), QStringLiteral("b"));
    log.add(QStringLiteral("SIP"), QStringLiteral("c"));

    // THEN nobody was told during the run, and once afterwards, with all three there
    EXPECT_TRUE(seen.empty());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front(), 3);
}

TEST_F(DiagnosticLogTest, Notification_ListenerLogs_NextNotificationComesLaterNotNested)
{
    // GIVEN a listener that itself logs once
    DiagnosticLog log(fixedClock());
    int depth = 0;
    int maxDepth = 0;
    int calls = 0;
    QObject::connect(&log, &DiagnosticLog::changed, &log, [&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (++calls == 1)
            log.add(QStringLiteral("App"), QStringLiteral("from listener"));
        --depth;
    });

    // WHEN a line is logged and the loop turns
    log.add(QStringLiteral("App"), QStringLiteral("first"));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    // THEN the listener was called twice, never inside itself
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(maxDepth, 1);
}

TEST_F(DiagnosticLogTest, Add_ManyThreadsAtOnce_AllCountedAndNotifiedOnTheLoopThread)
{
    // GIVEN a log and a listener that notes the thread it runs on
    DiagnosticLog log;
    std::atomic<int> offThread{0};
    int notifications = 0;
    QObject::connect(&log, &DiagnosticLog::changed, &log, [&] {
        ++notifications;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++offThread;
    });

    // WHEN eight threads log 1000 lines each while another reads copies
    constexpr int threads = 8;
    constexpr int perThread = 1000;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop)
            (void)log.entries();
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < perThread; ++i)
                log.add(QString::number(t), QStringLiteral("%1-%2").arg(t).arg(i));
        });
    }
    for (std::thread &writer : writers)
        writer.join();
    stop = true;
    reader.join();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    // THEN the bound holds, every entry is whole, per-thread order is kept, and every
    // notification ran on the loop's thread
    const QList<DiagnosticEntry> entries = log.entries();
    ASSERT_EQ(entries.size(), 5000);
    std::vector<int> last(threads, -1);
    for (const DiagnosticEntry &entry : entries) {
        const QStringList parts = entry.message().split(QLatin1Char('-'));
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(parts[0], entry.tag());
        const int index = parts[1].toInt();
        EXPECT_GT(index, last[entry.tag().toInt()]);
        last[entry.tag().toInt()] = index;
    }
    EXPECT_GE(notifications, 1);
    EXPECT_EQ(offThread.load(), 0);
}

} // namespace
