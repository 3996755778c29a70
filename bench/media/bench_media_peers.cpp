// What calls with sound cost the real program, against the SIP engine alone and another program
// on the same liblinphone (linphonec, Debian's linphone-cli), side by side in one run. Each
// program in turn (or all of them at once, with --together), the turns repeated, has one line
// on a local Kamailio with digest authentication and places 10 calls to a sipp far end (user
// 200) that answers with PCMU and sends back every RTP packet it gets, on a PulseAudio of the
// benchmark's own with null devices.
// Each program places its calls as an operator does: the call that is talking is held before
// the next one is dialled, so that one call is talking (with the sound devices) and the others
// are held. The real program is `vintor-doduror` with its window on a virtual X display with a
// window manager, dialled through its window (the dialer's number typed and Enter); the engine
// alone is bench_media_engine; linphonec is driven on its standard input ("pause", "call").
//
// For each program and turn it prints: the CPU a call (the process's CPU over the measured
// window with the calls, less the same window before them, divided by the calls), its resident
// memory a call (with the calls less idle, divided by the calls), the sound streams it holds on
// the sound server (playback and recording) and so how many calls hold sound, and the CPU of
// its threads by kind; then each figure's range over the turns against the target (the real
// program at most linphonec's; together, turn by turn). From the second round on it prints the
// resident memory a call again, with the calls less the rest after the round before: what a call
// costs a program that has had calls already, without what the first ones left behind (the
// room its allocator kept, the views its window made), which it does not pay again.
//
//   tests/support/run-isolated.sh tests/support/with-keyring.sh build/bin/bench_media_peers
//       [--calls 10] [--seconds 20] [--runs 3] [--programs program,engine,linphonec]
//       [--together]            (the programs at once, measured over the same seconds)
//       [--rounds 1]            (rounds of calls a turn: after the first, every call is hung up,
//                                the program rests and the calls are placed again)
//       [--env NAME=VALUE]...   (added to the real program's and the engine's environment)
//       [--linphonec-hold-music FILE|none]   (what linphonec's held calls play: by default the
//                                program's hold music)
//       [--hook PROGRAM]        (run as PROGRAM <pid> <name> <seconds> as each window starts,
//                                to attach a profiler to that program for the window)
//       [--dial-hook PROGRAM]   (run as PROGRAM <pid> <name> once the first call is up, and
//                                interrupted once the last is: what the further calls cost)
#include "../support/desk_peers.h"
#include <vtest/kamailio_registrar.h>
#include <vtest/pulse_audio_server.h>
#include <vtest/sipp_peer.h>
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
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

QString text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

void sleepMs(int ms)
{
    QThread::msleep(ulong(ms));
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        sleepMs(10);
    }
    return true;
}

/// The run time of every thread of a process so far, in seconds, by thread id, with its name.
struct Threads
{
    QMap<QString, QPair<QString, double>> byId;
    /// The run time the threads alive at this sample used since `earlier`: a thread that
    /// ended meanwhile is left out (its time is no longer listed), a new one counts whole.
    [[nodiscard]] double usedSince(const Threads &earlier) const
    {
        double sum = 0;
        for (auto it = byId.cbegin(); it != byId.cend(); ++it)
            sum += it->second - earlier.byId.value(it.key()).second;
        return sum;
    }
};

Threads threadsOf(qint64 pid)
{
    Threads threads;
    const QString tasks = QStringLiteral("/proc/%1/task/").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Fields 14 and 15 of stat (after the name in brackets) are user and system time in
        // clock ticks; schedstat's first field is the same time in nanoseconds, finer.
        const double seconds = text(tasks + tid + QStringLiteral("/schedstat"))
                                   .section(QLatin1Char(' '), 0, 0)
                                   .toDouble() /
                               1e9;
        const QString stat = text(tasks + tid + QStringLiteral("/stat"));
        const QString name =
            stat.mid(stat.indexOf(QLatin1Char('(')) + 1,
                     stat.lastIndexOf(QLatin1Char(')')) - stat.indexOf(QLatin1Char('(')) - 1);
        threads.byId.insert(tid, qMakePair(name, seconds));
    }
    return threads;
}

/// The resident memory of a process, in kB: in all, and its anonymous and file-backed parts.
struct Resident
{
    double all = 0;
    double anonymous = 0;
    double files = 0;
};

Resident residentOf(qint64 pid)
{
    Resident r;
    const auto kib = [](const QString &line) {
        return line.section(QLatin1Char(':'), 1)
            .trimmed()
            .section(QLatin1Char(' '), 0, 0)
            .toDouble();
    };
    for (const QString &line :
         text(QStringLiteral("/proc/%1/status").arg(pid)).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("VmRSS:")))
            r.all = kib(line);
        else if (line.startsWith(QLatin1String("RssAnon:")))
            r.anonymous = kib(line);
        else if (line.startsWith(QLatin1String("RssFile:")))
            r.files = kib(line);
    }
    return r;
}

/// Reads a sipp peer's message trace as it grows and counts the requests it received by
/// method ("ACK", "BYE").
class PeerTrace
{
public:
    explicit PeerTrace(QString path) : _path(std::move(path)) {}
    int count(const QString &method)
    {
        QFile file(_path);
        if (file.open(QIODevice::ReadOnly) && file.seek(_read)) {
            QByteArray fresh = file.readAll();
            fresh.truncate(fresh.lastIndexOf('\n') + 1);
            _read += fresh.size();
            for (const QByteArray &line : fresh.split('\n'))
                if (line.contains(" sip:") && line.contains(" SIP/2.0"))
                    ++_counts[QString::fromLatin1(line.left(line.indexOf(' ')))];
        }
        return _counts.value(method);
    }

private:
    QString _path;
    qint64 _read = 0;
    QMap<QString, int> _counts;
};

/// One program under measure: how it starts (ready with its line registered), dials the far
/// end and ends.
struct Subject
{
    QString name;
    std::function<qint64()> start;
    std::function<void(int)> dial;
    /// Hangs up every call and goes on (`count` calls are up).
    std::function<void(int count)> hangUp;
    std::function<void()> end;
};

/// What one turn of one program measured.
struct Turn
{
    double cpuPerCall = 0;
    double kibPerCall = 0;
    /// From the first call to the last, a call: what each further call adds.
    double kibPerFurtherCall = 0;
    /// The later rounds' resident memory a call, against the rest after the round before.
    std::vector<double> kibPerLaterCall;
    int playback = 0;
    int recording = 0;
};

QString kindOf(const QString &threadName)
{
    QString kind = threadName;
    kind.remove(QRegularExpression(QStringLiteral("[0-9]+$")));
    return kind.isEmpty() ? threadName : kind;
}

int streams(const vtest::PulseAudioServer &pulse, const char *kind)
{
    return int(
        pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QString::fromLatin1(kind)})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size());
}

/// Prints the CPU of a program's threads over a window, by kind and the busiest one by one.
void printThreads(const Threads &from, const Threads &to, int seconds)
{
    // By kind of thread: how many, and their CPU in the window.
    QMap<QString, QPair<int, double>> kinds;
    for (auto it = to.byId.cbegin(); it != to.byId.cend(); ++it) {
        auto &kind = kinds[kindOf(it->first)];
        ++kind.first;
        kind.second += it->second - from.byId.value(it.key()).second;
    }
    QList<QPair<double, QString>> busiest;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        busiest << qMakePair(100.0 * it->second / seconds, it.key());
    std::sort(busiest.begin(), busiest.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    for (int i = 0; i < std::min(8, int(busiest.size())); ++i)
        if (busiest[i].first >= 0.05)
            std::printf("     %-18s x%-3d %6.2f %%\n", qPrintable(busiest[i].second),
                        kinds.value(busiest[i].second).first, busiest[i].first);
    // Thread by thread, the busiest: the SIP core thread apart from the calls' tickers,
    // which take its name.
    QList<QPair<double, QString>> threads;
    for (auto it = to.byId.cbegin(); it != to.byId.cend(); ++it)
        threads << qMakePair(100.0 * (it->second - from.byId.value(it.key()).second) / seconds,
                             QStringLiteral("%1 (%2)").arg(it->first, it.key()));
    std::sort(threads.begin(), threads.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList busiestThreads;
    for (int i = 0; i < std::min(12, int(threads.size())); ++i)
        busiestThreads
            << QStringLiteral("%1 %2 %").arg(threads[i].second).arg(threads[i].first, 0, 'f', 2);
    std::printf("     by thread: %s\n", qPrintable(busiestThreads.join(QStringLiteral(", "))));
}

QString range(const std::vector<double> &values, int decimals)
{
    if (values.empty())
        return QStringLiteral("-");
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1–%2").arg(*low, 0, 'f', decimals).arg(*high, 0, 'f', decimals);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int calls = 10;
    int seconds = 20;
    int runs = 3;
    int rounds = 1;
    bool together = false;
    QStringList programs{QStringLiteral("program"), QStringLiteral("engine"),
                         QStringLiteral("linphonec")};
    QStringList extraEnvironment;
    QString hook;
    QString dialHook;
    // The music the program's held calls play (the installed sounds' own); linphonec on this
    // system looks for its sounds in a folder that does not exist and plays none unless told.
    QString peerHoldMusic = QStringLiteral("/usr/share/sounds/linphone/dont_wait_too_long.mkv");
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString value = args.value(i + 1);
        if (args[i] == QLatin1String("--calls"))
            calls = std::max(1, value.toInt());
        else if (args[i] == QLatin1String("--seconds"))
            seconds = std::max(1, value.toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, value.toInt());
        else if (args[i] == QLatin1String("--together")) {
            together = true;
            continue;
        } else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, value.toInt());
        else if (args[i] == QLatin1String("--programs"))
            programs = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (args[i] == QLatin1String("--env"))
            extraEnvironment << value;
        else if (args[i] == QLatin1String("--hook"))
            hook = value;
        else if (args[i] == QLatin1String("--dial-hook"))
            dialHook = value;
        else if (args[i] == QLatin1String("--linphonec-hold-music"))
            peerHoldMusic = value == QLatin1String("none") ? QString() : value;
        else
            continue;
        ++i;
    }
    const QString binDir = QCoreApplication::applicationDirPath();
    QTemporaryDir folder;
    if (!qEnvironmentVariableIsEmpty("VINTOR_KEEP_TEST_FILES")) {
        folder.setAutoRemove(false);
        std::fprintf(stderr, "files in %s\n", qPrintable(folder.path()));
    }
    const int lifetime = 300 + runs * int(programs.size()) * (seconds * (1 + rounds) + 90 * rounds);
    bench::DeskPeers desk(folder.path());
    if (!desk.start(lifetime))
        return 1;
    vtest::KamailioRegistrar &registrar = desk.registrar;
    vtest::VirtualDisplay &display = desk.display;
    const QString pulseFolder = folder.filePath(QStringLiteral("pulse"));
    QDir().mkpath(pulseFolder);
    vtest::PulseAudioServer pulse(pulseFolder);
    if (!pulse.start()) {
        std::fprintf(stderr, "PulseAudio did not start:\n%s\n", qPrintable(pulse.log()));
        return 1;
    }
    const QString pulseServer = QStringLiteral("PULSE_SERVER=") + pulse.serverAddress();

    // The far end: user 200, every call answered with PCMU, its holds and resumes confirmed,
    // every RTP packet sent back.
    vtest::SippPeer farEnd(folder.path(), QStringLiteral("far-end"));
    vtest::SippScenario answering{
        QStringLiteral("answer_holds.xml"), {}, {QStringLiteral("-rtp_echo")}};
    if (!farEnd.start(answering, runs * int(programs.size()) * rounds * calls + 10, lifetime)) {
        std::fprintf(stderr, "the far end did not start:\n%s\n", qPrintable(farEnd.log()));
        return 1;
    }
    {
        vtest::SippPeer registering(folder.path(), QStringLiteral("far-end-register"));
        if (!registering.run(
                vtest::registerScenario(QStringLiteral("200"), registrar.port(), farEnd.port()))) {
            std::fprintf(stderr, "the far end did not register\n");
            return 1;
        }
    }
    PeerTrace farEndTrace(folder.filePath(QStringLiteral("far-end.msg")));
    const QString target = QStringLiteral("sip:200@127.0.0.1:%1").arg(registrar.port());
    const auto registered = [&](const QString &user) {
        return waitFor([&] { return registrar.registeredUsers().contains(user); }, 60000);
    };

    // The real program, its window dialled through xdotool.
    vtest::TestProcess program;
    QString window;
    int programStarts = 0;
    const auto xdotool = [&](const QStringList &arguments) { display.xdotool(arguments); };
    Subject realProgram{
        QStringLiteral("program"),
        [&]() -> qint64 {
            const QString home = folder.filePath(QStringLiteral("home-%1").arg(++programStarts));
            QDir().mkpath(home);
            const QStringList userFolders{
                QStringLiteral("HOME=") + home,
                QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/.local/share"),
                QStringLiteral("XDG_STATE_HOME=") + home + QStringLiteral("/.local/state"),
                QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config"),
                QStringLiteral("XDG_CACHE_HOME=") + home + QStringLiteral("/.cache")};
            QProcess seed;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const QString &entry : userFolders)
                env.insert(entry.section(QLatin1Char('='), 0, 0),
                           entry.section(QLatin1Char('='), 1));
            seed.setProcessEnvironment(env);
            seed.start(binDir + QStringLiteral("/bench_shell_seed"),
                       {QStringLiteral("1"), QString::number(registrar.port())});
            if (!seed.waitForFinished(120000) || seed.exitCode() != 0) {
                std::fprintf(stderr, "seeding failed: %s\n",
                             seed.readAllStandardError().constData());
                return 0;
            }
            if (!program.start(binDir + QStringLiteral("/vintor-doduror"), {},
                               folder.filePath(QStringLiteral("program-%1.log").arg(programStarts)),
                               userFolders + display.environment() + QStringList{pulseServer} +
                                   extraEnvironment))
                return 0;
            window.clear();
            if (!waitFor(
                    [&] {
                        if (window.isEmpty())
                            window =
                                display.windowOf(program.pid(), QStringLiteral("Vintor Doduror"));
                        return !window.isEmpty();
                    },
                    60000) ||
                !registered(QStringLiteral("banco000")))
                return 0;
            display.waitForStill(1000, 20000);
            return program.pid();
        },
        [&](int) {
            xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
            xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                     QStringLiteral("ctrl+2")});
            xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                     QStringLiteral("200")});
            xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                     QStringLiteral("Return")});
        },
        [&](int count) {
            // The shell's hang-up key ends the first live call, held ones included: once a call.
            xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
            for (int k = 0; k < count; ++k) {
                const int byes = farEndTrace.count(QStringLiteral("BYE"));
                xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                         QStringLiteral("ctrl+shift+h")});
                waitFor([&] { return farEndTrace.count(QStringLiteral("BYE")) > byes; }, 10000);
            }
        },
        [&] { program.stop(); }};

    // The engine alone and linphonec, on their standard input; each its own process, as they
    // may run together.
    std::unique_ptr<QProcess> engineProcess;
    std::unique_ptr<QProcess> linphonecProcess;
    const auto startPeer = [&](std::unique_ptr<QProcess> &peer, const QString &executable,
                               const QStringList &arguments, const QStringList &environment,
                               const QString &log) -> qint64 {
        peer = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &entry : environment)
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        peer->setProcessEnvironment(env);
        peer->setStandardOutputFile(log);
        peer->setProcessChannelMode(QProcess::MergedChannels);
        peer->start(executable, arguments);
        return peer->waitForStarted(10000) ? peer->processId() : 0;
    };
    const auto endPeer = [&](std::unique_ptr<QProcess> &peer, const QByteArray &goodbye) {
        peer->write(goodbye);
        peer->closeWriteChannel();
        if (!peer->waitForFinished(15000)) {
            peer->kill();
            peer->waitForFinished(5000);
        }
        peer.reset();
    };
    int engineStarts = 0;
    Subject engineAlone{
        QStringLiteral("engine"),
        [&]() -> qint64 {
            const qint64 pid =
                startPeer(engineProcess, binDir + QStringLiteral("/bench_media_engine"),
                          {QString::number(registrar.port()), QStringLiteral("motor")},
                          QStringList{pulseServer} + extraEnvironment,
                          folder.filePath(QStringLiteral("engine-%1.log").arg(++engineStarts)));
            return pid != 0 && registered(QStringLiteral("motor")) ? pid : 0;
        },
        [&](int) { engineProcess->write(QStringLiteral("call %1\n").arg(target).toUtf8()); },
        [&](int) { engineProcess->write("hangup\n"); }, [&] { endPeer(engineProcess, "end\n"); }};
    int linphonecStarts = 0;
    Subject linphonec{
        QStringLiteral("linphonec"),
        [&]() -> qint64 {
            const QString home =
                folder.filePath(QStringLiteral("linphonec-%1").arg(++linphonecStarts));
            // Its core starts only where it can open its database.
            QDir().mkpath(home + QStringLiteral("/.local/share/linphone"));
            // The same audio settings as the program's defaults (echo cancellation on, a
            // jitter buffer of 120 ms) and hold music, its own ports; the line is registered on its
            // input.
            QFile rc(home + QStringLiteral("/linphonerc"));
            if (!rc.open(QIODevice::WriteOnly))
                return 0;
            rc.write(
                QStringLiteral("[sip]\nsip_port=%1\nsip_tcp_port=0\nsip_tls_port=0\nuse_ipv6=0\n"
                               "[rtp]\naudio_rtp_port=10000-20000\naudio_jitt_comp=120\n"
                               "[sound]\nechocancellation=1\n%2")
                    .arg(vtest::freeUdpPort())
                    .arg(peerHoldMusic.isEmpty()
                             ? QString()
                             : QStringLiteral("hold_music=") + peerHoldMusic + QLatin1Char('\n'))
                    .toUtf8());
            rc.close();
            const qint64 pid =
                startPeer(linphonecProcess, QStringLiteral("linphonec"),
                          {QStringLiteral("-c"), rc.fileName()},
                          {pulseServer, QStringLiteral("HOME=") + home},
                          folder.filePath(QStringLiteral("linphonec-%1.log").arg(linphonecStarts)));
            if (pid == 0)
                return 0;
            linphonecProcess->write(
                QStringLiteral("register sip:lincli@127.0.0.1:%1 sip:127.0.0.1:%1 %2\n")
                    .arg(registrar.port())
                    .arg(vtest::testPassword(QStringLiteral("lincli")))
                    .toUtf8());
            return registered(QStringLiteral("lincli")) ? pid : 0;
        },
        [&](int k) {
            // linphonec places a call only with none talking: the talking one is held first.
            if (k > 0) {
                const int acks = farEndTrace.count(QStringLiteral("ACK"));
                linphonecProcess->write("pause\n");
                waitFor([&] { return farEndTrace.count(QStringLiteral("ACK")) > acks; }, 10000);
            }
            linphonecProcess->write(QStringLiteral("call %1\n").arg(target).toUtf8());
        },
        [&](int) { linphonecProcess->write("terminate all\n"); },
        [&] { endPeer(linphonecProcess, "terminate all\nquit\n"); }};

    std::vector<Subject *> subjects;
    for (const QString &name : programs) {
        for (Subject *s : {&realProgram, &engineAlone, &linphonec})
            if (s->name == name)
                subjects.push_back(s);
    }
    std::printf("%d calls a program, one talking and the others held, each with RTP both ways "
                "(PCMU, sent back by the far end); %d s measured with them against %d s before "
                "them; %d turns of the programs %s, %d rounds of calls a turn\n",
                calls, seconds, seconds, runs, together ? "together" : "in turn", rounds);
    std::printf("linphonec's held calls play %s\n", peerHoldMusic.isEmpty()
                                                        ? "no music (its own default here)"
                                                        : qPrintable(peerHoldMusic));
    std::fflush(stdout);
    QMap<QString, std::vector<Turn>> turns;
    // In turn, each program runs alone; together, all of them run at once, their idle windows
    // and their windows with the calls the same seconds, so that what the machine does besides
    // (other work, the host's) weighs on each alike.
    std::vector<std::vector<Subject *>> groups;
    if (together)
        groups.push_back(subjects);
    else
        for (Subject *subject : subjects)
            groups.push_back({subject});
    /// One program of a group while it runs.
    struct Live
    {
        Subject *subject;
        qint64 pid = 0;
        Threads idleFrom, idleTo, callsFrom, callsTo;
        Resident idle, first, talking;
        Turn turn;
        QProcess dialHookProcess;
        QProcess hookProcess;
    };
    const auto endAll = [](std::vector<std::unique_ptr<Live>> &live) {
        for (auto &l : live)
            l->subject->end();
    };
    // The calls gone from the sound server, and before that from the far end.
    const auto soundServerFree = [&] {
        return waitFor(
            [&] { return streams(pulse, "sink-inputs") + streams(pulse, "source-outputs") == 0; },
            10000);
    };
    // `count` more BYEs at the far end than `byes`.
    const auto byesCame = [&](int byes, int count) {
        return waitFor([&] { return farEndTrace.count(QStringLiteral("BYE")) >= byes + count; },
                       30000);
    };
    const auto hungUp = [&](int byes, int count) {
        return byesCame(byes, count) && soundServerFree();
    };
    // Places a program's calls one after another; `afterFirst` runs once the first is up.
    const auto placeCalls = [&](Subject *subject, const std::function<void()> &afterFirst) {
        const int baseAcks = farEndTrace.count(QStringLiteral("ACK"));
        for (int k = 0; k < calls; ++k) {
            subject->dial(k);
            // Each call's answer, and before it the hold of the one that was talking.
            if (!waitFor(
                    [&] {
                        return farEndTrace.count(QStringLiteral("ACK")) >= baseAcks + 2 * k + 1;
                    },
                    20000)) {
                std::fprintf(stderr, "%s: %d of %d ACKs at the far end\n",
                             qPrintable(subject->name),
                             farEndTrace.count(QStringLiteral("ACK")) - baseAcks, 2 * calls - 1);
                return false;
            }
            if (k == 0)
                afterFirst();
        }
        return true;
    };
    for (int run = 1; run <= runs; ++run) {
        for (const std::vector<Subject *> &group : groups) {
            std::vector<std::unique_ptr<Live>> live;
            for (Subject *subject : group) {
                live.push_back(std::make_unique<Live>());
                live.back()->subject = subject;
                live.back()->pid = subject->start();
                if (live.back()->pid == 0) {
                    std::fprintf(stderr, "%s did not start and register\n",
                                 qPrintable(subject->name));
                    endAll(live);
                    return 1;
                }
            }
            sleepMs(2000); // the start's last work done before the idle window
            for (auto &l : live)
                l->idleFrom = threadsOf(l->pid);
            sleepMs(seconds * 1000);
            for (auto &l : live) {
                l->idleTo = threadsOf(l->pid);
                l->idle = residentOf(l->pid);
            }
            for (auto &l : live) {
                if (!placeCalls(l->subject, [&] {
                        sleepMs(1000); // its media and its card settled
                        l->first = residentOf(l->pid);
                        if (!dialHook.isEmpty()) {
                            l->dialHookProcess.start(
                                dialHook,
                                {QString::number(l->pid), l->subject->name + QString::number(run)});
                            sleepMs(3000); // a profiler attached before the next call is dialled
                        }
                    })) {
                    endAll(live);
                    return 1;
                }
            }
            sleepMs(2000); // the last hold's media restarted before the window
            for (auto &l : live) {
                if (l->dialHookProcess.state() != QProcess::NotRunning) {
                    ::kill(pid_t(l->dialHookProcess.processId()), SIGINT);
                    l->dialHookProcess.waitForFinished(60000);
                }
                if (!hook.isEmpty())
                    l->hookProcess.start(hook, {QString::number(l->pid),
                                                l->subject->name + QString::number(run),
                                                QString::number(seconds)});
            }
            for (auto &l : live)
                l->callsFrom = threadsOf(l->pid);
            sleepMs(seconds * 500);
            const int playback = streams(pulse, "sink-inputs");
            const int recording = streams(pulse, "source-outputs");
            sleepMs(seconds * 500);
            for (auto &l : live) {
                l->callsTo = threadsOf(l->pid);
                l->talking = residentOf(l->pid);
            }
            for (auto &l : live) {
                if (!hook.isEmpty())
                    l->hookProcess.waitForFinished(seconds * 1000 + 60000);
                Turn &turn = l->turn;
                turn.playback = playback;
                turn.recording = recording;
                const double idleCpu = 100.0 * l->idleTo.usedSince(l->idleFrom) / seconds;
                const double callsCpu = 100.0 * l->callsTo.usedSince(l->callsFrom) / seconds;
                turn.cpuPerCall = (callsCpu - idleCpu) / calls;
                turn.kibPerCall = (l->talking.all - l->idle.all) / calls;
                turn.kibPerFurtherCall =
                    calls > 1 ? (l->talking.all - l->first.all) / (calls - 1) : 0;
                std::printf(
                    "%s, turn %d: CPU %.2f %% a call (%.2f %% with the calls, %.2f %% before); "
                    "resident memory %.0f kB a call (%.1f → %.1f MiB; anonymous %+.0f kB, "
                    "files %+.0f kB a call), each call after the first %.0f kB; on the sound "
                    "server %d playback and %d recording streams\n",
                    qPrintable(l->subject->name), run, turn.cpuPerCall, callsCpu, idleCpu,
                    turn.kibPerCall, l->idle.all / 1024, l->talking.all / 1024,
                    (l->talking.anonymous - l->idle.anonymous) / calls,
                    (l->talking.files - l->idle.files) / calls, turn.kibPerFurtherCall,
                    turn.playback, turn.recording);
                printThreads(l->callsFrom, l->callsTo, seconds);
            }
            for (int round = 2; round <= rounds; ++round) {
                for (auto &l : live) {
                    const int byes = farEndTrace.count(QStringLiteral("BYE"));
                    l->subject->hangUp(calls);
                    if (!byesCame(byes, calls)) {
                        std::fprintf(stderr, "%s: the calls were not hung up\n",
                                     qPrintable(l->subject->name));
                        endAll(live);
                        return 1;
                    }
                }
                soundServerFree();
                sleepMs(seconds * 1000); // at rest, as before the first round
                std::vector<Resident> rested;
                for (auto &l : live)
                    rested.push_back(residentOf(l->pid));
                for (auto &l : live)
                    if (!placeCalls(l->subject, [] {})) {
                        endAll(live);
                        return 1;
                    }
                sleepMs(2000); // the last hold's media restarted
                for (std::size_t i = 0; i < live.size(); ++i) {
                    const Resident again = residentOf(live[i]->pid);
                    live[i]->turn.kibPerLaterCall.push_back((again.all - rested[i].all) / calls);
                    std::printf("%s, turn %d, round %d: resident memory %.0f kB a call (%.1f → "
                                "%.1f MiB; anonymous %+.0f kB, files %+.0f kB a call)\n",
                                qPrintable(live[i]->subject->name), run, round,
                                live[i]->turn.kibPerLaterCall.back(), rested[i].all / 1024,
                                again.all / 1024, (again.anonymous - rested[i].anonymous) / calls,
                                (again.files - rested[i].files) / calls);
                }
            }
            std::fflush(stdout);
            // The calls gone before the next programs.
            const int byes = farEndTrace.count(QStringLiteral("BYE"));
            for (auto &l : live)
                turns[l->subject->name].push_back(l->turn);
            endAll(live);
            hungUp(byes, calls * int(live.size()));
        }
    }
    std::printf("over %d turns:\n", runs);
    for (Subject *subject : subjects) {
        std::vector<double> cpu, kib, further, later;
        for (const Turn &t : turns.value(subject->name)) {
            cpu.push_back(t.cpuPerCall);
            kib.push_back(t.kibPerCall);
            further.push_back(t.kibPerFurtherCall);
            later.insert(later.end(), t.kibPerLaterCall.begin(), t.kibPerLaterCall.end());
        }
        std::printf("  %-10s CPU a call %s %%, resident memory a call %s kB (each call after the "
                    "first %s kB; in the later rounds %s kB)\n",
                    qPrintable(subject->name), qPrintable(range(cpu, 2)), qPrintable(range(kib, 0)),
                    qPrintable(range(further, 0)), qPrintable(range(later, 0)));
    }
    if (turns.contains(QStringLiteral("program")) && turns.contains(QStringLiteral("linphonec"))) {
        const std::vector<Turn> &ours = turns[QStringLiteral("program")];
        const std::vector<Turn> &theirs = turns[QStringLiteral("linphonec")];
        if (together) {
            // Measured over the same seconds, each turn is compared on its own: the machine
            // moves every figure of a turn alike, and from one turn to the next by more than
            // the programs differ.
            int cpuMet = 0, kibMet = 0;
            QStringList cpuDifferences, kibDifferences;
            for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
                const double cpu = ours[i].cpuPerCall - theirs[i].cpuPerCall;
                const double kib = ours[i].kibPerCall - theirs[i].kibPerCall;
                cpuMet += cpu <= 0 ? 1 : 0;
                kibMet += kib <= 0 ? 1 : 0;
                cpuDifferences << QString::asprintf("%+.2f", cpu);
                kibDifferences << QString::asprintf("%+.0f", kib);
            }
            const int n = int(std::min(ours.size(), theirs.size()));
            std::printf("target: the program's CPU and memory a call at most linphonec's, turn by "
                        "turn: CPU in %d of %d turns (the program less linphonec: %s points): %s; "
                        "memory in %d of %d (%s kB): %s\n",
                        cpuMet, n, qPrintable(cpuDifferences.join(QStringLiteral(", "))),
                        cpuMet == n ? "met" : "not met", kibMet, n,
                        qPrintable(kibDifferences.join(QStringLiteral(", "))),
                        kibMet == n ? "met" : "not met");
        } else {
            double worstCpu = 0, worstKib = 0, bestCpu = 1e9, bestKib = 1e9;
            for (const Turn &t : ours) {
                worstCpu = std::max(worstCpu, t.cpuPerCall);
                worstKib = std::max(worstKib, t.kibPerCall);
            }
            for (const Turn &t : theirs) {
                bestCpu = std::min(bestCpu, t.cpuPerCall);
                bestKib = std::min(bestKib, t.kibPerCall);
            }
            std::printf(
                "target: the program's CPU and memory a call at most linphonec's: CPU %s "
                "(highest %.2f %% against lowest %.2f %%), memory %s (%.0f kB against %.0f kB)\n",
                worstCpu <= bestCpu ? "met" : "not met", worstCpu, bestCpu,
                worstKib <= bestKib ? "met" : "not met", worstKib, bestKib);
        }
    }
    return 0;
}
