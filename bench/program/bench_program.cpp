// The real program as an operator runs it all day: `vintor-doduror` started as a user would,
// with N stored lines (a fresh user folder each start, seeded by bench_shell_seed, passwords in
// the plain file) against a local Kamailio, on a virtual X display of its own with a window
// manager (openbox), through Qt's xcb platform. For each start it prints:
// - the time from starting the process to every line registered (Kamailio accepted the last
//   line's REGISTER);
// - with the window shown and nothing happening: the CPU the process used (all its threads,
//   from the kernel's per-thread run times) and the frames the scene graph drew;
// - the same with the window minimised;
// - the resident memory and thread count at a fixed time after the start, and where the
//   resident memory lies, by mapping (/proc/<pid>/smaps).
// The frames are counted from the render loop's own timing lines
// (qt.scenegraph.time.renderloop), which it prints once per frame drawn. Run as one command:
//
// - the GUI thread's CPU from the start to 10 s after the last line registered, and the longest
//   stretch it was busy without a pause after the window showed (sampled every 2 ms);
// each against its target. Run as one command:
//
//   tests/support/run-isolated.sh tests/support/with-keyring.sh build/bin/bench_program
//       [--lines 100] [--runs 3] [--idle-seconds 30] [--rss-at 60] [--no-breakdown]
//       (--lines 1,100,500: each number of lines in turn, then the resident memory against its
//       targets, what an added line costs and the part that does not grow with the lines)
//       [--other-registered-s S]   (the other program's time to all registered; 1.55 s x N/500)
//       [--env NAME=VALUE]...   (added to the program's environment, to try a remedy out)
#include "../support/desk_peers.h"
#include <vtest/kamailio_registrar.h>
#include <vtest/test_process.h>
#include <vtest/virtual_display.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

QString text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

/// Run time of every thread of `pid`, in seconds, by thread name and id.
struct CpuSample
{
    QMap<QString, double> byThread;
};

CpuSample cpuOf(qint64 pid)
{
    CpuSample sample;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The first field is the time on the CPU in nanoseconds.
        const double seconds = text(tasks + QLatin1Char('/') + tid + QStringLiteral("/schedstat"))
                                   .section(QLatin1Char(' '), 0, 0)
                                   .toDouble() /
                               1e9;
        const QString name =
            text(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm")).trimmed();
        sample.byThread[name + QStringLiteral(" (") + tid + QLatin1Char(')')] += seconds;
    }
    return sample;
}

/// The busiest threads between two samples, as "name ms, ...".
QString busiestThreads(const CpuSample &before, const CpuSample &after, int count)
{
    QList<QPair<double, QString>> used;
    for (auto it = after.byThread.cbegin(); it != after.byThread.cend(); ++it)
        used << qMakePair(it.value() - before.byThread.value(it.key()), it.key());
    std::sort(used.begin(), used.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList parts;
    for (int i = 0; i < std::min(count, int(used.size())); ++i)
        parts << QStringLiteral("%1 %2 ms").arg(used[i].second).arg(used[i].first * 1e3, 0, 'f', 1);
    return parts.join(QStringLiteral(", "));
}

QString statusField(qint64 pid, const char *field)
{
    for (const QString &line :
         text(QStringLiteral("/proc/%1/status").arg(pid)).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String(field)))
            return line.section(QLatin1Char(':'), 1).trimmed();
    return {};
}

/// The mapping a resident page belongs to, by what backs it.
QString groupOf(const QString &path, bool isStack)
{
    if (isStack)
        return QStringLiteral("thread stacks");
    if (path == QLatin1String("[heap]"))
        return QStringLiteral("heap (brk)");
    if (path.isEmpty())
        return QStringLiteral("anonymous (malloc arenas, JS heap, renderer buffers)");
    if (path.startsWith(QLatin1Char('[')))
        return QStringLiteral("kernel ") + path;
    const QString name = QFileInfo(path).fileName();
    static const QRegularExpression mesa(
        QStringLiteral("^(libLLVM|libgallium|swrast|kms_swrast|libGL|libEGL|libGLX|libglapi|libdrm|"
                       "libvulkan|libgbm|libelf|libz3|libsensors|libxshmfence)"));
    static const QRegularExpression sip(
        QStringLiteral("^(liblinphone|libbellesip|libbelr|libbelcard|libbctoolbox|libortp|"
                       "libmediastreamer|liblime|libZXing|libxerces|libsrtp|libbzrtp|libsoci|"
                       "libmbedtls|libmbedx509|libmbedcrypto|libspeex|libopus|libgsm|libvpx|"
                       "libavcodec|libavutil|libswscale|libswresample|libturbojpeg|libjsoncpp|"
                       "libdecaf|libpulse|libasound|libv4l|libsqlite3|libicu)"));
    if (name.endsWith(QLatin1String(".ttf")) || name.endsWith(QLatin1String(".otf")) ||
        path.contains(QLatin1String("/fonts/")))
        return QStringLiteral("font files");
    if (mesa.match(name).hasMatch() || path.contains(QLatin1String("/dri/")))
        return QStringLiteral("Mesa / llvmpipe");
    if (name.startsWith(QLatin1String("libQt6")))
        return QStringLiteral("Qt libraries");
    if (sip.match(name).hasMatch())
        return QStringLiteral("liblinphone and its libraries (codecs, ICU, SQLite, sound)");
    if (name == QLatin1String("libApp.so") || name.startsWith(QLatin1String("vintor")) ||
        name.startsWith(QLatin1String("libvintor")))
        return QStringLiteral("our program and App");
    if (path.startsWith(QLatin1String("/memfd:")) || path.contains(QLatin1String("(deleted)")))
        return QStringLiteral("shared memory (X, fonts cache)");
    if (name.endsWith(QLatin1String(".cache-8")) || name.endsWith(QLatin1String(".cache-7")))
        return QStringLiteral("font files");
    return QStringLiteral("other libraries and files");
}

/// Resident kB by group, from smaps; the stacks are the mappings that hold a thread's stack
/// pointer.
QMap<QString, qint64> residentByGroup(qint64 pid, qint64 *stackCount)
{
    QList<quint64> stackPointers;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // "nr args... sp pc", or "running"/"-1 sp pc".
        const QStringList fields = text(tasks + QLatin1Char('/') + tid + QStringLiteral("/syscall"))
                                       .trimmed()
                                       .split(QLatin1Char(' '));
        if (fields.size() >= 3)
            stackPointers << fields.at(fields.size() - 2).toULongLong(nullptr, 16);
    }
    QMap<QString, qint64> groups;
    QString group;
    *stackCount = 0;
    static const QRegularExpression header(
        QStringLiteral("^([0-9a-f]+)-([0-9a-f]+) \\S+ \\S+ \\S+ \\d+\\s*(.*)$"));
    for (const QString &line :
         text(QStringLiteral("/proc/%1/smaps").arg(pid)).split(QLatin1Char('\n'))) {
        const auto match = header.match(line);
        if (match.hasMatch()) {
            const quint64 from = match.captured(1).toULongLong(nullptr, 16);
            const quint64 to = match.captured(2).toULongLong(nullptr, 16);
            const bool isStack = std::any_of(stackPointers.cbegin(), stackPointers.cend(),
                                             [&](quint64 sp) { return sp >= from && sp < to; });
            *stackCount += isStack ? 1 : 0;
            group = groupOf(match.captured(3).trimmed(), isStack);
            continue;
        }
        if (line.startsWith(QLatin1String("Rss:")))
            groups[group] += line.mid(4).trimmed().section(QLatin1Char(' '), 0, 0).toLongLong();
    }
    return groups;
}

/// Lines of `path` from byte `offset` on.
QString textFrom(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return QString::fromLocal8Bit(file.readAll());
}

int framesIn(const QString &log)
{
    static const QRegularExpression frame(QStringLiteral("[Ff]rame rendered"));
    int count = 0;
    auto it = frame.globalMatch(log);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

void sleepMs(int ms)
{
    QThread::msleep(ulong(ms));
}

/// The GUI thread's run time (the process's first thread), sampled: its total, and the longest
/// stretch of samples in which it was runnable (on a processor or waiting for one) at least 90 %
/// of the time, which is a turn of its event loop at least that long.
class GuiSampler
{
public:
    explicit GuiSampler(qint64 pid) : _path(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid))
    {
    }
    /// `counted`: whether a busy stretch now counts towards the longest (after the first frame).
    void sample(qint64 wallNs, bool counted)
    {
        // On the processor, then waiting for one: runnable all along is one turn of the loop.
        const QString stat = text(_path);
        const double cpu = stat.section(QLatin1Char(' '), 0, 0).toDouble();
        const double runnable = cpu + stat.section(QLatin1Char(' '), 1, 1).toDouble();
        if (_lastWall >= 0) {
            const double wall = double(wallNs - _lastWall);
            if (wall > 0 && runnable - _lastRunnable >= 0.9 * wall)
                _stretchNs += wall;
            else
                _stretchNs = 0;
            if (counted)
                _longestNs = std::max(_longestNs, _stretchNs);
        }
        _lastWall = wallNs;
        _lastCpu = cpu;
        _lastRunnable = runnable;
    }
    [[nodiscard]] double cpuSeconds() const { return _lastCpu / 1e9; }
    [[nodiscard]] double longestBusyMs() const { return _longestNs / 1e6; }

private:
    QString _path;
    qint64 _lastWall = -1;
    double _lastCpu = 0;
    double _lastRunnable = 0;
    double _stretchNs = 0;
    double _longestNs = 0;
};

struct Figures
{
    double guiCpuS = -1;
    double longestBusyMs = -1;
    double registeredMs = -1;
    double firstRegisterMs = -1;
    double shownCpu = -1;
    int shownFrames = -1;
    double minimisedCpu = -1;
    int minimisedFrames = -1;
    double rssMiB = -1;
    int threads = 0;
    QMap<QString, qint64> residentKb; // by mapping group
};

double median(QList<double> values)
{
    values.removeAll(-1);
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> lineCounts{100};
    int runs = 3;
    int idleSeconds = 30;
    int rssAt = 60;
    bool breakdown = true;
    // The other program's time to every line registered against the same registrar, for the
    // registration target: 1.55 s measured with 500 lines, taken as linear in the lines.
    double otherRegisteredS = -1;
    QStringList extraEnvironment;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString value = args.value(i + 1);
        if (args[i] == QLatin1String("--lines")) {
            lineCounts.clear();
            for (const QString &count : value.split(QLatin1Char(',')))
                lineCounts << std::max(1, count.toInt());
        } else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, value.toInt());
        else if (args[i] == QLatin1String("--idle-seconds"))
            idleSeconds = std::max(1, value.toInt());
        else if (args[i] == QLatin1String("--rss-at"))
            rssAt = value.toInt();
        else if (args[i] == QLatin1String("--no-breakdown"))
            breakdown = false;
        else if (args[i] == QLatin1String("--env"))
            extraEnvironment << value;
        else if (args[i] == QLatin1String("--other-registered-s"))
            otherRegisteredS = value.toDouble();
    }
    const double otherRegisteredGiven = otherRegisteredS;
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString program = binDir + QStringLiteral("/vintor-doduror");
    QTemporaryDir folder;
    // Set VINTOR_KEEP_TEST_FILES to look at the program's output and Kamailio's log afterwards.
    if (!qEnvironmentVariableIsEmpty("VINTOR_KEEP_TEST_FILES")) {
        folder.setAutoRemove(false);
        std::fprintf(stderr, "files in %s\n", qPrintable(folder.path()));
    }
    // The peers outlive every run of every number of lines: each takes at most 60 s to
    // register, then the idle periods and the wait for the memory's figure.
    const int lifetime =
        60 + int(lineCounts.size()) * runs * (90 + 2 * idleSeconds + std::max(0, rssAt));
    bench::DeskPeers desk(folder.path());
    if (!desk.start(lifetime))
        return 1;
    vtest::KamailioRegistrar &registrar = desk.registrar;
    vtest::VirtualDisplay &display = desk.display;
    sleepMs(500);

    // Median resident memory and its groups, by number of lines.
    QMap<int, double> rssByLines;
    QMap<int, QMap<QString, qint64>> groupsByLines;
    for (const int lines : lineCounts) {
        otherRegisteredS = otherRegisteredGiven < 0 ? 1.55 * lines / 500.0 : otherRegisteredGiven;
        std::printf(
            "%d lines, %d s of idle per measurement, resident memory %d s after the start%s\n",
            lines, idleSeconds, rssAt,
            extraEnvironment.isEmpty()
                ? ""
                : qPrintable(QStringLiteral(", with ") + extraEnvironment.join(QLatin1Char(' '))));
        std::printf("%-4s %14s %13s %13s %15s %15s %9s %8s\n", "run", "registered_ms",
                    "shown_cpu_%", "shown_frames", "minimised_cpu_%", "minimised_frames", "rss_mib",
                    "threads");
        QList<Figures> all;
        for (int run = 1; run <= runs; ++run) {
            const QStringList userFolders = bench::userFolders(
                folder.filePath(QStringLiteral("home-%1-%2").arg(lines).arg(run)));
            if (!bench::seedLines(userFolders, lines, registrar.port()))
                return 1;
            const QString kamailioLog = folder.filePath(QStringLiteral("kamailio.log"));
            const qint64 kamailioFrom = QFileInfo(kamailioLog).size();
            const QString programLog =
                folder.filePath(QStringLiteral("program-%1-%2.log").arg(lines).arg(run));
            QStringList environment = userFolders;
            environment << display.environment()
                        << QStringLiteral(
                               "QT_LOGGING_RULES=qt.scenegraph.time.renderloop.debug=true")
                        << extraEnvironment;

            Figures figures;
            vtest::TestProcess process;
            QElapsedTimer sinceStart;
            sinceStart.start();
            if (!process.start(program, {}, programLog, environment)) {
                std::fprintf(stderr, "the program did not start\n");
                return 1;
            }
            // Every line registered: Kamailio logs each REGISTER it accepts. Meanwhile, and until
            // 10 s after the last one, the GUI thread's run time is sampled every 2 ms: a stretch
            // of samples in which it was runnable nearly all the time is a turn of its event loop
            // that long (or longer), which no frame could be drawn in.
            static const QRegularExpression accepted(
                QStringLiteral("accepted-register (\\S+) expires=(\\d+)"));
            QSet<QString> users;
            QString window;
            GuiSampler gui(process.pid());
            qint64 lastLogRead = -1000;
            qint64 logRead = kamailioFrom;
            qint64 lastWindowLook = -1000;
            while (
                sinceStart.elapsed() < 60000 &&
                (figures.registeredMs < 0 || sinceStart.elapsed() < figures.registeredMs + 10000)) {
                gui.sample(sinceStart.nsecsElapsed(), !window.isEmpty());
                const qint64 now = sinceStart.elapsed();
                if (figures.registeredMs < 0 && now - lastLogRead >= 5) {
                    lastLogRead = now;
                    // Only what the registrar wrote since the last look, whole lines.
                    QString fresh = textFrom(kamailioLog, logRead);
                    fresh.truncate(fresh.lastIndexOf(QLatin1Char('\n')) + 1);
                    logRead += fresh.toLocal8Bit().size();
                    if (figures.firstRegisterMs < 0 &&
                        fresh.contains(QLatin1String("received request: REGISTER")))
                        figures.firstRegisterMs = double(sinceStart.nsecsElapsed()) / 1e6;
                    auto it = accepted.globalMatch(fresh);
                    while (it.hasNext()) {
                        const auto m = it.next();
                        if (m.captured(2) != QLatin1String("0"))
                            users.insert(m.captured(1));
                    }
                    if (int(users.size()) >= lines)
                        figures.registeredMs = double(sinceStart.nsecsElapsed()) / 1e6;
                }
                if (window.isEmpty() && now - lastWindowLook >= 50) {
                    lastWindowLook = now;
                    window = display.windowOf(process.pid(), QStringLiteral("Vintor Doduror"));
                }
                sleepMs(2);
            }
            figures.guiCpuS = gui.cpuSeconds();
            figures.longestBusyMs = gui.longestBusyMs();
            // The window on screen, the shell in it, and everything settled.
            while (sinceStart.elapsed() < 60000 && window.isEmpty()) {
                window = display.windowOf(process.pid(), QStringLiteral("Vintor Doduror"));
                sleepMs(50);
            }
            display.waitForStill(1000, 10000);

            const auto measureIdle = [&](double *cpu, int *frames, QString *threads) {
                const qint64 logFrom = QFileInfo(programLog).size();
                const CpuSample before = cpuOf(process.pid());
                QElapsedTimer idle;
                idle.start();
                sleepMs(idleSeconds * 1000);
                const CpuSample after = cpuOf(process.pid());
                // Per thread: a pool's thread that ended meanwhile takes its time with it.
                double used = 0;
                for (auto it = after.byThread.cbegin(); it != after.byThread.cend(); ++it)
                    used += it.value() - before.byThread.value(it.key());
                *cpu = 100.0 * used / (double(idle.elapsed()) / 1e3);
                *frames = framesIn(textFrom(programLog, logFrom));
                *threads = busiestThreads(before, after, 4);
            };
            QString shownThreads;
            QString minimisedThreads;
            measureIdle(&figures.shownCpu, &figures.shownFrames, &shownThreads);

            // Memory once the program has run for a while.
            while (sinceStart.elapsed() < qint64(rssAt) * 1000)
                sleepMs(100);
            figures.rssMiB =
                statusField(process.pid(), "VmRSS").section(QLatin1Char(' '), 0, 0).toDouble() /
                1024.0;
            figures.threads = statusField(process.pid(), "Threads").toInt();
            // A program that ended before has no figure, rather than none counted as nothing.
            if (statusField(process.pid(), "VmRSS").isEmpty()) {
                figures.rssMiB = -1;
                std::fprintf(stderr, "the program was no longer running at %d s\n", rssAt);
            }
            qint64 stacks = 0;
            const QMap<QString, qint64> groups = residentByGroup(process.pid(), &stacks);
            figures.residentKb = groups;
            // The threads by name (digits dropped: a pool's threads count as one name).
            QMap<QString, int> threadNames;
            {
                static const QRegularExpression digits(QStringLiteral("[0-9]+$"));
                const QString tasks = QStringLiteral("/proc/%1/task").arg(process.pid());
                for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                    ++threadNames[text(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm"))
                                      .trimmed()
                                      .remove(digits)];
            }

            display.xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
            sleepMs(2000);
            measureIdle(&figures.minimisedCpu, &figures.minimisedFrames, &minimisedThreads);
            process.stop();

            std::printf("%-4d %14.1f %13.2f %13d %15.2f %15d %9.1f %8d\n", run,
                        figures.registeredMs, figures.shownCpu, figures.shownFrames,
                        figures.minimisedCpu, figures.minimisedFrames, figures.rssMiB,
                        figures.threads);
            std::printf("     first REGISTER at the registrar %.1f ms after the start\n",
                        figures.firstRegisterMs);
            std::printf("     every line registered %.2f s after the start (target: within %.2f s, "
                        "1.5 x the other program's %.2f s for %d lines)\n",
                        figures.registeredMs / 1e3, 1.5 * otherRegisteredS, otherRegisteredS,
                        lines);
            std::printf("     GUI thread's CPU from the start to 10 s after the last registration "
                        "%.3f s, %.2f ms a line (target: at most linear in the lines)\n",
                        figures.guiCpuS, 1e3 * figures.guiCpuS / lines);
            std::printf(
                "     longest stretch of the GUI thread busy after the window showed %.0f ms "
                "(target: no event-loop turn over 50 ms)\n",
                figures.longestBusyMs);
            std::printf("     idle CPU shown %.2f %% (target: at most 0.5 %%)\n", figures.shownCpu);
            std::printf("     busiest threads, shown: %s\n", qPrintable(shownThreads));
            std::printf("     busiest threads, minimised: %s\n", qPrintable(minimisedThreads));
            QStringList named;
            for (auto it = threadNames.cbegin(); it != threadNames.cend(); ++it)
                named << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
            std::printf("     threads: %s\n", qPrintable(named.join(QStringLiteral(", "))));
            if (breakdown) {
                QList<QPair<qint64, QString>> sorted;
                for (auto it = groups.cbegin(); it != groups.cend(); ++it)
                    sorted << qMakePair(it.value(), it.key());
                std::sort(sorted.begin(), sorted.end(),
                          [](const auto &a, const auto &b) { return a.first > b.first; });
                for (const auto &[kb, name] : sorted)
                    std::printf("     %8.1f MiB  %s%s\n", double(kb) / 1024.0, qPrintable(name),
                                name == QLatin1String("thread stacks")
                                    ? qPrintable(QStringLiteral(" (%1 stacks)").arg(stacks))
                                    : "");
            }
            std::fflush(stdout);
            all << figures;
        }
        if (runs > 1) {
            QList<double> registered, shown, shownFrames, minimised, minimisedFrames, rss, gui,
                busy;
            for (const Figures &f : all) {
                gui << f.guiCpuS;
                busy << f.longestBusyMs;
                registered << f.registeredMs;
                shown << f.shownCpu;
                shownFrames << f.shownFrames;
                minimised << f.minimisedCpu;
                minimisedFrames << f.minimisedFrames;
                rss << f.rssMiB;
            }
            std::printf("%-4s %14.1f %13.2f %13.0f %15.2f %15.0f %9.1f\n", "med",
                        median(registered), median(shown), median(shownFrames), median(minimised),
                        median(minimisedFrames), median(rss));
            std::printf("     median GUI thread's CPU to 10 s after the last registration %.3f s "
                        "(%.2f ms a line), longest busy stretch %.0f ms\n",
                        median(gui), 1e3 * median(gui) / lines, median(busy));
        }
        {
            QList<double> rss;
            for (const Figures &f : all)
                rss << f.rssMiB;
            rssByLines[lines] = median(rss);
            // The groups of the start whose total is the median.
            for (const Figures &f : all)
                if (f.rssMiB == rssByLines[lines])
                    groupsByLines[lines] = f.residentKb;
        }
        all.clear();
    }
    if (!rssByLines.isEmpty()) {
        // The targets are in MB (10^6 bytes), the figures in MiB beside them.
        const auto mb = [](double mib) { return mib * 1048576.0 / 1e6; };
        std::printf("resident memory with the window, %d s after the start (median):\n", rssAt);
        for (auto it = rssByLines.cbegin(); it != rssByLines.cend(); ++it) {
            const char *target = it.key() == 100   ? " (target: at most 100 MB)"
                                 : it.key() == 500 ? " (target: at most 120 MB)"
                                                   : "";
            std::printf("     %4d lines %7.1f MiB = %6.1f MB%s%s\n", it.key(), it.value(),
                        mb(it.value()), target,
                        (it.key() == 100 && mb(it.value()) > 100) ||
                                (it.key() == 500 && mb(it.value()) > 120)
                            ? " NOT MET"
                            : "");
        }
        const QList<int> counts = rssByLines.keys();
        for (int i = 1; i < counts.size(); ++i) {
            const int from = counts[i - 1];
            const int to = counts[i];
            std::printf("     an added line from %d to %d lines: %.1f kB\n", from, to,
                        1024.0 * (rssByLines[to] - rssByLines[from]) / (to - from));
        }
        if (counts.size() > 1) {
            const int from = counts.first();
            const int to = counts.last();
            const double perLineMiB = (rssByLines[to] - rssByLines[from]) / (to - from);
            std::printf("     the part that does not grow with the lines: %.1f MiB\n",
                        rssByLines[from] - perLineMiB * from);
            std::printf("     an added line from %d to %d lines, by mapping:\n", from, to);
            QSet<QString> names;
            for (const QString &name : groupsByLines[from].keys())
                names.insert(name);
            for (const QString &name : groupsByLines[to].keys())
                names.insert(name);
            QList<QPair<double, QString>> perGroup;
            for (const QString &name : names)
                perGroup << qMakePair(
                    double(groupsByLines[to].value(name) - groupsByLines[from].value(name)) /
                        (to - from),
                    name);
            std::sort(perGroup.begin(), perGroup.end(),
                      [](const auto &a, const auto &b) { return a.first > b.first; });
            for (const auto &[kb, name] : perGroup)
                if (kb > 0.05 || kb < -0.05)
                    std::printf("     %8.1f kB  %s\n", kb, qPrintable(name));
        }
    }
    desk.windowManager.stop();
    display.stop();
    return 0;
}
