// Opens Llamadas over a stored history of 10,000 entries: the time from the start of the
// history's load to the list's first frame, the longest event-loop gap meanwhile, and the frame
// times while the list scrolls through its entries. Run: bench_history_screen [entries].

#include "accounts_test_support.h"
#include "app/composition.h"
#include "fake_sip_engine.h"
#include "features/history/history.h"
#include "fonts/morvane_fonts.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"
#include "data/morvane_data.h"
#include "stored_history.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Morvane_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vintor_StatePlugin)
Q_IMPORT_QML_PLUGIN(Vintor_CallPlugin)
Q_IMPORT_QML_PLUGIN(Vintor_ShortcutsPlugin)
Q_IMPORT_QML_PLUGIN(Vintor_DialerPlugin)
Q_IMPORT_QML_PLUGIN(Vintor_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Vintor_ContactsPlugin)
Q_IMPORT_QML_PLUGIN(Vintor_HistoryPlugin)

using namespace vintor;
using history_bench::Clock;
using history_bench::GapMeter;
using history_bench::ms;
using history_bench::seed;

namespace {

QQuickItem *findNamed(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findNamed(child, name))
            return found;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    storage_test::PrivateDataHome home;
    home.enter();
    accounts_test::installShippedConfig();
    seed(home, count);
    morvane::MorvaneFonts::shared()->install(QStringLiteral(VINTOR_FONT_DIR),
                                             QStringLiteral("Montserrat"),
                                             QStringLiteral("DejaVu Sans Mono"));

    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    component.setData(R"(
import QtQuick
import Morvane.Ui
import Vintor.History
Rectangle {
    color: Theme.pageBackground
    MorvaneStackScreen { anchors.fill: parent; title: "Llamadas"; child: HistoryScreen {} }
}
)",
                      QUrl(QStringLiteral("qrc:/bench/History.qml")));
    // The view's types compiled once beforehand, as the running program has them.
    if (component.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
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
    const Clock::time_point creating = Clock::now();
    std::unique_ptr<QObject> root(component.create());
    const double createMs = ms(Clock::now() - creating);
    auto *item = qobject_cast<QQuickItem *>(root.get());
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1280, 800));
    // The first frame that shows cards (the newest entries, read ahead of the rest, or the whole
    // history); the open ends once the history is loaded too.
    Clock::time_point firstCards{};
    Clock::time_point firstSwap{};
    Clock::time_point frameStart{};
    std::vector<double> frameTimes;
    std::vector<double> swapGaps;
    Clock::time_point lastSwap{};
    bool measuring = false;
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window,
                     [&] { frameStart = Clock::now(); }, Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        const auto now = Clock::now();
        if (firstSwap == Clock::time_point{})
            firstSwap = now;
        if (firstCards == Clock::time_point{} &&
            findNamed(window.contentItem(), QStringLiteral("historyCard")))
            firstCards = now;
        if (measuring) {
            frameTimes.push_back(ms(now - frameStart));
            if (lastSwap != Clock::time_point{})
                swapGaps.push_back(ms(now - lastSwap));
            lastSwap = now;
        }
    });
    window.show();
    if (!vtest::waitUntil([&] { return firstCards != Clock::time_point{} && history->isLoaded(); },
                          60000, 1)) {
        std::fprintf(stderr, "the history did not show\n");
        return 1;
    }
    const double firstFrameMs = ms(firstCards - opened);
    const double openGap = gaps.longest;

    // Scrolls a screenful every 16 ms through the first 2000 entries, the pages coming in.
    QQuickItem *list = findNamed(window.contentItem(), QStringLiteral("historyList"));
    measuring = true;
    gaps.reset();
    QElapsedTimer scrolling;
    scrolling.start();
    QTimer step;
    step.setInterval(16);
    QObject::connect(&step, &QTimer::timeout, list, [&] {
        list->setProperty("contentY", list->property("contentY").toReal() + 90);
    });
    step.start();
    vtest::waitUntil([&] { return scrolling.elapsed() > 5000; }, 6000, 1);
    step.stop();
    measuring = false;
    const double scrollGap = gaps.longest;

    std::sort(frameTimes.begin(), frameTimes.end());
    std::sort(swapGaps.begin(), swapGaps.end());
    const auto at = [](const std::vector<double> &v, double q) {
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
    };
    std::printf("entries: %lld\n", static_cast<long long>(history->state().size()));
    std::printf("open to first frame with cards: %.1f ms\n", firstFrameMs);
    std::printf("longest event-loop gap while opening: %.1f ms (the holders and faces made in "
                "%.1f ms, the screen in %.1f ms; first frame at %.1f ms; newest entries read ahead at %.1f ms; history loaded at "
                "%.1f ms, then %.1f ms until the next turn of the event loop)\n",
                openGap, facesMs, createMs, ms(firstSwap - opened), newestAtMs, loadedAtMs,
                afterLoadMs);
    std::printf("scrolling %zu frames: frame (sync to swap) median %.2f ms, max %.2f ms; "
                "between frames median %.1f ms, max %.1f ms; longest event-loop gap %.1f ms\n",
                frameTimes.size(), at(frameTimes, 0.5), frameTimes.empty() ? 0 : frameTimes.back(),
                at(swapGaps, 0.5), swapGaps.empty() ? 0 : swapGaps.back(), scrollGap);
    root.reset();
    home.leave();
    return 0;
}
