// Calls on screen, measured: from the Enter that calls to the INVITE reaching the far end, from
// an INVITE sent to the program to its ringing card drawn, the frame times of the calls panel
// with 10 live calls (each card's talk time ticking), and from an INVITE sent to a line that
// answers by itself to its 200 at the far end, with 20 and 500 lines registered; and, with
// `--only media`, what calls with sound cost: the CPU a call takes and its resident memory, for
// each call audio setting the user can choose, with the media ticker's threads and their
// context switches.
//
//   tests/support/run-isolated.sh build/bin/bench_calls [--calls 20] [--seconds 5]
//       [--auto-answer-lines 20,500] [--only latencies|panel|auto]
//   tests/support/run-isolated.sh build/bin/bench_calls --only media [--media-calls 10]
//       [--seconds 5]
//   tests/support/run-isolated.sh build/bin/bench_calls --only import [--import 10:1000]
//       (10 lines imported, as the backup's import does, into 1000 registered, the shell on
//       screen: the time until they are in and registered, and the GUI thread's longest turn)
//
// The first two and the last run the real engine against a Kamailio registrar on 127.0.0.1
// (the far end is a socket of this program, registered as user 200, that reads the INVITE on a
// thread of its own and refuses the call, or acknowledges the answer of the program); the third
// runs the panel over the shared fake engine.
#include "../support/sip_far_end.h"
#include "accounts_test_support.h"
#include "app/app.h"
#include "app/app_identity.h"
#include "app/composition.h"
#include "data/morvane_data.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/audio/audio.h"
#include "features/autoanswer/autoanswer.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/lines/lines.h"
#include "fonts/morvane_fonts.h"
#include "memory_vault.h"
#include "shell_views.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"

#include <vengine/engine.h>
#include <vplugins/sqlite_plugin.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/pulse_audio_server.h>
#include <vtest/sipp_peer.h>

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <malloc.h>
#ifdef VINTOR_MIMALLOC
#include <mimalloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using namespace vintor;
using vtest::KamailioRegistrar;
using vtest::testPassword;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

QQuickItem *findNamed(QQuickItem *item, const QString &prefix)
{
    if (item->objectName().startsWith(prefix) && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findNamed(child, prefix))
            return found;
    return nullptr;
}

void restartStores()
{
    vtest::await(SqliteStorageDriver::shared().resetForTesting());
    MorvaneStorage::resetForTesting();
    MorvaneData::resetForTesting();
}

/// The program's stores over passwords kept in memory, with one central on the registrar at
/// `port`; the central.
Central storeCentral(StateScope &scope, quint16 port, const QString &id)
{
    auto vault = accounts_test::memoryVault();
    accountRepositoryProvider.overrideWith(scope, std::make_unique<AccountRepository>(vault));
    Central::Fields f;
    f.id = id;
    f.name = QStringLiteral("Kamailio");
    f.domain = QStringLiteral("127.0.0.1");
    f.port = port;
    const Central central(f);
    vtest::await(centralsProvider.read(scope)->loaded());
    vtest::await(centralsProvider.read(scope)->save(central));
    return central;
}

/// Line "linea-<user>" of `user` on `central`, registering by itself, with its test password;
/// false when it cannot be stored.
bool storeLine(StateScope &scope, const Central &central, const QString &user)
{
    SipAccount::Fields a;
    a.id = QStringLiteral("linea-") + user;
    a.username = user;
    return !vtest::await(accountRepositoryProvider.read(scope)->save(
                             SipAccountModel(central.applyTo(SipAccount(a)), true, central.id()),
                             testPassword(user)))
                .isError();
}

std::unique_ptr<QObject> showShell(QQmlEngine &qml, QQuickWindow &window, const QByteArray &source)
{
    QQmlComponent component(&qml);
    component.setData(source, QUrl(QStringLiteral("qrc:/bench/View.qml")));
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return root;
    }
    auto *item = qobject_cast<QQuickItem *>(root.get());
    window.resize(1280, 800);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1280, 800));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not exposed\n");
    return root;
}

/// Starts `registrar`; false, with its log on stderr, when it does not start.
bool startRegistrar(KamailioRegistrar &registrar)
{
    if (registrar.start())
        return true;
    std::fprintf(stderr, "Kamailio did not start:\n%s\n", qPrintable(registrar.log()));
    return false;
}

/// User 200 registered at the registrar on `registrarPort` with `contactPort` as its contact (by
/// a sipp process, which answers the registrar's digest challenge); false, said on stderr, when
/// it is not.
bool registerUser200(const QString &folder, quint16 registrarPort, quint16 contactPort)
{
    vtest::SippPeer registering(folder, QStringLiteral("register"));
    if (registering.run(vtest::registerScenario(QStringLiteral("200"), registrarPort, contactPort)))
        return true;
    std::fprintf(stderr, "user 200 did not register\n");
    return false;
}

/// The program over the real engine (its App, the stores started afresh, the passwords kept in
/// memory), its lines on one central at a registrar, and a view of it on screen in an offscreen
/// window.
class ProgramOnScreen
{
public:
    ProgramOnScreen()
    {
        vplugins::registerSqlitePlugin(
            _uiEngine.plugins()->registrarForPlugin(QStringLiteral("SqlitePlugin")));
        accounts_test::installShippedConfig();
        restartStores();
        _app.emplace();
        _qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    ProgramOnScreen(const ProgramOnScreen &) = delete;
    ProgramOnScreen &operator=(const ProgramOnScreen &) = delete;

    /// Central `id` on the registrar at `port`, with line "linea-<user>" of each of `users`;
    /// false when one cannot be stored.
    bool store(quint16 port, const QString &id, const QStringList &users)
    {
        _central = storeCentral(scope(), port, id);
        for (const QString &user : users)
            if (!storeLine(scope(), _central, user))
                return false;
        return true;
    }
    /// Starts the program and shows `view`; false when it cannot be shown.
    bool show(const QByteArray &view = shell_views::shellWithToasts())
    {
        _app->start();
        _root = showShell(_qml, _window, view);
        return _root != nullptr;
    }
    /// Waits up to `timeoutMs` for `lines` lines registered; false, said on stderr, when they
    /// are not.
    bool waitRegistered(int lines, int timeoutMs)
    {
        if (vtest::waitUntil([&] { return controller()->state().registeredCount() == lines; },
                             timeoutMs, lines == 1 ? 1 : 5))
            return true;
        if (lines == 1)
            std::fprintf(stderr, "the line did not register\n");
        else
            std::fprintf(stderr, "%d of %d lines registered\n",
                         controller()->state().registeredCount(), lines);
        return false;
    }
    /// The program exits as it does when closed, its view gone first.
    void exit()
    {
        _root.reset();
        vtest::await(_app->exit(), 10000);
    }
    StateScope &scope() { return _app->scope(); }
    SipController *controller() { return sipControllerProvider.read(scope()); }
    SipEngine *engine() { return sipEngineProvider.read(scope()); }
    QQuickWindow &window() { return _window; }
    const Central &central() const { return _central; }

private:
    vengine::Engine _uiEngine;
    std::optional<App> _app;
    QQmlEngine _qml;
    QQuickWindow _window;
    std::unique_ptr<QObject> _root;
    Central _central;
};

/// The real engine: Enter to INVITE at the far end, and INVITE to ringing card on screen.
bool measureCallLatencies(int calls)
{
    QTemporaryDir peers;
    KamailioRegistrar registrar(peers.path());
    if (!startRegistrar(registrar))
        return false;
    bench::SipFarEnd farEnd;
    if (!farEnd.start(registrar.port()) ||
        !registerUser200(peers.path(), registrar.port(), farEnd.port))
        return false;

    ProgramOnScreen program;
    if (!program.store(registrar.port(), QStringLiteral("pbx-bench"), {QStringLiteral("alba")}) ||
        !program.show() || !program.waitRegistered(1, 20000))
        return false;
    SipController *controller = program.controller();
    QQuickWindow &window = program.window();
    // The keys go to the dialer's field once it has the focus.
    QQuickItem *field = nullptr;
    if (!vtest::waitUntil(
            [&] {
                field = findNamed(window.contentItem(), QStringLiteral("dialerNumberField"));
                return field && field->hasActiveFocus();
            },
            5000, 1)) {
        std::fprintf(stderr, "the dialer's field has no focus\n");
        return false;
    }
    SipEngine *engine = program.engine();

    std::vector<double> dial;
    for (int i = 0; i < calls; ++i) {
        for (const char c : {'2', '0', '0'})
            QTest::keyClick(&window, c);
        const int before = farEnd.invitesReceived();
        const auto pressed = Clock::now();
        QTest::keyClick(&window, Qt::Key_Return);
        if (!vtest::waitUntil([&] { return farEnd.invitesReceived() > before; }, 5000, 1)) {
            std::fprintf(stderr, "no INVITE reached the far end\n");
            return false;
        }
        dial.push_back(ms(farEnd.lastInvite() - pressed));
        vtest::waitUntil([&] { return engine->activeCalls().isEmpty(); }, 5000, 1);
        vtest::waitUntil([&] { return controller->state().calls().isEmpty(); }, 5000, 1);
        // The dialer empties its field once the call is placed, which can be after the refused
        // call has ended: a key typed before that would be wiped with it.
        vtest::waitUntil([&] { return field->property("text").toString().isEmpty(); }, 5000, 1);
    }

    std::vector<double> ring;
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    for (int i = 0; i < calls; ++i) {
        const auto sent = farEnd.invite(QStringLiteral("alba"));
        QQuickItem *card = nullptr;
        if (!vtest::waitUntil(
                [&] {
                    return (card =
                                findNamed(window.contentItem(), QStringLiteral("incomingCard_")));
                },
                5000, 1)) {
            std::fprintf(stderr, "no ringing card\n");
            return false;
        }
        const int seen = frames;
        vtest::waitUntil([&] { return frames > seen; }, 1000, 1);
        ring.push_back(ms(Clock::now() - sent));
        const QList<SipCall> ringing = controller->state().ringingCalls();
        for (const SipCall &call : ringing)
            (void)vtest::await(controller->hangup(call.id()));
        vtest::waitUntil([&] { return engine->activeCalls().isEmpty(); }, 5000, 1);
        vtest::waitUntil([&] { return controller->state().calls().isEmpty(); }, 5000, 1);
    }

    std::printf("Enter to INVITE at the far end (%d calls): median %.1f ms, max %.1f ms\n", calls,
                median(dial), *std::max_element(dial.begin(), dial.end()));
    std::printf("INVITE sent to ringing card drawn (%d calls): median %.1f ms, max %.1f ms\n",
                calls, median(ring), *std::max_element(ring.begin(), ring.end()));
    program.exit();
    return true;
}

/// The real engine with `lines` lines registered, one answering by itself, and the shell on
/// screen: from an INVITE sent to that line to its 200 at the far end.
bool measureAutoAnswer(int lines, int calls)
{
    QTemporaryDir peers;
    KamailioRegistrar registrar(peers.path());
    if (!startRegistrar(registrar))
        return false;
    // The program hangs up the calls it answered.
    bench::SipFarEnd farEnd;
    if (!farEnd.start(registrar.port(), bench::SipFarEnd::OnAnswer::acknowledge))
        return false;

    ProgramOnScreen program;
    const QString answering = QStringLiteral("linea-auto");
    QStringList users{QStringLiteral("auto")};
    for (int i = 1; i < lines; ++i)
        users << QStringLiteral("banco%1").arg(i, 3, 10, QLatin1Char('0'));
    if (!program.store(registrar.port(), QStringLiteral("pbx-auto"), users) || !program.show() ||
        !program.waitRegistered(lines, 60000))
        return false;
    StateScope &scope = program.scope();
    SipController *controller = program.controller();
    QQuickWindow &window = program.window();
    const bool set = vtest::await(
        setLineMode(LineModeSources{*lineModesProvider.read(scope), *autoAnswerProvider.read(scope),
                                    *greetingsProvider.read(scope)},
                    answering, LineMode::autoAnswer));
    if (!set)
        return false;
    // The sections' views made ahead, the lines screen's rows among them.
    vtest::runFor(3000);
    SipEngine *engine = program.engine();

    // When the ringing call reached the GUI thread's event loop (after the line's mode has
    // sent the answer on its way: this listener is connected after the mode's service).
    Clock::time_point delivered;
    QObject::connect(engine->callUpdates(), &CallUpdateStream::callUpdatedFirst, &window,
                     [&delivered](const SipCall &call) {
                         if (call.state() == CallState::incoming)
                             delivered = Clock::now();
                     });
    std::vector<double> answered;
    std::vector<double> toGui;
    std::vector<double> toRinging;
    for (int i = 0; i < calls; ++i) {
        const int before = farEnd.answers();
        delivered = {};
        const auto sent = farEnd.invite(QStringLiteral("auto"));
        if (!vtest::waitUntil([&] { return farEnd.answers() > before; }, 5000, 1)) {
            std::fprintf(stderr, "no 200 reached the far end\n");
            return false;
        }
        answered.push_back(ms(farEnd.lastAnswer() - sent));
        // The engine answers before the window hears of the call: its update may come after.
        vtest::waitUntil([&] { return delivered > sent; }, 5000, 1);
        toGui.push_back(ms(delivered - sent));
        // A call answered at once gets no 180 before its 200.
        if (farEnd.lastRinging() > sent)
            toRinging.push_back(ms(farEnd.lastRinging() - sent));
        vtest::waitUntil([&] { return !controller->state().activeCalls().isEmpty(); }, 5000, 1);
        for (const SipCall &call : controller->state().calls().values())
            (void)vtest::await(controller->hangup(call.id()));
        vtest::waitUntil([&] { return engine->activeCalls().isEmpty(); }, 5000, 1);
        vtest::waitUntil([&] { return controller->state().calls().isEmpty(); }, 5000, 1);
    }
    std::printf("INVITE to 200 with automatic answer, %d lines (%d calls): median %.2f ms, "
                "min %.2f ms, max %.2f ms (target: median at most 5 ms)\n",
                lines, calls, median(answered), *std::min_element(answered.begin(), answered.end()),
                *std::max_element(answered.begin(), answered.end()));
    std::printf("     the INVITE to the call's ringing update taken in on the GUI thread: "
                "median %.2f ms, max %.2f ms\n",
                median(toGui), *std::max_element(toGui.begin(), toGui.end()));
    if (toRinging.empty())
        std::printf("     no 180 before the 200: the engine answered every call as it came\n");
    else
        std::printf("     and the INVITE to its 180 at the far end (sent by the engine's thread): "
                    "median %.2f ms (%d of the calls)\n",
                    median(toRinging), int(toRinging.size()));
    std::fflush(stdout);
    program.exit();
    return true;
}

/// The calls panel with 10 connected calls, drawn continuously for `seconds`.
bool measurePanelFrames(int seconds)
{
    accounts_test::installShippedConfig();
    restartStores();
    StateScope scope;
    auto fake = std::make_unique<FakeSipEngine>();
    FakeSipEngine *engine = fake.get();
    sipEngineProvider.overrideWith(scope, std::move(fake));
    readQmlFaces(scope);
    SipController *controller = sipControllerProvider.read(scope);
    for (int i = 0; i < 10; ++i) {
        SipCall::Fields c;
        c.id = QStringLiteral("c%1").arg(i);
        c.accountId = QStringLiteral("l1");
        c.direction = i % 2 ? CallDirection::incoming : CallDirection::outgoing;
        c.state = CallState::connected;
        c.remoteUri = QStringLiteral("sip:%1@pbx.test").arg(4000 + i);
        c.startedAt = QDateTime::currentDateTime().addSecs(-60 * i);
        c.connectedAt = QDateTime::currentDateTime().addSecs(-60 * i + 2);
        engine->emitCall(SipCall(c));
    }
    vtest::waitUntil([&] { return controller->state().calls().size() == 10; }, 3000, 1);

    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    auto root = showShell(qml, window, R"(
import QtQuick
import Morvane.Ui
import Vintor.Call
Rectangle {
    color: Theme.pageBackground
    CallsPanel { width: 360; height: parent.height; anchors.right: parent.right }
}
)");
    if (!root)
        return false;
    // Measured from the panel with its ten cards on screen.
    int cards = 0;
    vtest::waitUntil(
        [&] {
            cards = 0;
            for (const SipCall &call : controller->state().calls().values())
                cards += findNamed(window.contentItem(), QStringLiteral("activeCard_") + call.id())
                             ? 1
                             : 0;
            return cards == 10;
        },
        5000, 1);
    std::vector<double> frameTimes;
    Clock::time_point begun;
    QObject::connect(
        &window, &QQuickWindow::beforeSynchronizing, &window, [&] { begun = Clock::now(); },
        Qt::DirectConnection);
    Clock::time_point lastSwap = Clock::now();
    std::vector<double> gaps;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        const auto now = Clock::now();
        frameTimes.push_back(ms(now - begun));
        gaps.push_back(ms(now - lastSwap));
        lastSwap = now;
        window.update();
    });
    window.update();
    vtest::runFor(seconds * 1000); // the measured period
    if (frameTimes.empty())
        return false;
    std::printf("calls panel, 10 calls, %zu frames in %d s: frame (sync to swap) median %.2f ms, "
                "max %.2f ms; between frames p99 %.2f ms, max %.2f ms\n",
                frameTimes.size(), seconds, median(frameTimes),
                *std::max_element(frameTimes.begin(), frameTimes.end()), percentile(gaps, 0.99),
                *std::max_element(gaps.begin() + 1, gaps.end()));
    root.reset();
    return true;
}

/// What this process's threads have used so far, by thread id: CPU seconds, context switches
/// and the thread's name.
struct ThreadUse
{
    QString name;
    double cpuS = 0;
    qint64 switches = 0;
};

QString procText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QMap<QString, ThreadUse> threadUse()
{
    QMap<QString, ThreadUse> use;
    const QString tasks = QStringLiteral("/proc/self/task/");
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadUse &t = use[tid];
        t.name = procText(tasks + tid + QStringLiteral("/comm")).trimmed();
        t.cpuS = procText(tasks + tid + QStringLiteral("/schedstat"))
                     .section(QLatin1Char(' '), 0, 0)
                     .toDouble() /
                 1e9;
        for (const QString &line :
             procText(tasks + tid + QStringLiteral("/status")).split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("ctxt_switches:")))
                t.switches += line.section(QLatin1Char(':'), 1).trimmed().toLongLong();
    }
    return use;
}

/// The heap in use, in MiB: with mimalloc (the program's allocator) the memory it has
/// committed, otherwise glibc's count of the arenas' blocks and the mapped ones.
double heapInUseMiB()
{
#ifdef VINTOR_MIMALLOC
    size_t elapsed = 0, user = 0, system = 0, resident = 0, peakResident = 0, committed = 0,
           peakCommitted = 0, faults = 0;
    mi_process_info(&elapsed, &user, &system, &resident, &peakResident, &committed, &peakCommitted,
                    &faults);
    return double(committed) / 1048576.0;
#else
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks + heap.hblkhd) / 1048576.0;
#endif
}

double residentMiB()
{
    for (const QString &line :
         procText(QStringLiteral("/proc/self/status")).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("VmRSS:")))
            return line.section(QLatin1Char(':'), 1)
                       .trimmed()
                       .section(QLatin1Char(' '), 0, 0)
                       .toDouble() /
                   1024.0;
    return 0;
}

/// CPU (% of one core) and context switches a second over `ms` of the event loop turning, in
/// all and by thread name (digits dropped, so that a kind of thread counts as one). A thread
/// not among `known` is named "<name> (new)": the calls' own threads, whatever name they took
/// from the thread that started them.
struct Usage
{
    double cpuPercent = 0;
    double switchesPerS = 0;
    QMap<QString, QPair<double, double>> byName; // name → (CPU %, switches a second)
    QMap<QString, int> threads;                  // name → threads alive at the end
};

Usage usageOver(int ms, const QSet<QString> &known = {})
{
    const auto before = threadUse();
    QElapsedTimer timer;
    timer.start();
    vtest::runFor(ms); // the measured period
    const auto after = threadUse();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    static const QRegularExpression digits(QStringLiteral("[0-9]+$"));
    Usage usage;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const ThreadUse was = before.value(it.key());
        const double cpu = 100.0 * (it->cpuS - was.cpuS) / seconds;
        const double switches = double(it->switches - was.switches) / seconds;
        usage.cpuPercent += cpu;
        usage.switchesPerS += switches;
        const QString name =
            QString(it->name).remove(digits) +
            (known.isEmpty() || known.contains(it.key()) ? QString() : QStringLiteral(" (new)"));
        usage.byName[name].first += cpu;
        usage.byName[name].second += switches;
        ++usage.threads[name];
    }
    return usage;
}

/// A call audio setting the user can choose, measured.
struct MediaSetting
{
    const char *name;
    int jitterBufferMs;
    bool echoCancellation;
};

/// The real engine with one line and the shell on screen, a sound server with its null devices,
/// and a sipp answerer that sends back the media it gets: for each setting, the CPU and
/// context switches of `calls` connected calls against none, and the resident memory they add.
bool measureMedia(int calls, int seconds)
{
    QTemporaryDir peers;
    vtest::PulseAudioServer pulse(peers.path());
    if (!pulse.start()) {
        std::fprintf(stderr, "PulseAudio did not start:\n%s\n", qPrintable(pulse.log()));
        return false;
    }
    qputenv("PULSE_SERVER", pulse.serverAddress().toUtf8());
    KamailioRegistrar registrar(peers.path());
    if (!startRegistrar(registrar))
        return false;
    const std::vector<MediaSetting> settings{
        {"echo cancellation on, jitter 120 ms (default)", 120, true},
        {"echo cancellation off, jitter 120 ms", 120, false},
        {"echo cancellation on, jitter 60 ms", 60, true},
        {"echo cancellation on, jitter 200 ms", 200, true},
    };
    // User 200 is a sipp answerer that echoes every RTP packet back, registered by another.
    vtest::SippPeer answerer(peers.path(), QStringLiteral("answerer"));
    vtest::SippScenario answering = vtest::uasScenario(200);
    answering.arguments << QStringLiteral("-rtp_echo");
    if (!answerer.start(answering, calls * int(settings.size()), 600)) {
        std::fprintf(stderr, "the answerer did not start:\n%s\n", qPrintable(answerer.log()));
        return false;
    }
    if (!registerUser200(peers.path(), registrar.port(), answerer.port()))
        return false;

    ProgramOnScreen program;
    const QByteArray shell = R"(
import QtQuick
import Morvane.Ui
import Vintor.Shell
Item {
    MainNavigationShell { anchors.fill: parent }
    MorvaneToastHost { anchors.fill: parent }
}
)";
    if (!program.store(registrar.port(), QStringLiteral("pbx-media"), {QStringLiteral("alba")}) ||
        !program.show(shell) || !program.waitRegistered(1, 20000))
        return false;
    StateScope &scope = program.scope();
    SipController *controller = program.controller();
    SipEngine *engine = program.engine();
    CallAudioSettingsNotifier *audio = callAudioSettingsProvider.read(scope);
    vtest::waitUntil([&] { return audio->isLoaded(); }, 5000, 1);
    // The sections' views made ahead and the shell at rest before anything is measured.
    vtest::runFor(3000);

    std::printf("%d calls with sound (PCMU, echoed back by the far end), %d s each measure\n",
                calls, seconds);
    const qsizetype threadsAtRest = threadUse().size();
    for (const MediaSetting &setting : settings) {
        vtest::await(audio->setJitterBuffer(setting.jitterBufferMs));
        vtest::await(audio->setEchoCancellation(setting.echoCancellation));
        if (!vtest::waitUntil(
                [&] {
                    return audio->state().jitterBufferMs == setting.jitterBufferMs &&
                           audio->state().echoCancellation == setting.echoCancellation;
                },
                5000, 1))
            return false;
        // The previous setting's calls' threads gone before the calls are measured against none.
        vtest::waitUntil([&] { return threadUse().size() <= threadsAtRest; }, 10000, 5);
        const Usage idle = usageOver(seconds * 1000);
        QSet<QString> known;
        for (const QString &tid : threadUse().keys())
            known.insert(tid);
        const double rssBefore = residentMiB();
        const double heapBefore = heapInUseMiB();
        for (int i = 0; i < calls; ++i)
            (void)vtest::await(engine->call(QStringLiteral("200"), QStringLiteral("linea-alba")));
        const auto connected = [&] {
            int n = 0;
            for (const SipCall &call : engine->activeCalls())
                n += call.state() == CallState::connected ? 1 : 0;
            return n;
        };
        if (!vtest::waitUntil([&] { return connected() == calls; }, 20000, 5)) {
            std::fprintf(stderr, "%d of %d calls connected\n", connected(), calls);
            return false;
        }
        const Usage talking = usageOver(seconds * 1000, known);
        // What the calls hold on the sound server meanwhile: a call's sound costs what its
        // streams carry (their number, rate and channels).
        const auto streams = [&](const char *kind) {
            QMap<QString, int> specs;
            for (const QString &line : pulse
                                           .pactl({QStringLiteral("list"), QStringLiteral("short"),
                                                   QString::fromLatin1(kind)})
                                           .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QStringList fields = line.split(QLatin1Char('\t'));
                ++specs[fields.size() >= 5 ? fields.at(fields.size() - 1) : line];
            }
            QStringList parts;
            for (auto it = specs.cbegin(); it != specs.cend(); ++it)
                parts << QStringLiteral("%1 x %2").arg(it.value()).arg(it.key());
            return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
        };
        const QString playing = streams("sink-inputs");
        const QString recording = streams("source-outputs");
        const double rssWith = residentMiB();
        const double heapWith = heapInUseMiB();
        std::printf("%s:\n", setting.name);
        std::printf("     CPU %.2f %% of one core a call (%.2f %% with %d calls, %.2f %% with "
                    "none); %.0f context switches a second a call; resident memory %.0f kB a "
                    "call (%.1f MiB with none)\n",
                    (talking.cpuPercent - idle.cpuPercent) / calls, talking.cpuPercent, calls,
                    idle.cpuPercent, (talking.switchesPerS - idle.switchesPerS) / calls,
                    1024.0 * (rssWith - rssBefore) / calls, rssBefore);
        std::printf("     heap in use %.0f kB a call\n", 1024.0 * (heapWith - heapBefore) / calls);
        std::printf("     on the sound server: playback %s; recording %s\n", qPrintable(playing),
                    qPrintable(recording));
        int added = 0;
        for (auto it = talking.threads.cbegin(); it != talking.threads.cend(); ++it)
            added += it.key().endsWith(QLatin1String(" (new)")) ? it.value() : 0;
        std::printf("     %d threads more with the calls (%.1f a call)\n", added,
                    double(added) / calls);
        QList<QPair<double, QString>> busiest;
        for (auto it = talking.byName.cbegin(); it != talking.byName.cend(); ++it) {
            const double cpu = it->first - idle.byName.value(it.key()).first;
            if (cpu > 0.05 * calls)
                busiest << qMakePair(cpu, it.key());
        }
        std::sort(busiest.begin(), busiest.end(),
                  [](const auto &x, const auto &y) { return x.first > y.first; });
        for (const auto &[cpu, name] : busiest)
            std::printf("     %-16s x%-3d %6.2f %% (%.3f %% a call), %6.0f switches a second\n",
                        qPrintable(name), talking.threads.value(name), cpu, cpu / calls,
                        talking.byName.value(name).second - idle.byName.value(name).second);
        std::fflush(stdout);
        for (const SipCall &call : engine->activeCalls())
            (void)vtest::await(engine->hangup(call.id()));
        if (!vtest::waitUntil([&] { return engine->activeCalls().isEmpty(); }, 10000, 5))
            return false;
        vtest::waitUntil([&] { return controller->state().calls().isEmpty(); }, 5000, 1);
    }
    program.exit();
    return true;
}

} // namespace

/// The GUI thread's time on a processor so far, from the kernel.
double guiThreadCpuMs()
{
    const QString stat = procText(QStringLiteral("/proc/self/task/%1/schedstat").arg(getpid()));
    return stat.section(QLatin1Char(' '), 0, 0).toDouble() / 1e6;
}

/// Importing `added` lines into `lines` registered ones with the shell on screen, as the
/// backup's import does it: the time until the import is done and until every new line is
/// registered, and the longest time between two turns of the GUI thread's event loop.
bool measureImport(int lines, int added)
{
    QTemporaryDir peers;
    KamailioRegistrar registrar(peers.path());
    if (!startRegistrar(registrar))
        return false;
    ProgramOnScreen program;
    QStringList users;
    for (int i = 0; i < lines; ++i)
        users << QStringLiteral("banco%1").arg(i, 4, 10, QLatin1Char('0'));
    if (!program.store(registrar.port(), QStringLiteral("pbx-import"), users) || !program.show() ||
        !program.waitRegistered(lines, 90000))
        return false;
    StateScope &scope = program.scope();
    SipController *controller = program.controller();
    const Central &central = program.central();
    // The sections' views made ahead, the lines screen's rows among them.
    vtest::runFor(3000);

    QList<SipAccountModel> imported;
    QHash<QString, QString> passwords;
    for (int i = 0; i < added; ++i) {
        const QString user = QStringLiteral("nueva%1").arg(i, 3, 10, QLatin1Char('0'));
        SipAccount::Fields a;
        a.id = QStringLiteral("linea-") + user;
        a.username = user;
        imported << SipAccountModel(central.applyTo(SipAccount(a)), true, central.id());
        passwords.insert(a.id, testPassword(user));
    }
    // A timer of 1 ms: the longest time between two of its ticks is the longest turn.
    Clock::time_point lastTick = Clock::now();
    double longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longestGap = std::max(longestGap, ms(now - lastTick));
        lastTick = now;
    });
    const double cpuBefore = guiThreadCpuMs();
    const auto started = Clock::now();
    lastTick = started;
    ticker.start();
    auto importing = accountsProvider.read(scope)->import(imported, passwords, false);
    const Result<int> done = vtest::await(std::move(importing), 60000);
    const double importMs = ms(Clock::now() - started);
    const bool registered = vtest::waitUntil(
        [&] { return controller->state().registeredCount() == lines + added; }, 60000, 1);
    const double registeredMs = ms(Clock::now() - started);
    ticker.stop();
    const double cpuMs = guiThreadCpuMs() - cpuBefore;
    if (done.isError() || !registered) {
        std::fprintf(stderr, "the import %s; %d of %d lines registered\n",
                     done.isError() ? qPrintable(done.failure().message()) : "ended",
                     controller->state().registeredCount(), lines + added);
        return false;
    }
    std::printf("importing %d lines into %d registered: done in %.0f ms, every new line registered "
                "%.0f ms after the start (no target: liblinphone takes about 0.27 s to add a line "
                "to a core of 1000)\n",
                added, lines, importMs, registeredMs);
    std::printf("     longest time between two turns of the GUI thread meanwhile %.1f ms (target: "
                "at most 50 ms), its CPU %.0f ms\n",
                longestGap, cpuMs);
    std::fflush(stdout);
    program.exit();
    return true;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption callsOption(QStringLiteral("calls"), QStringLiteral("Calls per latency."),
                                   QStringLiteral("n"), QStringLiteral("20"));
    QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                     QStringLiteral("Seconds of panel frames."),
                                     QStringLiteral("s"), QStringLiteral("5"));
    QCommandLineOption autoAnswerOption(
        QStringLiteral("auto-answer-lines"),
        QStringLiteral("Lines registered while a line answers by itself, comma-separated."),
        QStringLiteral("n,n"), QStringLiteral("20,500"));
    QCommandLineOption onlyOption(
        QStringLiteral("only"),
        QStringLiteral("Only one measure: latencies, panel, auto, media or import."),
        QStringLiteral("name"));
    QCommandLineOption mediaCallsOption(QStringLiteral("media-calls"),
                                        QStringLiteral("Calls with sound at once, for media."),
                                        QStringLiteral("n"), QStringLiteral("10"));
    QCommandLineOption importOption(
        QStringLiteral("import"),
        QStringLiteral("For import: lines imported and lines registered before, as added:lines."),
        QStringLiteral("n:n"), QStringLiteral("10:1000"));
    parser.addOptions(
        {callsOption, secondsOption, autoAnswerOption, onlyOption, mediaCallsOption, importOption});
    parser.process(application);
    installAppIdentity();
    MorvaneFonts::shared()->install(QStringLiteral(VINTOR_FONT_DIR), QStringLiteral("Montserrat"),
                                    QStringLiteral("DejaVu Sans Mono"));
    const QString only = parser.value(onlyOption);
    const int calls = parser.value(callsOption).toInt();
    bool ok = true;
    if (only.isEmpty() || only == QLatin1String("latencies"))
        ok = measureCallLatencies(calls) && ok;
    if (only.isEmpty() || only == QLatin1String("panel"))
        ok = measurePanelFrames(parser.value(secondsOption).toInt()) && ok;
    if (only.isEmpty() || only == QLatin1String("auto")) {
        for (const QString &lines : parser.value(autoAnswerOption).split(QLatin1Char(',')))
            ok = measureAutoAnswer(lines.toInt(), calls) && ok;
    }
    if (only == QLatin1String("import")) {
        const QStringList sizes = parser.value(importOption).split(QLatin1Char(':'));
        ok = measureImport(sizes.value(1, QStringLiteral("1000")).toInt(),
                           sizes.value(0, QStringLiteral("10")).toInt()) &&
             ok;
    }
    // Only when asked: it needs a sound server.
    if (only == QLatin1String("media"))
        ok = measureMedia(parser.value(mediaCallsOption).toInt(),
                          parser.value(secondsOption).toInt()) &&
             ok;
    return ok ? 0 : 1;
}
