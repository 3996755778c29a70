// Its own program: the process's log must not exist before the test runs.
#include "features/diagnostics/data/diagnostic_log.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace vintor;

namespace {

TEST(DiagnosticLogInstanceTest, LogDiagnostic_FirstUseOnAnotherThread_NotifiesOnTheLoopThread)
{
    // GIVEN the process's log is first used from a worker thread
    std::thread([] {
        logDiagnostic(QStringLiteral("App"), QStringLiteral("Inicio (macOS)"));
    }).join();
    DiagnosticLog *log = DiagnosticLog::instance();
    QThread *notifiedOn = nullptr;
    QObject::connect(log, &DiagnosticLog::changed, log,
                     [&] { notifiedOn = QThread::currentThread(); });

    // WHEN the event loop turns, then another line comes from the loop's thread
    QCoreApplication::processEvents();
    logDiagnostic(QStringLiteral("SIP"), QStringLiteral("x"));
    QCoreApplication::processEvents();

    // THEN the log lives on the loop's thread, notified there, and holds both lines
    EXPECT_EQ(log->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(notifiedOn, QCoreApplication::instance()->thread());
    ASSERT_EQ(log->entries().size(), 2);
    EXPECT_EQ(log->entries().first().message(), QStringLiteral("Inicio (macOS)"));
    EXPECT_EQ(DiagnosticLog::instance(), log);
}

} // namespace
