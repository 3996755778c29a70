// Registers N lines with the real engine against a local Kamailio registrar and prints, per N,
// the time until all are registered (into a core made beforehand and started once they are in,
// as the program does), the longest gap between two event-loop turns meanwhile, the resident
// memory and the CPU use while idle with them registered, and the time to create the core
// (with the longest event-loop gap meanwhile); then the time from INVITE to connected for calls
// to a local sipp answerer.
//
// Usage: bench_sip_engine [--lines 1,20,100] [--idle-seconds 30] [--calls 20]
//                         [--started-core 1]   (the core started first: lines added one by one)
//        bench_sip_engine --cycles 400   (memory per register/unregister cycle, alone: two
//                                         rounds of that many cycles, each followed by a rest)

#include "linphone_sip_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/sipp_peer.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace vintor;
using vtest::KamailioRegistrar;
using vtest::SippPeer;
using vtest::testPassword;

namespace {

/// Starts a task and sets the flag when it has ended, whatever its outcome.
QCoro::Task<> flagWhenDone(QCoro::Task<> task, bool *done)
{
    try {
        co_await std::move(task);
    } catch (const SipException &e) {
        std::fprintf(stderr, "  %s\n", qPrintable(e.toString()));
    }
    *done = true;
}

QCoro::Task<> placeCall(LinphoneSipEngine *engine, QString target, QString lineId,
                        std::optional<SipCall> *placed)
{
    try {
        *placed = co_await engine->call(target, lineId);
    } catch (const SipException &e) {
        std::fprintf(stderr, "  %s\n", qPrintable(e.toString()));
    }
}

/// Starts a task and records its end (and failure) in the flags given.
QCoro::Task<> track(QCoro::Task<> task, int &finished, int &failed)
{
    try {
        co_await std::move(task);
    } catch (const SipException &e) {
        ++failed;
        std::fprintf(stderr, "  %s\n", qPrintable(e.toString()));
    }
    ++finished;
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const auto &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

/// The bytes the allocator has handed out and not had back, in MiB.
double heapInUseMiB()
{
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// The CPU time this thread has used, in ms.
double threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

/// Measures the longest gap between two turns of the event loop while it runs, and the most
/// CPU time the thread spent between two turns: a gap much longer than that CPU time is time
/// the thread waited for a processor (the machine's load), not work of its own.
class LoopGapProbe
{
public:
    LoopGapProbe()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const double cpu = threadCpuMs();
            _maxGapMs = std::max(_maxGapMs, _clock.restart());
            _maxBusyMs = std::max(_maxBusyMs, cpu - _lastCpuMs);
            _lastCpuMs = cpu;
        });
        _clock.start();
        _lastCpuMs = threadCpuMs();
        _timer.start();
    }
    qint64 maxGapMs() const { return _maxGapMs; }
    /// The most CPU time used between two turns, in ms.
    double maxBusyMs() const { return _maxBusyMs; }
    void stop() { _timer.stop(); }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _maxGapMs = 0;
    double _maxBusyMs = 0;
    double _lastCpuMs = 0;
};

/// Median time from INVITE to connected over `count` calls to a sipp answerer.
double medianConnectMs(LinphoneSipEngine &engine, const QString &lineId, const QString &folder,
                       int count)
{
    SippPeer peer(folder, QStringLiteral("answer"));
    if (!peer.start(vtest::uasScenario(200), count, 60 + count * 3))
        return -1;
    std::vector<double> times;
    QString connectedId;
    QElapsedTimer timer;
    double connectedMs = 0;
    // Timed where the event arrives, not when the waiting loop next looks.
    const auto connection =
        QObject::connect(engine.callUpdates(), &CallUpdateStream::callUpdated, engine.callUpdates(),
                         [&](const SipCall &call) {
                             if (call.state() == CallState::connected && connectedId.isEmpty()) {
                                 connectedId = call.id();
                                 connectedMs = double(timer.nsecsElapsed()) / 1e6;
                             }
                         });
    for (int i = 0; i < count; ++i) {
        connectedId.clear();
        timer.start();
        std::optional<SipCall> placed;
        auto placing = placeCall(&engine, peer.uri(QStringLiteral("answer")), lineId, &placed);
        vtest::waitUntil([&] { return placed && connectedId == placed->id(); }, 5000, 2);
        if (!placed || connectedId != placed->id())
            continue;
        times.push_back(connectedMs);
        bool hungUp = false;
        auto hangingUp = flagWhenDone(engine.hangup(placed->id()), &hungUp);
        vtest::waitUntil([&] { return engine.activeCalls().isEmpty(); }, 3000, 2);
    }
    QObject::disconnect(connection);
    peer.stop();
    if (times.empty())
        return -1;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // liblinphone prints its log on stdout while it creates a core: the figures keep the real
    // stdout, everything else printed there goes to /dev/null.
    FILE *report = ::fdopen(::dup(STDOUT_FILENO), "w");
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    ::close(devNull);
    QCoreApplication app(argc, argv);
    QList<int> lineCounts{1, 20, 100};
    int idleSeconds = 30;
    int calls = 20;
    int cycles = 0;
    // The lines go into a core already started, one by one, as lines added later do.
    bool startedCore = false;
    const auto args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--lines")) {
            lineCounts.clear();
            for (const auto &n : args[i + 1].split(QLatin1Char(',')))
                lineCounts << n.toInt();
        } else if (args[i] == QLatin1String("--idle-seconds")) {
            idleSeconds = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--calls")) {
            calls = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--started-core")) {
            startedCore = args[i + 1] != QLatin1String("0");
        } else if (args[i] == QLatin1String("--cycles")) {
            cycles = args[i + 1].toInt();
        }
    }

    QTemporaryDir folder;
    KamailioRegistrar registrar(folder.path());
    if (!registrar.start()) {
        std::fprintf(stderr, "Kamailio did not start\n");
        return 1;
    }
    if (cycles > 0) {
        // Memory per register/unregister cycle of one line. liblinphone keeps each removed
        // account (with its last REGISTER transactions) for 32 s before it frees it, so the
        // figures are taken right after the cycles and again after a rest past that; a second
        // round shows whether the first round's memory is used again.
        constexpr int restMs = 40000;
        const QString base = folder.path() + QStringLiteral("/cycles");
        LinphoneSipEngine engine(base + QStringLiteral("/data/linphone"),
                                 base + QStringLiteral("/logs"));
        SipAccount::Fields f;
        f.id = QStringLiteral("cycle");
        f.username = QStringLiteral("cycler");
        f.domain = QStringLiteral("127.0.0.1");
        f.port = registrar.port();
        auto cycle = [&] {
            int finished = 0;
            int failed = 0;
            auto registering = track(
                engine.registerAccount(SipAccount(f), testPassword(f.username)), finished, failed);
            vtest::waitUntil([&] { return finished == 1; }, 20000, 2);
            auto unregistering = track(engine.unregister(f.id), finished, failed);
            vtest::waitUntil([&] { return finished == 2; }, 20000, 2);
        };
        cycle(); // the core and its transport are warm
        vtest::runFor(restMs);
        std::fprintf(report,
                     "%d register/unregister cycles of one line per round, %d s of rest after "
                     "each round\n",
                     cycles, restMs / 1000);
        for (int round = 1; round <= 2; ++round) {
            const double rssBefore = residentMiB();
            const double heapBefore = heapInUseMiB();
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < cycles; ++i)
                cycle();
            const double seconds = double(timer.elapsed()) / 1e3;
            const double rssAfter = residentMiB();
            const double heapAfter = heapInUseMiB();
            vtest::runFor(restMs);
            const double rssRested = residentMiB();
            const double heapRested = heapInUseMiB();
            const auto perCycleKb = [&](double mib) { return mib * 1024.0 / cycles; };
            std::fprintf(report,
                         "round %d (%.1f s): right after, RSS %.1f -> %.1f MiB (%.1f kB a cycle), "
                         "heap in use %.2f -> %.2f MiB (%.1f kB a cycle)\n",
                         round, seconds, rssBefore, rssAfter, perCycleKb(rssAfter - rssBefore),
                         heapBefore, heapAfter, perCycleKb(heapAfter - heapBefore));
            std::fprintf(report,
                         "          after the rest, RSS %.1f MiB (%.1f kB a cycle), heap in use "
                         "%.2f MiB (%.2f kB a cycle)\n",
                         rssRested, perCycleKb(rssRested - rssBefore), heapRested,
                         perCycleKb(heapRested - heapBefore));
            std::fflush(report);
        }
        // What of the resident memory is free heap that the allocator could give back.
        const double rssUntrimmed = residentMiB();
        ::malloc_trim(0);
        std::fprintf(report, "malloc_trim: RSS %.1f -> %.1f MiB\n", rssUntrimmed, residentMiB());
        std::fflush(report);
        bool disposed = false;
        auto disposing = flagWhenDone(engine.dispose(), &disposed);
        vtest::waitUntil([&] { return disposed; }, 60000, 2);
        return 0;
    }
    std::fprintf(report, "%6s %12s %12s %12s %12s %8s %11s %8s %12s\n", "lines", "register_ms",
                 "engine_cpu", "max_gap_ms", "max_busy_ms", "rss_mib", "idle_cpu_%", "core_ms",
                 "core_gap_ms");
    for (int n : lineCounts) {
        const QString base = folder.path() + QStringLiteral("/run-%1").arg(n);
        LinphoneSipEngine engine(base + QStringLiteral("/data/linphone"),
                                 base + QStringLiteral("/logs"));
        // Create the core first, as the program does while its window starts, so that the
        // figures are those of registering, not of loading; the creation is timed on its own
        // (on the core thread, while this one keeps turning). The lines then go into the core
        // before it starts, and the time to register them includes its start.
        bool started = false;
        LoopGapProbe startProbe;
        QElapsedTimer startTimer;
        startTimer.start();
        auto starting = flagWhenDone(
            startedCore
            ? [](LinphoneSipEngine *e) -> QCoro::Task<> { co_await e->audioDevices(); }(&engine)
            : engine.prepare(),
            &started);
        vtest::waitUntil([&] { return started; }, 10000, 2);
        const double startMs = double(startTimer.nsecsElapsed()) / 1e6;
        const qint64 startGap = startProbe.maxGapMs();
        startProbe.stop();

        int finished = 0;
        int failed = 0;
        std::vector<QCoro::Task<>> tasks;
        LoopGapProbe probe;
        QElapsedTimer timer;
        timer.start();
        const double othersBefore = cpuSeconds() * 1e3 - threadCpuMs();
        for (int i = 1; i <= n; ++i) {
            SipAccount::Fields f;
            f.id = QStringLiteral("line-%1").arg(i);
            f.username = QStringLiteral("bench%1").arg(i, 3, 10, QLatin1Char('0'));
            f.domain = QStringLiteral("127.0.0.1");
            f.port = registrar.port();
            tasks.push_back(track(engine.registerAccount(SipAccount(f), testPassword(f.username)),
                                  finished, failed));
        }
        vtest::waitUntil([&] { return finished == n; }, 30000, 2);
        const double registerMs = double(timer.nsecsElapsed()) / 1e6;
        // What the engine's threads (the core thread, nearly all of it) computed meanwhile.
        const double othersMs = cpuSeconds() * 1e3 - threadCpuMs() - othersBefore;
        const qint64 gap = probe.maxGapMs();
        const double busy = probe.maxBusyMs();
        probe.stop();

        const double cpuBefore = cpuSeconds();
        QElapsedTimer idle;
        idle.start();
        vtest::runFor(idleSeconds * 1000); // the measured idle period
        const double cpuPercent =
            idleSeconds > 0 ? 100.0 * (cpuSeconds() - cpuBefore) / (double(idle.elapsed()) / 1e3)
                            : 0.0;
        std::fprintf(report, "%6d %12.1f %12.1f %12lld %12.1f %8.1f %11.2f %8.1f %12lld%s\n", n,
                     registerMs, othersMs, gap, busy, residentMiB(), cpuPercent, startMs, startGap,
                     failed ? "  (some registrations failed)" : "");
        std::fflush(report);

        if (n == lineCounts.last() && calls > 0) {
            const double median = medianConnectMs(engine, QStringLiteral("line-1"), base, calls);
            std::fprintf(report, "INVITE to connected, median of %d calls: %.1f ms\n", calls,
                         median);
            std::fflush(report);
        }
        bool disposed = false;
        auto disposing = flagWhenDone(engine.dispose(), &disposed);
        vtest::waitUntil([&] { return disposed; }, 60000, 2);
    }
    return 0;
}
