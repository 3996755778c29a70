// A day at the desk: the real program (`vintor-doduror`, started as a user would, with N stored
// lines seeded by bench_shell_seed) on a virtual X display of its own with a window manager,
// against a local Kamailio, driven through its window with xdotool for a simulated day:
// - calls out: the dialer's number typed and Enter pressed, the far end (sipp, registered as
//   user 200) answers, the call hung up with the hang-up shortcut;
// - calls in: a sipp caller rings one of the lines (the next one each time), Enter answers it,
//   the caller hangs up after a short talk;
// - the settings' sub-screens opened and closed by clicks and Escape: the accounts list and a
//   line's editor in it, the centrals, the answering machine's recordings, the lines' actions,
//   the audio profiles;
// and the history grows by every call. The program's resident memory and open file
// descriptors are sampled along the day; after the warm-up (the first fifth of it) both are to
// stay flat within 5 %, printed against that target. The screens of the first cycle are saved
// as screen-N.png beside the peers' logs (kept with VINTOR_KEEP_TEST_FILES). Run as one command:
//
//   tests/support/run-isolated.sh tests/support/with-keyring.sh build/bin/bench_day
//       [--lines 100] [--calls 1000] [--cycles 200] [--talk-ms 200] [--samples 20]
//       [--env NAME=VALUE]...   (added to the program's environment, to try a remedy out)
#include "../support/desk_peers.h"
#include <vtest/kamailio_registrar.h>
#include <vtest/sipp_peer.h>
#include <vtest/test_process.h>
#include <vtest/virtual_display.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QString text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

/// Lines of `path` from byte `offset` on.
QString textFrom(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return QString::fromLocal8Bit(file.readAll());
}

void sleepMs(int ms)
{
    QThread::msleep(ulong(ms));
}

/// Polls `condition` every 5 ms until it holds; false after `timeoutMs`.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        sleepMs(5);
    }
    return true;
}

double residentMiB(qint64 pid)
{
    for (const QString &line :
         text(QStringLiteral("/proc/%1/status").arg(pid)).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("VmRSS:")))
            return line.mid(6).trimmed().section(QLatin1Char(' '), 0, 0).toDouble() / 1024.0;
    return -1;
}

int openDescriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

/// What the registrar saw, read as its log grows: the requests it received by method.
class RegistrarLog
{
public:
    explicit RegistrarLog(QString path) : _path(std::move(path)), _read(QFileInfo(_path).size()) {}
    /// Reads what was written since the last look (whole lines).
    void update()
    {
        QString fresh = textFrom(_path, _read);
        fresh.truncate(fresh.lastIndexOf(QLatin1Char('\n')) + 1);
        _read += fresh.toLocal8Bit().size();
        static const QRegularExpression accepted(
            QStringLiteral("accepted-register (\\S+) expires=(\\d+)"));
        auto it = accepted.globalMatch(fresh);
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.captured(2) != QLatin1String("0"))
                registered.insert(m.captured(1));
        }
    }
    QSet<QString> registered;

private:
    QString _path;
    qint64 _read = 0;
};

/// Reads a sipp peer's message trace as it grows and counts the messages whose first line
/// starts with a text: a peer that only answers receives every request it traces ("ACK "), one
/// that only calls receives every response ("SIP/2.0 180").
class PeerTrace
{
public:
    explicit PeerTrace(QString path) : _path(std::move(path)) {}
    int count(const QString &start)
    {
        QString fresh = textFrom(_path, _read);
        fresh.truncate(fresh.lastIndexOf(QLatin1Char('\n')) + 1);
        _read += fresh.toLocal8Bit().size();
        for (const QString &line : fresh.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("SIP/2.0 ")) || line.contains(QLatin1String(" sip:")))
                ++_counts[line.section(QLatin1Char(' '), 0, 1)];
        int total = 0;
        for (auto c = _counts.cbegin(); c != _counts.cend(); ++c)
            if ((c.key() + QLatin1Char(' ')).startsWith(start))
                total += c.value();
        return total;
    }

private:
    QString _path;
    qint64 _read = 0;
    QMap<QString, int> _counts;
};

struct Sample
{
    int calls = 0;
    int cycles = 0;
    double rssMiB = 0;
    int fds = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int lines = 100;
    int calls = 1000;
    int cycles = 200;
    int talkMs = 200;
    int samples = 20;
    QStringList extraEnvironment;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const int value = args.value(i + 1).toInt();
        if (args[i] == QLatin1String("--env"))
            extraEnvironment << args.value(i + 1);
        else if (args[i] == QLatin1String("--lines"))
            lines = std::max(1, value);
        else if (args[i] == QLatin1String("--calls"))
            calls = std::max(0, value);
        else if (args[i] == QLatin1String("--cycles"))
            cycles = std::max(0, value);
        else if (args[i] == QLatin1String("--talk-ms"))
            talkMs = std::max(0, value);
        else if (args[i] == QLatin1String("--samples"))
            samples = std::max(2, value);
    }
    const QString binDir = QCoreApplication::applicationDirPath();
    QTemporaryDir folder;
    // Set VINTOR_KEEP_TEST_FILES to look at the program's output and the peers' logs afterwards.
    if (!qEnvironmentVariableIsEmpty("VINTOR_KEEP_TEST_FILES")) {
        folder.setAutoRemove(false);
        std::fprintf(stderr, "files in %s\n", qPrintable(folder.path()));
    }
    // The peers outlive the day, even one whose every step waits for its longest.
    const int lifetime = 600 + calls * 40 + cycles * 120;
    bench::DeskPeers desk(folder.path());
    if (!desk.start(lifetime))
        return 1;
    vtest::KamailioRegistrar &registrar = desk.registrar;
    vtest::VirtualDisplay &display = desk.display;

    // The far end of the calls out: user 200, registered with its contact at a sipp that
    // answers every call and waits for its BYE.
    const int callsOut = (calls + 1) / 2;
    vtest::SippPeer farEnd(folder.path(), QStringLiteral("far-end"));
    if (callsOut > 0 && !farEnd.start(vtest::uasScenario(200), callsOut, lifetime)) {
        std::fprintf(stderr, "the far end did not start:\n%s\n", qPrintable(farEnd.log()));
        return 1;
    }
    QElapsedTimer sinceFarEndRegistered;
    const auto registerFarEnd = [&] {
        vtest::SippPeer registering(folder.path(), QStringLiteral("far-end-register"));
        sinceFarEndRegistered.start();
        return registering.run(
            vtest::registerScenario(QStringLiteral("200"), registrar.port(), farEnd.port()));
    };
    if (callsOut > 0 && !registerFarEnd()) {
        std::fprintf(stderr, "the far end did not register\n");
        return 1;
    }
    PeerTrace farEndTrace(folder.filePath(QStringLiteral("far-end.msg")));

    const QStringList userFolders = bench::userFolders(folder.filePath(QStringLiteral("home")));
    if (!bench::seedLines(userFolders, lines, registrar.port()))
        return 1;
    RegistrarLog registrarLog(folder.filePath(QStringLiteral("kamailio.log")));
    vtest::TestProcess program;
    if (!program.start(binDir + QStringLiteral("/vintor-doduror"), {},
                       folder.filePath(QStringLiteral("program.log")),
                       userFolders + display.environment() + extraEnvironment)) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    const qint64 pid = program.pid();
    QString window;
    if (!waitFor(
            [&] {
                registrarLog.update();
                if (window.isEmpty())
                    window = display.windowOf(pid, QStringLiteral("Vintor Doduror"));
                return !window.isEmpty() && int(registrarLog.registered.size()) >= lines;
            },
            120000)) {
        std::fprintf(stderr, "%lld of %d lines registered, window %s\n",
                     static_cast<long long>(registrarLog.registered.size()), lines,
                     qPrintable(window));
        return 1;
    }
    display.waitForStill(1000, 20000);

    const auto xdotool = [&](const QStringList &arguments) { display.xdotool(arguments); };
    const auto focus = [&] {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    };
    const auto key = [&](const QString &keys) {
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    };
    // An action on the window, then the screen changed by it and settled again.
    const auto andWait = [&](const std::function<void()> &action) {
        const QImage before = display.grab();
        action();
        const bool changed = display.waitForChange(before, 5000);
        display.waitForStill(150, 5000);
        return changed;
    };
    // Points of the window (its client area), where the settings screen shows its entries.
    const auto click = [&](int x, int y) {
        return andWait([&] {
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                     QString::number(x), QString::number(y), QStringLiteral("click"),
                     QStringLiteral("1")});
        });
    };
    const auto escape = [&] { return andWait([&] { key(QStringLiteral("Escape")); }); };

    int callsDone = 0;
    int callsOutDone = 0;
    int cyclesDone = 0;
    int failures = 0;
    QString firstFailure;
    const auto failed = [&](const QString &what) {
        ++failures;
        if (firstFailure.isEmpty())
            firstFailure = what;
        std::fprintf(stderr, "  %s\n", qPrintable(what));
    };

    const auto callOut = [&] {
        // The registration of the far end lasts 600 s.
        if (sinceFarEndRegistered.elapsed() > 400000 && !registerFarEnd())
            failed(QStringLiteral("the far end did not register again"));
        const int acks = farEndTrace.count(QStringLiteral("ACK "));
        const int byes = farEndTrace.count(QStringLiteral("BYE "));
        focus();
        key(QStringLiteral("ctrl+2"));
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                 QStringLiteral("200")});
        key(QStringLiteral("Return"));
        if (!waitFor([&] { return farEndTrace.count(QStringLiteral("ACK ")) > acks; }, 10000)) {
            failed(QStringLiteral("call out %1 not connected").arg(callsDone));
            key(QStringLiteral("Escape"));
            return;
        }
        key(QStringLiteral("ctrl+shift+h"));
        if (!waitFor([&] { return farEndTrace.count(QStringLiteral("BYE ")) > byes; }, 10000))
            failed(QStringLiteral("call out %1 not hung up").arg(callsDone));
        ++callsOutDone;
    };
    const auto callIn = [&] {
        const QString user =
            QStringLiteral("banco%1").arg(callsDone % lines, 3, 10, QLatin1Char('0'));
        const QString name = QStringLiteral("caller");
        QFile::remove(folder.filePath(name + QStringLiteral(".msg")));
        vtest::SippPeer caller(folder.path(), name);
        if (!caller.start(vtest::callerLeavingMessageScenario(
                              user, registrar.port(), vtest::freeUdpPort(), talkMs,
                              QStringLiteral("6%1").arg(callsDone % 10000, 4, 10, QLatin1Char('0')),
                              QStringLiteral("Cliente %1").arg(callsDone)),
                          1, 60)) {
            failed(QStringLiteral("caller %1 did not start").arg(callsDone));
            return;
        }
        PeerTrace trace(folder.filePath(name + QStringLiteral(".msg")));
        if (!waitFor([&] { return trace.count(QStringLiteral("SIP/2.0 180")) > 0; }, 10000)) {
            failed(QStringLiteral("call in %1 did not ring").arg(callsDone));
            caller.stop();
            return;
        }
        focus();
        key(QStringLiteral("Return"));
        int exitCode = -1;
        if (!caller.waitForExit(20000, &exitCode) || exitCode != 0)
            failed(QStringLiteral("call in %1 not answered and ended (sipp %2)")
                       .arg(callsDone)
                       .arg(exitCode));
    };
    // The settings' sub-screens, each opened from the settings screen and closed with Escape;
    // the accounts list opens a line's editor too.
    const auto screensCycle = [&] {
        focus();
        andWait([&] { key(QStringLiteral("ctrl+5")); });
        const struct
        {
            const char *name;
            int y;
        } entries[] = {{"Cuentas SIP", 170},
                       {"Centrales", 426},
                       {"Grabaciones del contestador", 502},
                       {"Acciones de las líneas", 619},
                       {"Perfiles de audio y timbres", 830}};
        // The first cycle's screens are kept, to see that the clicks opened what they should.
        int shown = 0;
        const auto keep = [&] {
            if (cyclesDone == 0)
                display.screenshot(folder.filePath(QStringLiteral("screen-%1.png").arg(++shown)));
        };
        for (const auto &entry : entries) {
            if (!click(841, entry.y)) {
                failed(QStringLiteral("%1 did not open").arg(QString::fromUtf8(entry.name)));
                continue;
            }
            keep();
            if (entry.y == 170) {
                if (!click(841, 245)) {
                    failed(QStringLiteral("the line's editor did not open"));
                } else {
                    keep();
                    if (!escape())
                        failed(QStringLiteral("the line's editor did not close"));
                }
            }
            if (!escape())
                failed(QStringLiteral("%1 did not close").arg(QString::fromUtf8(entry.name)));
        }
        ++cyclesDone;
    };

    std::printf("a day at the desk: %d lines, %d calls (%d out, %d in), %d cycles of the "
                "settings' sub-screens, %d samples%s\n",
                lines, calls, callsOut, calls - callsOut, cycles, samples,
                extraEnvironment.isEmpty() ? ""
                                           : qPrintable(QStringLiteral(", with ") +
                                                        extraEnvironment.join(QLatin1Char(' '))));
    std::printf("%8s %7s %7s %10s %6s\n", "elapsed_s", "calls", "cycles", "rss_mib", "fds");
    std::fflush(stdout);
    QList<Sample> taken;
    QElapsedTimer day;
    day.start();
    const auto sample = [&] {
        Sample s{callsDone, cyclesDone, residentMiB(pid), openDescriptors(pid)};
        taken << s;
        std::printf("%8.1f %7d %7d %10.1f %6d\n", double(day.elapsed()) / 1e3, s.calls, s.cycles,
                    s.rssMiB, s.fds);
        std::fflush(stdout);
    };
    sample();
    // The day in steps: each step one call, and the screens' cycles spread evenly among them.
    const int steps = std::max(calls, cycles);
    int nextSample = 1;
    qint64 outMs = 0;
    qint64 inMs = 0;
    qint64 cyclesMs = 0;
    for (int step = 0; step < steps && program.running(); ++step) {
        if (step < calls) {
            QElapsedTimer took;
            took.start();
            if (callsDone % 2 == 0) {
                callOut();
                outMs += took.elapsed();
            } else {
                callIn();
                inMs += took.elapsed();
            }
            ++callsDone;
        }
        while (cyclesDone < (qint64(step) + 1) * cycles / steps && program.running()) {
            QElapsedTimer took;
            took.start();
            screensCycle();
            cyclesMs += took.elapsed();
        }
        if ((step + 1) * (samples - 1) >= nextSample * steps) {
            sample();
            ++nextSample;
        }
    }
    if (!program.running()) {
        std::fprintf(stderr, "the program ended during the day\n");
        return 1;
    }

    // Flat after the warm-up: the samples from the first fifth of the day on, against the
    // first of them.
    const int warm = std::min(int(taken.size()) - 1, int(taken.size()) / 5);
    const Sample &base = taken.at(warm);
    double rssMin = base.rssMiB, rssMax = base.rssMiB;
    int fdMin = base.fds, fdMax = base.fds;
    for (int i = warm; i < taken.size(); ++i) {
        rssMin = std::min(rssMin, taken[i].rssMiB);
        rssMax = std::max(rssMax, taken[i].rssMiB);
        fdMin = std::min(fdMin, taken[i].fds);
        fdMax = std::max(fdMax, taken[i].fds);
    }
    const Sample &last = taken.last();
    const double rssGrowth = 100.0 * (last.rssMiB - base.rssMiB) / base.rssMiB;
    const double rssSpread = 100.0 * (rssMax - rssMin) / base.rssMiB;
    const double fdGrowth = 100.0 * (last.fds - base.fds) / std::max(1, base.fds);
    const double fdSpread = 100.0 * (fdMax - fdMin) / std::max(1, base.fds);
    std::printf("the day took %.0f s: %d calls (%d out), %d cycles, %d failed steps%s%s\n",
                double(day.elapsed()) / 1e3, callsDone, callsOutDone, cyclesDone, failures,
                firstFailure.isEmpty() ? "" : ", the first: ", qPrintable(firstFailure));
    std::printf("     a call out %.2f s, a call in %.2f s, a cycle of the screens %.2f s\n",
                double(outMs) / 1e3 / std::max(1, callsOutDone),
                double(inMs) / 1e3 / std::max(1, callsDone - callsOutDone),
                double(cyclesMs) / 1e3 / std::max(1, cyclesDone));
    std::printf("resident memory after the warm-up (%d calls) %.1f MiB, at the end %.1f MiB: "
                "%+.1f %%, spread %.1f %% (target: flat within 5 %%)%s\n",
                base.calls, base.rssMiB, last.rssMiB, rssGrowth, rssSpread,
                std::abs(rssGrowth) <= 5 && rssSpread <= 5 ? "" : "  MISSED");
    std::printf("open file descriptors after the warm-up %d, at the end %d: %+.1f %%, spread "
                "%.1f %% (target: flat within 5 %%)%s\n",
                base.fds, last.fds, fdGrowth, fdSpread,
                std::abs(fdGrowth) <= 5 && fdSpread <= 5 ? "" : "  MISSED");
    program.stop();
    farEnd.stop();
    desk.windowManager.stop();
    display.stop();
    return failures == 0 ? 0 : 2;
}
