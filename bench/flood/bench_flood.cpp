// A flood of calls at the real program (`vintor-doduror`, with its lines seeded by
// bench_shell_seed) on a virtual X display of its own with a window manager, against a local
// Kamailio: 200 INVITEs in 2 s to one line, then 50 to each of ten lines, sent through the
// registrar from one UDP socket of this program; each call is cancelled once it rings (or
// acknowledged when it is refused). Meanwhile a digit is typed into the dialer every 200 ms and
// the time until the window shows it is measured. Prints, for each round: the longest and
// median time from a key to the window's change, the GUI thread's longest turn without a pause,
// the lines that lost their registration, the calls that ended in the history against those
// sent, and the resident memory before, right after, 10 s and 40 s after the round. Run as:
//
//   tests/support/run-isolated.sh tests/support/with-keyring.sh build/bin/bench_flood
//       [--lines 10] [--rounds 1]
//
// With VINTOR_BENCH_FLOOD_HOOK set to a program, that program is run and waited for at each
// moment the memory is read, as `hook <moment> <pid>` (moments "before-1", "after-1",
// "rested-1", then "-2"), so that a heap profiler can be attached to the program and detached
// from it at those moments (bench/flood/heaptrack_hook.sh).
#include "../support/desk_peers.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

QString text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

double residentMiB(qint64 pid)
{
    for (const QString &line :
         text(QStringLiteral("/proc/%1/status").arg(pid)).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("VmRSS:")))
            return line.mid(6).trimmed().section(QLatin1Char(' '), 0, 0).toDouble() / 1024.0;
    return -1;
}

/// The calls of the program's history: the rows of its "call_log" table in "vintor_app.db"
/// (under the XDG data folder, a hidden one: the search goes into hidden folders); -1 when
/// there is none yet.
int historyRows(const QString &home)
{
    QDirIterator it(home, {QStringLiteral("vintor_app.db")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    if (!it.hasNext())
        return -1;
    QProcess count;
    count.start(QStringLiteral("sqlite3"),
                {it.next(), QStringLiteral("SELECT count(*) FROM call_log")});
    count.waitForFinished(10000);
    bool ok = false;
    const int rows = QString::fromUtf8(count.readAllStandardOutput()).trimmed().toInt(&ok);
    return ok ? rows : -1;
}

/// The longest turn of the program's GUI thread (its first thread) without a pause, sampled
/// every 2 ms on a thread of its own from the scheduler's figures: a stretch of samples in which
/// it was runnable (on a processor or waiting for one) at least 90 % of the time is one turn of
/// its event loop at least that long. The key probes' own grabs do not count in it.
class GuiGapSampler
{
public:
    explicit GuiGapSampler(qint64 pid)
        : _path(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid)), _thread([this] { _run(); })
    {
    }
    ~GuiGapSampler()
    {
        _stop = true;
        _thread.join();
    }
    [[nodiscard]] double longestMs() const { return double(_longestNs.load()) / 1e6; }

private:
    void _run()
    {
        QElapsedTimer clock;
        clock.start();
        double lastWall = -1, lastRunnable = 0, stretch = 0;
        while (!_stop) {
            const QString stat = text(_path);
            const double runnable = stat.section(QLatin1Char(' '), 0, 0).toDouble() +
                                    stat.section(QLatin1Char(' '), 1, 1).toDouble();
            const double wall = double(clock.nsecsElapsed());
            if (lastWall >= 0) {
                const double step = wall - lastWall;
                stretch = step > 0 && runnable - lastRunnable >= 0.9 * step ? stretch + step : 0;
                _longestNs = std::max<qint64>(_longestNs.load(), qint64(stretch));
            }
            lastWall = wall;
            lastRunnable = runnable;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    QString _path;
    std::atomic<bool> _stop{false};
    std::atomic<qint64> _longestNs{0};
    std::thread _thread;
};

/// One call of the flood and how far it got.
struct FloodCall
{
    QByteArray callId;
    QByteArray branch;
    QByteArray user;
    QByteArray toTag;
    bool cancelled = false;
    bool ended = false;
};

/// Sends the INVITEs and ends each call: CANCEL once it rings, ACK for its final answer.
class Flood
{
public:
    Flood(quint16 registrarPort) : _registrarPort(registrarPort)
    {
        _socket.bind(QHostAddress::LocalHost, 0);
    }

    void invite(const QByteArray &user)
    {
        FloodCall call;
        const QByteArray n = QByteArray::number(++_sequence);
        call.callId = "flood-" + n + "@127.0.0.1";
        call.branch = "z9hG4bK-flood-" + n;
        call.user = user;
        _calls.insert(call.callId, call);
        _send(request("INVITE", _calls[call.callId]));
    }

    /// Reads what came and answers it.
    void pump()
    {
        while (_socket.hasPendingDatagrams()) {
            QByteArray datagram(int(_socket.pendingDatagramSize()), '\0');
            _socket.readDatagram(datagram.data(), datagram.size());
            if (!datagram.startsWith("SIP/2.0 "))
                continue;
            const int status = datagram.mid(8, 3).toInt();
            const QByteArray callId = header(datagram, "Call-ID");
            const QByteArray cseq = header(datagram, "CSeq");
            auto it = _calls.find(callId);
            if (it == _calls.end() || !cseq.endsWith("INVITE"))
                continue;
            FloodCall &call = *it;
            const QByteArray to = header(datagram, "To");
            const qsizetype tag = to.indexOf(";tag=");
            if (tag >= 0)
                call.toTag = to.mid(tag + 5);
            if (status >= 180 && status < 200 && !call.cancelled) {
                call.cancelled = true;
                _send(request("CANCEL", call));
            } else if (status >= 300) {
                _send(request("ACK", call));
                call.ended = true;
            } else if (status >= 200) {
                // Answered: acknowledged and hung up (not expected, the program does not
                // answer by itself here).
                call.ended = true;
            }
        }
    }

    [[nodiscard]] int ended() const
    {
        return int(std::count_if(_calls.cbegin(), _calls.cend(),
                                 [](const FloodCall &c) { return c.ended; }));
    }
    [[nodiscard]] int sent() const { return int(_calls.size()); }

private:
    static QByteArray header(const QByteArray &message, const QByteArray &name)
    {
        const qsizetype start = message.indexOf("\r\n" + name + ": ");
        if (start < 0)
            return {};
        const qsizetype from = start + name.size() + 4;
        return message.mid(from, message.indexOf('\r', from) - from);
    }

    QByteArray request(const QByteArray &method, const FloodCall &call) const
    {
        const QByteArray local = "127.0.0.1:" + QByteArray::number(_socket.localPort());
        const QByteArray target =
            "sip:" + call.user + "@127.0.0.1:" + QByteArray::number(_registrarPort);
        QByteArray body;
        if (method == "INVITE") {
            body = "v=0\r\no=flood 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                   "m=audio 7078 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
        }
        QByteArray m = method + " " + target + " SIP/2.0\r\n";
        m += "Via: SIP/2.0/UDP " + local + ";branch=" + call.branch + "\r\n";
        m += "From: \"Avalancha\" <sip:flood@" + local + ">;tag=f" + call.branch + "\r\n";
        m += "To: <" + target + ">" +
             (method == "ACK" && !call.toTag.isEmpty() ? ";tag=" + call.toTag : QByteArray()) +
             "\r\n";
        m += "Call-ID: " + call.callId + "\r\n";
        m += "CSeq: 1 " + (method == "ACK" ? QByteArray("ACK") : method) + "\r\n";
        m += "Contact: <sip:flood@" + local + ">\r\nMax-Forwards: 70\r\n";
        if (!body.isEmpty())
            m += "Content-Type: application/sdp\r\n";
        m += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        return m;
    }

    void _send(const QByteArray &message)
    {
        _socket.writeDatagram(message, QHostAddress::LocalHost, _registrarPort);
    }

    quint16 _registrarPort;
    QUdpSocket _socket;
    QHash<QByteArray, FloodCall> _calls;
    int _sequence = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int lines = 10;
    int roundsToRun = 2;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--lines"))
            lines = std::max(10, args.value(i + 1).toInt());
        if (args[i] == QLatin1String("--rounds"))
            roundsToRun = std::clamp(args.value(i + 1).toInt(), 1, 2);
    }
    const QString hook = qEnvironmentVariable("VINTOR_BENCH_FLOOD_HOOK");
    const QString binDir = QCoreApplication::applicationDirPath();
    QTemporaryDir folder;
    if (!qEnvironmentVariableIsEmpty("VINTOR_KEEP_TEST_FILES")) {
        folder.setAutoRemove(false);
        std::fprintf(stderr, "files in %s\n", qPrintable(folder.path()));
    }
    bench::DeskPeers desk(folder.path());
    if (!desk.start(900))
        return 1;
    vtest::KamailioRegistrar &registrar = desk.registrar;
    vtest::VirtualDisplay &display = desk.display;

    const QString home = folder.filePath(QStringLiteral("home"));
    const QStringList userFolders = bench::userFolders(home);
    if (!bench::seedLines(userFolders, lines, registrar.port()))
        return 1;
    QStringList users;
    for (int i = 0; i < lines; ++i)
        users << QStringLiteral("banco%1").arg(i, 3, 10, QLatin1Char('0'));
    const auto registeredLines = [&] {
        const QSet<QString> aors = registrar.registeredUsers();
        int count = 0;
        for (const QString &user : users) {
            for (const QString &aor : aors)
                count += aor.startsWith(user + QLatin1Char('@')) || aor == user ? 1 : 0;
        }
        return count;
    };

    vtest::TestProcess program;
    if (!program.start(binDir + QStringLiteral("/vintor-doduror"), {},
                       folder.filePath(QStringLiteral("program.log")),
                       userFolders + display.environment())) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    const qint64 pid = program.pid();
    QString window;
    QElapsedTimer startClock;
    startClock.start();
    while (startClock.elapsed() < 120000 && (window.isEmpty() || registeredLines() < lines)) {
        if (window.isEmpty())
            window = display.windowOf(pid, QStringLiteral("Vintor Doduror"));
        QThread::msleep(100);
    }
    if (window.isEmpty() || registeredLines() < lines) {
        std::fprintf(stderr, "%d of %d lines registered, window %s\n", registeredLines(), lines,
                     qPrintable(window));
        return 1;
    }
    display.waitForStill(1000, 20000);
    const auto xdotool = [&](const QStringList &arguments) { display.xdotool(arguments); };
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+2")});
    display.waitForStill(300, 5000);

    Flood flood(registrar.port());
    const struct
    {
        const char *name;
        int perLine;
        int linesUsed;
        int spreadMs;
    } rounds[] = {{"200 INVITEs in 2 s to one line", 200, 1, 2000},
                  {"50 INVITEs to each of ten lines in 5 s", 50, 10, 5000}};
    bool allWell = true;
    int roundNumber = 0;
    for (const auto &round : rounds) {
        if (++roundNumber > roundsToRun)
            break;
        const auto atMoment = [&](const char *moment) {
            if (!hook.isEmpty())
                QProcess::execute(
                    hook, {QStringLiteral("%1-%2").arg(QLatin1String(moment)).arg(roundNumber),
                           QString::number(pid)});
        };
        atMoment("before");
        const double rssBefore = residentMiB(pid);
        const int historyBefore = historyRows(home);
        const int sentBefore = flood.sent();
        const int endedBefore = flood.ended();
        const int total = round.perLine * round.linesUsed;
        QList<qint64> keyMs;
        int keysMissed = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 nextKey = 0;
        int digit = 0;
        int next = 0;
        auto gui = std::make_unique<GuiGapSampler>(pid);
        while (clock.elapsed() < round.spreadMs + 60000) {
            // The INVITEs evenly over the spread.
            while (next < total && clock.elapsed() * total >= qint64(next) * round.spreadMs) {
                flood.invite(users[next % round.linesUsed].toUtf8());
                ++next;
            }
            flood.pump();
            if (next >= total && flood.ended() - endedBefore >= total)
                break;
            if (clock.elapsed() >= nextKey && clock.elapsed() < round.spreadMs + 3000) {
                // A digit typed in the dialer, then the time until the window shows it.
                const QImage before = display.grab();
                QElapsedTimer took;
                took.start();
                xdotool({QStringLiteral("key"), QString::number(digit++ % 10)});
                if (display.waitForChange(before, 3000))
                    keyMs << took.elapsed();
                else
                    ++keysMissed;
                nextKey = clock.elapsed() + 200;
                if (digit % 20 == 0)
                    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"),
                             QStringLiteral("BackSpace")});
            }
            QThread::msleep(1);
        }
        const double longestGap = gui->longestMs();
        gui.reset();
        const double rssAfter = residentMiB(pid);
        atMoment("after");
        // liblinphone frees ended calls and their logs some 32 s after they end.
        QThread::msleep(10000);
        flood.pump();
        const double rss10 = residentMiB(pid);
        QThread::msleep(30000);
        flood.pump();
        const double rssRested = residentMiB(pid);
        atMoment("rested");
        const int historyAfter = historyRows(home);
        const int lost = lines - registeredLines();
        std::sort(keyMs.begin(), keyMs.end());
        const qint64 longest = keyMs.isEmpty() ? -1 : keyMs.last();
        const qint64 median = keyMs.isEmpty() ? -1 : keyMs.at(keyMs.size() / 2);
        std::printf("%s (sent in %.1f s):\n", round.name, double(round.spreadMs) / 1e3);
        std::printf("  GUI thread's longest turn without a pause %.0f ms (target <= 100 ms)\n",
                    longestGap);
        std::printf("  keys answered %lld of %lld, key to window change (with the screen grab): "
                    "longest %lld ms, median %lld ms\n",
                    static_cast<long long>(keyMs.size()),
                    static_cast<long long>(keyMs.size() + keysMissed),
                    static_cast<long long>(longest), static_cast<long long>(median));
        std::printf("  lines that lost their registration: %d of %d (target 0)\n", lost, lines);
        std::printf("  calls ended at the caller %d of %d; in the history %d of %d (target: "
                    "all)\n",
                    flood.ended() - endedBefore, flood.sent() - sentBefore,
                    historyAfter - std::max(historyBefore, 0), total);
        std::printf("  resident memory before %.1f MiB, right after %.1f MiB, 10 s later %.1f "
                    "MiB, 40 s later %.1f MiB\n",
                    rssBefore, rssAfter, rss10, rssRested);
        std::fflush(stdout);
        allWell = allWell && program.running() && lost == 0;
    }
    if (!program.running()) {
        std::fprintf(stderr, "the program ended during the flood\n");
        return 1;
    }
    program.stop();
    desk.windowManager.stop();
    display.stop();
    return allWell ? 0 : 2;
}
