// Opens Llamadas over a stored history of 10,000 entries, twice:
// - in the program's shell, as the operator does: the shell shown on its first section with the
//   history loaded and the other sections made ahead, as a few seconds after the start, then
//   Ctrl+4; the time from the key to the first frame that shows cards, the longest
//   event-loop gap meanwhile, and the frame times while the list scrolls through its entries;
// - at the start, in a fresh QML engine: the screen made as the history's load begins, and the
//   time from that start to the first frame with cards (the engine's first use of the modules,
//   fonts and glyphs included).
// Each runs in a process of its own. Run: bench_history_screen [entries].

#include "accounts_test_support.h"
#include "app/composition.h"
#include "data/morvane_data.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/history/history.h"
#include "features/shell/presentation/shell_controller.h"
#include "fonts/morvane_fonts.h"
#include "history_lines.h"
#include "shell_views.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"
#include "stored_history.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <vtest/quick_view.h>

using namespace vintor;
using history_bench::Clock;
using history_bench::GapMeter;
using history_bench::ms;
using history_bench::seed;

namespace {

QQuickItem *findNamed(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findNamed(child, name))
            return found;
    return nullptr;
}

/// A window's frames: when the first frame showing a history card was swapped, and, while
/// `measuring`, each frame's time from synchronising to swap and the time between two swaps.
class FrameWatch
{
public:
    explicit FrameWatch(QQuickWindow &window) : _window(window)
    {
        QObject::connect(
            &window, &QQuickWindow::beforeSynchronizing, &window,
            [this] { _frameStart = Clock::now(); }, Qt::DirectConnection);
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] {
            const auto now = Clock::now();
            if (firstSwap == Clock::time_point{})
                firstSwap = now;
            if (firstCards == Clock::time_point{} &&
                findNamed(_window.contentItem(), QStringLiteral("historyCard")))
                firstCards = now;
            if (measuring) {
                frameTimes.push_back(ms(now - _frameStart));
                if (_lastSwap != Clock::time_point{})
                    swapGaps.push_back(ms(now - _lastSwap));
                _lastSwap = now;
            }
        });
    }

    Clock::time_point firstSwap{};
    Clock::time_point firstCards{};
    bool measuring = false;
    std::vector<double> frameTimes;
    std::vector<double> swapGaps;

private:
    QQuickWindow &_window;
    Clock::time_point _frameStart{};
    Clock::time_point _lastSwap{};
};

/// Scrolls the list 90 px every 16 ms for 5 s, the pages coming in, and prints its frames. As
/// an animation does, each frame places the list where the time says and asks for the next
/// one at once: the time between two frames is what one frame's work takes (moving the list,
/// its cards filled, drawing), not a timer's.
void scroll(QQuickWindow &window, FrameWatch &frames, GapMeter &gaps)
{
    QQuickItem *list = findNamed(window.contentItem(), QStringLiteral("historyList"));
    frames.measuring = true;
    gaps.reset();
    const qreal from = list->property("contentY").toReal();
    QElapsedTimer scrolling;
    scrolling.start();
    const auto place = [&] {
        list->setProperty("contentY", from + 90.0 / 16.0 * double(scrolling.nsecsElapsed()) / 1e6);
    };
    const QMetaObject::Connection next =
        QObject::connect(&window, &QQuickWindow::frameSwapped, list, place, Qt::QueuedConnection);
    place();
    vtest::waitUntil([&] { return scrolling.elapsed() > 5000; }, 6000, 1);
    QObject::disconnect(next);
    frames.measuring = false;
    std::vector<double> &times = frames.frameTimes;
    std::vector<double> &between = frames.swapGaps;
    std::sort(times.begin(), times.end());
    std::sort(between.begin(), between.end());
    const auto at = [](const std::vector<double> &v, double q) {
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
    };
    const auto over = [](const std::vector<double> &v) {
        return std::count_if(v.begin(), v.end(), [](double t) { return t > 16; });
    };
    std::printf("  scrolling %zu frames: frame (sync to swap) median %.2f ms, max %.2f ms, %ld "
                "over 16 ms; between frames median %.1f ms, p99 %.1f ms, max %.1f ms; longest "
                "event-loop gap %.1f ms, %d over 16 ms\n",
                times.size(), at(times, 0.5), times.empty() ? 0 : times.back(), over(times),
                at(between, 0.5), at(between, 0.99), between.empty() ? 0 : between.back(),
                gaps.longest, gaps.overFrame);
}

std::unique_ptr<QObject> make(QQmlComponent &component)
{
    std::unique_ptr<QObject> root(component.create());
    if (!qobject_cast<QQuickItem *>(root.get())) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        root.reset();
    }
    return root;
}

void place(QObject *root, QQuickWindow &window)
{
    auto *item = qobject_cast<QQuickItem *>(root);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1280, 800));
}

/// The program's shell on its first section with the history loaded; Ctrl+4 opens Llamadas.
/// `madeAhead`: the other sections' views made ahead first, as a few seconds after the start;
/// otherwise Llamadas is made on the key, as in the first moments after the start.
bool openInTheShell(bool madeAhead)
{
    storage_test::resetStores();
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    component.setData(vintor::shell_views::shellWithToasts(),
                      QUrl(QStringLiteral("qrc:/bench/Shell.qml")));
    StateScope scope;
    sipEngineProvider.overrideWith(scope, std::make_unique<FakeSipEngine>());
    // The two lines of the stored calls, registered: each card's call button resolves its
    // line and offers the choice of the other.
    if (!history_bench::storeTwoLines(scope))
        return false;
    readQmlFaces(scope);
    CallHistoryNotifier *history = callHistoryProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    ShellController *shell = shellControllerProvider.read(scope);
    QQuickWindow window;
    window.resize(1280, 800);
    // As the program's window: objects made asynchronously are made between its frames.
    if (madeAhead)
        qml.setIncubationController(window.incubationController());
    FrameWatch frames(window);
    std::unique_ptr<QObject> root = make(component);
    if (!root)
        return false;
    place(root.get(), window);
    window.show();
    if (!vtest::waitUntil(
            [&] {
                return history->isLoaded() && frames.firstSwap != Clock::time_point{} &&
                       controller->state().isRegistered(QStringLiteral("l1")) &&
                       controller->state().isRegistered(QStringLiteral("l2")) &&
                       (!madeAhead || shell->hasViewOf(AppSection::history));
            },
            60000, 1)) {
        std::fprintf(stderr, "the shell did not show with the history, its lines and its "
                             "sections\n");
        return false;
    }
    vtest::waitUntilStill(window);
    if (findNamed(window.contentItem(), QStringLiteral("historyCard"))) {
        std::fprintf(stderr, "the shell opened on Llamadas\n");
        return false;
    }
    frames.firstCards = {};
    GapMeter gaps;
    const Clock::time_point pressed = Clock::now();
    QTest::keyClick(&window, Qt::Key_4, Qt::ControlModifier);
    if (!vtest::waitUntil([&] { return frames.firstCards != Clock::time_point{}; }, 10000, 1)) {
        std::fprintf(stderr, "Ctrl+4 did not show the history's cards\n");
        return false;
    }
    std::printf(
        "in the shell (%lld entries loaded, 2 lines), %s, Ctrl+4 to the first frame with cards: "
        "%.1f ms; longest event-loop gap meanwhile %.1f ms\n",
        static_cast<long long>(history->state().size()),
        madeAhead ? "its view made ahead" : "its view made on the key",
        ms(frames.firstCards - pressed), gaps.longest);
    vtest::waitUntilStill(window);
    scroll(window, frames, gaps);
    root.reset();
    return true;
}

/// At the start: the screen made in a fresh engine as the history's load begins.
bool openAtTheStart()
{
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    component.setData(R"(
import QtQuick
import Morvane.Ui
import Vintor.Audio
import Vintor.Contacts
import Vintor.Dialer
import Vintor.History
Rectangle {
    color: Theme.pageBackground
    MorvaneStackScreen {
        anchors.fill: parent
        title: "Llamadas"
        child: HistoryScreen {
            playButton: Component { AudioPlayButton {} }
            callButton: Component { CallButton {} }
            contactEditor: Component {
                ContactEditScreen { ringtoneField: Component { RingtoneField {} } }
            }
        }
    }
}
)",
                      QUrl(QStringLiteral("qrc:/bench/History.qml")));
    // The view's types compiled once beforehand, as the running program has them.
    if (component.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return false;
    }

    GapMeter gaps;
    const Clock::time_point opened = Clock::now();
    StateScope scope;
    sipEngineProvider.overrideWith(scope, std::make_unique<FakeSipEngine>());
    readQmlFaces(scope);
    CallHistoryNotifier *history = callHistoryProvider.read(scope);
    const double facesMs = ms(Clock::now() - opened);
    // When the stored entries reached the holders, and how long the turn that took them in
    // lasted (its watchers and the screen's model included).
    double loadedAtMs = 0;
    double newestAtMs = 0;
    QObject::connect(history, &CallHistoryNotifier::newestChanged, history, [&] {
        if (newestAtMs == 0)
            newestAtMs = ms(Clock::now() - opened);
    });
    double afterLoadMs = 0;
    QObject::connect(history, &CallHistoryNotifier::loaded, history, [&] {
        const auto began = Clock::now();
        loadedAtMs = ms(began - opened);
        QTimer::singleShot(0, history, [&, began] { afterLoadMs = ms(Clock::now() - began); });
    });

    QQuickWindow window;
    window.resize(1280, 800);
    FrameWatch frames(window);
    const Clock::time_point creating = Clock::now();
    std::unique_ptr<QObject> root = make(component);
    const double createMs = ms(Clock::now() - creating);
    if (!root)
        return false;
    place(root.get(), window);
    // The first frame that shows cards (the newest entries, read ahead of the rest, or the whole
    // history); the open ends once the history is loaded too.
    window.show();
    if (!vtest::waitUntil(
            [&] { return frames.firstCards != Clock::time_point{} && history->isLoaded(); }, 60000,
            1)) {
        std::fprintf(stderr, "the history did not show\n");
        return false;
    }
    std::printf("at the start, in a fresh engine: load begun to the first frame with cards: "
                "%.1f ms; longest event-loop gap %.1f ms (the holders and faces made in %.1f ms, "
                "the screen in %.1f ms; first frame at %.1f ms; newest entries read ahead at "
                "%.1f ms; history loaded at %.1f ms, then %.1f ms until the next turn of the "
                "event loop)\n",
                ms(frames.firstCards - opened), gaps.longest, facesMs, createMs,
                ms(frames.firstSwap - opened), newestAtMs, loadedAtMs, afterLoadMs);
    scroll(window, frames, gaps);
    root.reset();
    return true;
}

/// One measurement in this process: "start", "ahead" or "on-key".
int measure(const QString &mode, int count)
{
    storage_test::PrivateDataHome home;
    home.enter();
    accounts_test::installShippedConfig();
    seed(home, count);
    morvane::MorvaneFonts::shared()->install(QStringLiteral(VINTOR_FONT_DIR),
                                             QStringLiteral("Montserrat"),
                                             QStringLiteral("DejaVu Sans Mono"));
    const bool ok = mode == QLatin1String("start")   ? openAtTheStart()
                    : mode == QLatin1String("ahead") ? openInTheShell(true)
                                                     : openInTheShell(false);
    home.leave();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--measure"))
        return measure(args.value(1), args.value(2).toInt());
    const int count = args.isEmpty() ? 10000 : std::max(1, args.value(0).toInt());
    // Each in a process of its own: nothing of one (the modules' types, the fonts' glyphs)
    // is in use when the next begins.
    for (const char *mode : {"start", "ahead", "on-key"}) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(app.applicationFilePath(),
                  {QStringLiteral("--measure"), QString::fromLatin1(mode), QString::number(count)});
        if (!run.waitForFinished(120000) || run.exitCode() != 0) {
            std::fprintf(stderr, "the measurement \"%s\" failed\n", mode);
            return 1;
        }
        std::printf("%s", run.readAllStandardOutput().constData());
        std::fflush(stdout);
    }
    return 0;
}
