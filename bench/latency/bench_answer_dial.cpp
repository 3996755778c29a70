// The automatic answer and the dial, timed from outside, side by side: the same two paths for
// the real program (`vintor-doduror` with its window on a virtual X display with a window
// manager), the engine alone (`LinphoneSipEngine` in this process) and baresip 1.0 (Debian's,
// with its own configuration in a temporary folder), and for the registrar's own relay (a sipp
// answerer through it), each against a Kamailio of its own with digest authentication and with
// sound on PulseAudio null devices:
// - INVITE -> 200: this program's caller socket sends an INVITE through the registrar to a line
//   that answers by itself and times the 200 reaching it (then acknowledges it and hangs up);
// - dial -> INVITE: the peer calls user 200, whose contact is the same socket, and the time from
//   the dial (the Enter key sent to the program's window through XTest, the engine's `call`,
//   baresip's dial command on its console socket) to the INVITE reaching the socket.
// Every peer is measured with 20 and with 500 lines registered, the peers in turn, three runs;
// each figure is the median of `--calls` calls. `--stress N` runs `stress-ng --cpu N` beside it.
//
//   tests/support/run-isolated.sh tests/support/with-keyring.sh build/bin/bench_answer_dial
//       [--lines 20,500] [--calls 20] [--runs 3] [--peers relay,program,engine,baresip]
//       [--paths answer,dial] [--sound 1] [--stress N] [--env NAME=VALUE]...
// (`--sound 0`: no sound server; `VINTOR_BENCH_BARESIP_AUDIO` names baresip's sound module and
// device, by default its `aubridge`, which needs none)
#include "../support/desk_peers.h"
#include "../support/sip_far_end.h"
#include "linphone_sip_engine.h"

#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/pulse_audio_server.h>
#include <vtest/sipp_peer.h>
#include <vtest/test_process.h>
#include <vtest/virtual_display.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace vintor;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

/// Key presses sent to a display through XTest, as a keyboard's: libX11 and libXtst opened at
/// run time (the bench needs no X headers).
class XKeys
{
public:
    bool open(const QString &display)
    {
        _x11 = ::dlopen("libX11.so.6", RTLD_NOW);
        _xtst = ::dlopen("libXtst.so.6", RTLD_NOW);
        if (!_x11 || !_xtst)
            return false;
        _openDisplay = reinterpret_cast<OpenDisplay>(::dlsym(_x11, "XOpenDisplay"));
        _closeDisplay = reinterpret_cast<CloseDisplay>(::dlsym(_x11, "XCloseDisplay"));
        _keycode = reinterpret_cast<KeysymToKeycode>(::dlsym(_x11, "XKeysymToKeycode"));
        _flush = reinterpret_cast<Flush>(::dlsym(_x11, "XFlush"));
        _fake = reinterpret_cast<FakeKey>(::dlsym(_xtst, "XTestFakeKeyEvent"));
        if (!_openDisplay || !_closeDisplay || !_keycode || !_flush || !_fake)
            return false;
        _display = _openDisplay(display.toLocal8Bit().constData());
        return _display != nullptr;
    }
    ~XKeys()
    {
        if (_display)
            _closeDisplay(_display);
    }
    /// Presses and releases Return; when the press left.
    Clock::time_point pressReturn()
    {
        constexpr unsigned long returnKey = 0xff0d; // XK_Return
        const unsigned char code = _keycode(_display, returnKey);
        const auto pressed = Clock::now();
        _fake(_display, code, 1, 0);
        _fake(_display, code, 0, 0);
        _flush(_display);
        return pressed;
    }

private:
    using OpenDisplay = void *(*)(const char *);
    using CloseDisplay = int (*)(void *);
    using KeysymToKeycode = unsigned char (*)(void *, unsigned long);
    using Flush = int (*)(void *);
    using FakeKey = int (*)(void *, unsigned int, int, unsigned long);
    void *_x11 = nullptr;
    void *_xtst = nullptr;
    void *_display = nullptr;
    OpenDisplay _openDisplay = nullptr;
    CloseDisplay _closeDisplay = nullptr;
    KeysymToKeycode _keycode = nullptr;
    Flush _flush = nullptr;
    FakeKey _fake = nullptr;
};

/// What a session of one peer shares: the registrar, the counterpart registered as user 200,
/// the folder.
struct Session
{
    QString folder;
    vtest::KamailioRegistrar &registrar;
    bench::SipFarEnd &counterpart;
};

/// One of the peers compared: started with `lines` lines (one answering by itself), told to
/// dial user 200, stopped.
class Peer
{
public:
    virtual ~Peer() = default;
    /// Starts with `lines` lines registered; false, with what failed on stderr, otherwise.
    virtual bool start(Session &session, int lines) = 0;
    /// The user of the line that answers by itself.
    [[nodiscard]] virtual QString answeringUser() const = 0;
    /// Makes the peer dial user 200; when the dial was given (or nothing, when it cannot).
    virtual std::optional<Clock::time_point> dial() = 0;
    /// What to wait for before the next dial (the last call's end taken in).
    virtual void settle() { vtest::runFor(150); }
    virtual void stop() = 0;
};

/// Waits until `lines` users whose names start with `prefix` are registered, as the
/// registrar's log tells (its location table is too large to dump through its control socket
/// with hundreds of lines).
bool waitForUsers(const QString &folder, const QString &prefix, int lines, int timeoutMs)
{
    static const QRegularExpression accepted(
        QStringLiteral("accepted-register (\\S+) expires=(\\S+)"));
    QSet<QString> seen;
    QFile log(folder + QStringLiteral("/kamailio.log"));
    QByteArray unread;
    const bool all = vtest::waitUntil(
        [&] {
            if (!log.isOpen() && !log.open(QIODevice::ReadOnly))
                return false;
            // Whole lines only; the rest waits for the next look.
            unread += log.readAll();
            const qsizetype end = unread.lastIndexOf('\n') + 1;
            const QString fresh = QString::fromUtf8(unread.left(end));
            unread.remove(0, end);
            auto it = accepted.globalMatch(fresh);
            while (it.hasNext()) {
                const auto m = it.next();
                if (m.captured(1).startsWith(prefix) && m.captured(2) != QLatin1String("0"))
                    seen.insert(m.captured(1));
            }
            return seen.size() >= lines;
        },
        timeoutMs, 250);
    if (!all)
        std::fprintf(stderr, "%lld of %d lines registered\n", static_cast<long long>(seen.size()),
                     lines);
    return all;
}

/// The registrar's relay alone: a sipp answerer registered as user "relay"; the dial is this
/// program's own INVITE to user 200.
class RelayPeer : public Peer
{
public:
    bool start(Session &session, int) override
    {
        _session = &session;
        _answerer = std::make_unique<vtest::SippPeer>(session.folder, QStringLiteral("relay"));
        if (!_answerer->start(vtest::uasScenario(200), 1000, 900)) {
            std::fprintf(stderr, "sipp did not start:\n%s\n", qPrintable(_answerer->log()));
            return false;
        }
        vtest::SippPeer registering(session.folder, QStringLiteral("relay-register"));
        return registering.run(vtest::registerScenario(
            QStringLiteral("relay"), session.registrar.port(), _answerer->port()));
    }
    QString answeringUser() const override { return QStringLiteral("relay"); }
    std::optional<Clock::time_point> dial() override
    {
        return _session->counterpart.invite(QStringLiteral("200"));
    }
    void stop() override { _answerer.reset(); }

private:
    Session *_session = nullptr;
    std::unique_ptr<vtest::SippPeer> _answerer;
};

/// The engine alone in this process, as the program makes it.
class EnginePeer : public Peer
{
public:
    bool start(Session &session, int lines) override
    {
        _engine = std::make_unique<LinphoneSipEngine>(session.folder + QStringLiteral("/engine"),
                                                      session.folder + QStringLiteral("/logs"));
        int finished = 0;
        int failed = 0;
        for (int i = 0; i < lines; ++i) {
            SipAccount::Fields f;
            f.id = QStringLiteral("line-%1").arg(i);
            f.username = QStringLiteral("motor%1").arg(i, 3, 10, QLatin1Char('0'));
            f.domain = QStringLiteral("127.0.0.1");
            f.port = session.registrar.port();
            _tasks.push_back(
                track(_engine->registerAccount(SipAccount(f), vtest::testPassword(f.username)),
                      finished, failed));
        }
        if (!vtest::waitUntil([&] { return finished == lines; }, 60000, 2) || failed > 0) {
            std::fprintf(stderr, "%d of %d lines registered by the engine\n", finished - failed,
                         lines);
            return false;
        }
        vtest::await(_engine->setAutoAnswerLines(AutoAnswerLines{{QStringLiteral("line-0")}}));
        return true;
    }
    QString answeringUser() const override { return QStringLiteral("motor000"); }
    std::optional<Clock::time_point> dial() override
    {
        const auto given = Clock::now();
        _tasks.push_back(
            ignore(_engine->call(QStringLiteral("200"), QStringLiteral("line-0")), given));
        return given;
    }
    void settle() override
    {
        vtest::waitUntil([&] { return _engine->activeCalls().isEmpty(); }, 5000, 25);
        vtest::runFor(150);
    }
    void stop() override
    {
        if (!_engine)
            return;
        vtest::await(_engine->dispose(), 60000);
        _engine.reset();
        _tasks.clear();
    }

private:
    static QCoro::Task<> track(QCoro::Task<> task, int &finished, int &failed)
    {
        try {
            co_await std::move(task);
        } catch (const SipException &e) {
            ++failed;
            std::fprintf(stderr, "  %s\n", qPrintable(e.toString()));
        }
        ++finished;
    }
    static QCoro::Task<> ignore(QCoro::Task<SipCall> task, Clock::time_point)
    {
        try {
            co_await std::move(task);
        } catch (const SipException &e) {
            std::fprintf(stderr, "  %s\n", qPrintable(e.toString()));
        }
    }
    std::unique_ptr<LinphoneSipEngine> _engine;
    std::vector<QCoro::Task<>> _tasks;
};

/// The real program, its window on the desk's display; its lines seeded before it starts.
class ProgramPeer : public Peer
{
public:
    ProgramPeer(vtest::VirtualDisplay &display, QStringList environment)
        : _display(display), _environment(std::move(environment))
    {
    }
    bool start(Session &session, int lines) override
    {
        const QString binDir = QCoreApplication::applicationDirPath();
        const QString home = session.folder + QStringLiteral("/home");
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
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        seed.setProcessEnvironment(env);
        seed.start(binDir + QStringLiteral("/bench_shell_seed"),
                   {QString::number(lines), QString::number(session.registrar.port()),
                    QStringLiteral("linea-banco000")});
        if (!seed.waitForFinished(300000) || seed.exitCode() != 0) {
            std::fprintf(stderr, "seeding failed: %s\n", seed.readAllStandardError().constData());
            return false;
        }
        if (!_program.start(binDir + QStringLiteral("/vintor-doduror"), {},
                            session.folder + QStringLiteral("/program.log"),
                            userFolders + _display.environment() + _environment)) {
            std::fprintf(stderr, "the program did not start\n");
            return false;
        }
        if (!vtest::waitUntil(
                [&] {
                    _window = _display.windowOf(_program.pid(), QStringLiteral("Vintor Doduror"));
                    return !_window.isEmpty();
                },
                60000, 100)) {
            std::fprintf(stderr, "the program's window did not show\n");
            return false;
        }
        if (!waitForUsers(session.folder, QStringLiteral("banco"), lines, 120000))
            return false;
        _display.waitForStill(1000, 20000);
        // Settled as a user would find it a while after the start: the sections' views made.
        vtest::runFor(3000);
        return _keys.open(_display.display());
    }
    QString answeringUser() const override { return QStringLiteral("banco000"); }
    std::optional<Clock::time_point> dial() override
    {
        _display.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), _window});
        _display.xdotool(
            {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+2")});
        _display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                          QStringLiteral("200")});
        // The typed number shown and the window at rest before the key that calls, and the
        // screen grabs that told it done with the display.
        _display.waitForStill(150, 3000);
        vtest::runFor(100);
        return _keys.pressReturn();
    }
    void settle() override { vtest::runFor(300); }
    void stop() override { _program.stop(); }

private:
    vtest::VirtualDisplay &_display;
    QStringList _environment;
    vtest::TestProcess _program;
    QString _window;
    XKeys _keys;
};

/// baresip 1.0 with a configuration of its own: its lines in its accounts file (the first with
/// `answermode=auto`), sound through ALSA's PulseAudio plug-in, dialled through its console
/// module's UDP socket.
class BaresipPeer : public Peer
{
public:
    bool start(Session &session, int lines) override
    {
        const QString dir = session.folder + QStringLiteral("/baresip");
        QDir().mkpath(dir);
        _console = vtest::freeUdpPort();
        const quint16 sipPort = vtest::freeUdpPort();
        QFile config(dir + QStringLiteral("/config"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral("poll_method epoll\n"
                                    "sip_listen 127.0.0.1:%1\n"
                                    "audio_player %3\n"
                                    "audio_source %3\n"
                                    "audio_alert %3\n"
                                    "module_path /usr/lib/baresip/modules\n"
                                    "module g711.so\n"
                                    "module alsa.so\n"
                                    "module aubridge.so\n"
                                    "module cons.so\n"
                                    "module_app account.so\n"
                                    "module_app menu.so\n"
                                    "cons_listen 127.0.0.1:%2\n")
                         .arg(sipPort)
                         .arg(_console)
                         .arg(qEnvironmentVariable("VINTOR_BENCH_BARESIP_AUDIO",
                                                   QStringLiteral("aubridge,bench")))
                         .toUtf8());
        config.close();
        QFile accounts(dir + QStringLiteral("/accounts"));
        if (!accounts.open(QIODevice::WriteOnly))
            return false;
        for (int i = 0; i < lines; ++i) {
            const QString user = QStringLiteral("bare%1").arg(i, 3, 10, QLatin1Char('0'));
            accounts.write(QStringLiteral("<sip:%1@127.0.0.1:%2>;auth_pass=%3;answermode=%4;"
                                          "audio_codecs=PCMU;regint=3600\n")
                               .arg(user)
                               .arg(session.registrar.port())
                               .arg(vtest::testPassword(user))
                               .arg(i == 0 ? QStringLiteral("auto") : QStringLiteral("manual"))
                               .toUtf8());
        }
        accounts.close();
        _registrarPort = session.registrar.port();
        if (!_process.start(QStringLiteral("baresip"), {QStringLiteral("-f"), dir},
                            session.folder + QStringLiteral("/baresip.log"))) {
            std::fprintf(stderr, "baresip did not start\n");
            return false;
        }
        if (!waitForUsers(session.folder, QStringLiteral("bare"), lines, 120000))
            return false;
        _socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        vtest::runFor(2000);
        return _socket >= 0;
    }
    QString answeringUser() const override { return QStringLiteral("bare000"); }
    std::optional<Clock::time_point> dial() override
    {
        return command(QStringLiteral("/dial sip:200@127.0.0.1:%1\n").arg(_registrarPort));
    }
    void stop() override
    {
        command(QStringLiteral("/quit\n"));
        _process.waitForExit(5000);
        _process.stop();
        if (_socket >= 0)
            ::close(_socket);
        _socket = -1;
    }

private:
    Clock::time_point command(const QString &text)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(_console);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const QByteArray bytes = text.toUtf8();
        const auto given = Clock::now();
        ::sendto(_socket, bytes.constData(), size_t(bytes.size()), 0,
                 reinterpret_cast<sockaddr *>(&a), sizeof a);
        return given;
    }
    vtest::TestProcess _process;
    quint16 _console = 0;
    quint16 _registrarPort = 0;
    int _socket = -1;
};

struct Figures
{
    double answerMs = -1;
    double dialMs = -1;
};

/// One peer's session: its own registrar, user 200 registered at the counterpart, the peer
/// started with `lines`, `calls` automatic answers then `calls` dials.
bool measure(Peer &peer, const QString &folder, int lines, int calls, bool timeAnswers,
             bool timeDials, Figures &figures)
{
    // The times come from the counterpart's own clock as messages reach it; this thread only
    // looks now and then whether they came. Looking every millisecond would wake it a thousand
    // times a second, and on a loaded machine each wake-up can take the processor from the
    // peer being timed (the engine's thread, put behind this one, waited for a processor for
    // several milliseconds of its answer).
    constexpr int lookEveryMs = 25;
    vtest::KamailioRegistrar registrar(folder);
    if (!registrar.start(1800)) {
        std::fprintf(stderr, "Kamailio did not start:\n%s\n", qPrintable(registrar.log()));
        return false;
    }
    bench::SipFarEnd counterpart;
    if (!counterpart.start(registrar.port()))
        return false;
    vtest::SippPeer registering(folder, QStringLiteral("far-end-register"));
    if (!registering.run(
            vtest::registerScenario(QStringLiteral("200"), registrar.port(), counterpart.port))) {
        std::fprintf(stderr, "user 200 did not register\n");
        return false;
    }
    Session session{folder, registrar, counterpart};
    if (!peer.start(session, lines)) {
        peer.stop();
        return false;
    }
    bool ok = true;
    std::vector<double> answers;
    for (int i = 0; i < calls && ok && timeAnswers; ++i) {
        const int before = counterpart.answers();
        const int hungUp = counterpart.hangupsConfirmed();
        const auto sent = counterpart.invite(peer.answeringUser());
        if (!vtest::waitUntil([&] { return counterpart.answers() > before; }, 5000, lookEveryMs)) {
            std::fprintf(stderr, "no 200 came (%d refused so far)\n", counterpart.refusals());
            ok = false;
            break;
        }
        answers.push_back(ms(counterpart.lastAnswer() - sent));
        vtest::waitUntil([&] { return counterpart.hangupsConfirmed() > hungUp; }, 5000,
                         lookEveryMs);
        peer.settle();
    }
    std::vector<double> dials;
    for (int i = 0; i < calls && ok && timeDials; ++i) {
        const int before = counterpart.invitesReceived();
        const auto given = peer.dial();
        if (!given || !vtest::waitUntil([&] { return counterpart.invitesReceived() > before; },
                                        5000, lookEveryMs)) {
            std::fprintf(stderr, "no INVITE reached the far end\n");
            ok = false;
            break;
        }
        dials.push_back(ms(counterpart.lastInvite() - *given));
        peer.settle();
    }
    peer.stop();
    figures.answerMs = median(answers);
    figures.dialMs = median(dials);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // liblinphone prints its log on stdout: the figures keep the real stdout, everything else
    // printed there goes to /dev/null.
    FILE *report = ::fdopen(::dup(STDOUT_FILENO), "w");
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    ::close(devNull);
    QCoreApplication app(argc, argv);
    QList<int> lineCounts{20, 500};
    int calls = 20;
    int runs = 3;
    int stress = 0;
    bool sound = true;
    QStringList paths{QStringLiteral("answer"), QStringLiteral("dial")};
    QStringList peers{QStringLiteral("relay"), QStringLiteral("program"), QStringLiteral("engine"),
                      QStringLiteral("baresip")};
    QStringList extraEnvironment;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString &value = args.at(i + 1);
        if (args[i] == QLatin1String("--lines")) {
            lineCounts.clear();
            for (const QString &n : value.split(QLatin1Char(',')))
                lineCounts << std::max(1, n.toInt());
        } else if (args[i] == QLatin1String("--calls")) {
            calls = std::max(1, value.toInt());
        } else if (args[i] == QLatin1String("--runs")) {
            runs = std::max(1, value.toInt());
        } else if (args[i] == QLatin1String("--stress")) {
            stress = std::max(0, value.toInt());
        } else if (args[i] == QLatin1String("--peers")) {
            peers = value.split(QLatin1Char(','));
        } else if (args[i] == QLatin1String("--paths")) {
            paths = value.split(QLatin1Char(','));
        } else if (args[i] == QLatin1String("--sound")) {
            sound = value != QLatin1String("0");
        } else if (args[i] == QLatin1String("--env")) {
            extraEnvironment << value;
        }
    }
    QTemporaryDir folder;
    if (!qEnvironmentVariableIsEmpty("VINTOR_KEEP_TEST_FILES")) {
        folder.setAutoRemove(false);
        std::fprintf(stderr, "files in %s\n", qPrintable(folder.path()));
    }
    const int lifetime = 3600;
    bench::DeskPeers desk(folder.path());
    if (!desk.start(lifetime))
        return 1;
    vtest::PulseAudioServer pulse(folder.path());
    if (sound && !pulse.start()) {
        std::fprintf(stderr, "PulseAudio did not start:\n%s\n", qPrintable(pulse.log()));
        return 1;
    }
    // Every peer's sound on the same null devices: the engine here, the others through their
    // environment.
    if (sound)
        qputenv("PULSE_SERVER", pulse.serverAddress().toUtf8());
    vtest::TestProcess load;
    if (stress > 0)
        load.start(QStringLiteral("stress-ng"),
                   {QStringLiteral("--cpu"), QString::number(stress), QStringLiteral("--timeout"),
                    QString::number(lifetime)},
                   folder.filePath(QStringLiteral("stress-ng.log")));

    std::fprintf(
        report,
        "INVITE -> 200 with automatic answer, and dial -> INVITE at the far end, timed at "
        "the caller through Kamailio (digest auth); median of %d calls each, %d runs%s\n",
        calls, runs,
        stress > 0 ? qPrintable(QStringLiteral(", stress-ng --cpu %1 beside it").arg(stress)) : "");
    std::fprintf(report, "%4s %6s %-8s %12s %12s\n", "run", "lines", "peer", "answer_ms",
                 "dial_ms");
    std::fflush(report);
    // (lines, peer) → the figures of each run.
    QMap<QPair<int, QString>, QList<Figures>> all;
    bool ok = true;
    int session = 0;
    for (int run = 1; run <= runs; ++run) {
        for (int lines : lineCounts) {
            for (const QString &name : peers) {
                std::unique_ptr<Peer> peer;
                if (name == QLatin1String("relay"))
                    peer = std::make_unique<RelayPeer>();
                else if (name == QLatin1String("engine"))
                    peer = std::make_unique<EnginePeer>();
                else if (name == QLatin1String("baresip"))
                    peer = std::make_unique<BaresipPeer>();
                else if (name == QLatin1String("program"))
                    peer = std::make_unique<ProgramPeer>(desk.display, extraEnvironment);
                if (!peer) {
                    std::fprintf(stderr, "no peer named %s\n", qPrintable(name));
                    return 2;
                }
                const QString sessionFolder = folder.filePath(
                    QStringLiteral("%1-%2-%3-%4").arg(++session).arg(name).arg(lines).arg(run));
                QDir().mkpath(sessionFolder);
                Figures figures;
                const bool measured = measure(*peer, sessionFolder, lines, calls,
                                              paths.contains(QLatin1String("answer")),
                                              paths.contains(QLatin1String("dial")), figures);
                ok = measured && ok;
                std::fprintf(report, "%4d %6d %-8s %12.2f %12.2f%s\n", run, lines, qPrintable(name),
                             figures.answerMs, figures.dialMs, measured ? "" : "  (failed)");
                std::fflush(report);
                all[qMakePair(lines, name)] << figures;
            }
        }
    }
    // Against the target: the program and the engine at most 2.5 times baresip's figure of the
    // same run.
    const auto range = [](const QList<Figures> &list, double Figures::*field) {
        double low = 1e9, high = -1;
        for (const Figures &f : list) {
            low = std::min(low, f.*field);
            high = std::max(high, f.*field);
        }
        return QStringLiteral("%1-%2").arg(low, 0, 'f', 2).arg(high, 0, 'f', 2);
    };
    std::fprintf(report, "\nranges over the runs (ms):\n");
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        std::fprintf(report, "  %4d lines %-8s answer %s, dial %s\n", it.key().first,
                     qPrintable(it.key().second), qPrintable(range(*it, &Figures::answerMs)),
                     qPrintable(range(*it, &Figures::dialMs)));
    const auto baresip = [&](int lines) {
        return all.value(qMakePair(lines, QStringLiteral("baresip")));
    };
    for (int lines : lineCounts) {
        const QList<Figures> reference = baresip(lines);
        if (reference.isEmpty())
            continue;
        for (const QString &name : {QStringLiteral("program"), QStringLiteral("engine")}) {
            const QList<Figures> mine = all.value(qMakePair(lines, name));
            for (double Figures::*field : {&Figures::answerMs, &Figures::dialMs}) {
                QStringList ratios;
                bool met = !mine.isEmpty();
                for (int r = 0; r < std::min(mine.size(), reference.size()); ++r) {
                    const double ratio = mine[r].*field / reference[r].*field;
                    ratios << QString::number(ratio, 'f', 2);
                    met = met && ratio <= 2.5 && mine[r].*field >= 0;
                }
                if (mine.isEmpty())
                    continue;
                std::fprintf(report,
                             "  %4d lines %-8s %s: %s x baresip's, run by run (target: at most "
                             "2.5 x)%s\n",
                             lines, qPrintable(name),
                             field == &Figures::answerMs ? "INVITE -> 200" : "dial -> INVITE",
                             qPrintable(ratios.join(QStringLiteral(", "))), met ? "" : "  MISSED");
            }
        }
    }
    load.stop();
    desk.windowManager.stop();
    desk.display.stop();
    return ok ? 0 : 1;
}
