// Opens a line's editor from Líneas in the program's shell and closes it with its back arrow,
// in rounds of cycles (200 by default), over the application's holders and the fake engine,
// the real QML in an offscreen window. After a warm-up of 10 cycles and after each round it
// prints the resident memory (RSS), the heap in use (glibc's count) and how many of the
// editors opened are still alive; at the end what `malloc_trim` gives back.
// Run: bench_screen_cycles [cycles] [rounds].

#include "accounts_test_support.h"
#include "app/composition.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "fonts/morvane_fonts.h"
#include "memory_vault.h"
#include "shell_views.h"
#include "stack/morvane_stack_controller.h"
#include "storage/morvane_storage.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <malloc.h>

#include <vtest/await.h>
#include <vtest/quick_view.h>

using namespace vintor;

namespace {

// Searches depth-first and tests an item before its children, so the first match in tree order
// wins. An invisible item ends the search of its whole branch, which means a match is always
// something on screen; `also` tells apart items that share a name. Returns null when nothing fits.
QQuickItem *findNamed(QQuickItem *item, const QString &name,
                      const std::function<bool(QQuickItem *)> &also = {})
{
    if (!item->isVisible())
        return nullptr;
    if (item->objectName() == name && (!also || also(item)))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findNamed(child, name, also))
            return found;
    return nullptr;
}

/// The resident memory, from the kernel's count of pages.
double rssMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm is the resident page count, taken here as pages of 4096 bytes:
    // 25600 pages give 100 MiB. A missing field reads as 0.
    return fields.value(1).toDouble() * 4096 / (1024 * 1024);
}

// glibc counts blocks it serves directly by mmap in hblkhd, not in uordblks, so very large
// allocations don't show in this figure.
double heapMiB()
{
    return double(mallinfo2().uordblks) / (1024 * 1024);
}

// Aims at the item's centre in scene coordinates, which are the window's own, so the item must be
// laid out and still before the call. Settles afterwards so that the next lookup sees the result
// of the click.
void click(QQuickWindow &window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    vtest::settle(window);
}

int run(int cycles, int rounds)
{
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    component.setData(QByteArray(R"(
import QtQuick
import Morvane.Ui
import Vintor.Shell
import Vintor.Lines
)") + vintor::shell_views::imports +
                          R"(
Item {
    // Líneas as the program's root view gives it.
    MainNavigationShell {
        anchors.fill: parent
        linesRoot: Component { LinesScreen {} }
)" + vintor::shell_views::properties +
                          R"(
    }
    MorvaneToastHost { anchors.fill: parent }
}
)",
                      QUrl(QStringLiteral("qrc:/bench/Shell.qml")));
    // The engine and the repository are overridden before anything reads the controller, so that
    // what is built from this scope uses the fakes.
    StateScope scope;
    sipEngineProvider.overrideWith(scope, std::make_unique<FakeSipEngine>());
    auto vault = accounts_test::memoryVault();
    // The scope's override owns the repository; this plain pointer only serves to store the line
    // below and must not outlive the scope.
    auto *repository = new AccountRepository(vault);
    accountRepositoryProvider.overrideWith(scope, std::unique_ptr<AccountRepository>(repository));
    SipAccount::Fields f;
    f.id = QStringLiteral("l1");
    f.label = QStringLiteral("Caja");
    f.domain = QStringLiteral("pbx.test");
    f.username = QStringLiteral("201");
    if (!vtest::await(repository->save(SipAccountModel(SipAccount(f), true), QStringLiteral("pw")))
             .isSuccess())
        return 1;
    readQmlFaces(scope);
    SipController *controller = sipControllerProvider.read(scope);
    QQuickWindow window;
    window.resize(1280, 800);
    std::unique_ptr<QObject> root(component.create());
    auto *item = qobject_cast<QQuickItem *>(root.get());
    // Null both when the QML failed to load and when its root is not an Item; the component's
    // error text explains the first case.
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // This sets the visual parent only: `root` still owns the item. Nothing in the QML sizes the
    // outer Item, so it gets the window's size here, and the shell's anchors follow it.
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1280, 800));
    window.show();
    if (!vtest::waitUntil([&] { return controller->state().isRegistered(QStringLiteral("l1")); },
                          30000)) {
        std::fprintf(stderr, "the line did not register\n");
        return 1;
    }
    vtest::waitUntilStill(window);
    QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
    // Looked up afresh on each use, so no pointer to a row is kept across screen changes.
    const auto row = [&] { return findNamed(window.contentItem(), QStringLiteral("lineTitle")); };
    if (!vtest::waitUntil([&] { return row() != nullptr; }, 10000)) {
        std::fprintf(stderr, "Líneas did not show the line\n");
        return 1;
    }
    vtest::waitUntilStill(window);

    // A QPointer turns null when its object is deleted and doesn't keep it alive, so the list can
    // count survivors without affecting them.
    QList<QPointer<QObject>> editors;
    // One opening and closing of the editor. Returns false if the password field doesn't appear or
    // go within 10 s, or if there is no back arrow.
    const auto cycle = [&]() -> bool {
        click(window, row());
        if (!vtest::waitUntil(
                [&] {
                    return findNamed(window.contentItem(), QStringLiteral("accountPasswordInput"));
                },
                10000))
            return false;
        vtest::settle(window);
        // The editor is the stack's top level: the stack screen around its password field.
        QQuickItem *field = findNamed(window.contentItem(), QStringLiteral("accountPasswordInput"));
        // Climbs from the field to the nearest stack and stops there, so an outer stack is never
        // taken. If that stack has no controller or no top level, nothing is recorded, and the
        // printed total falls below the cycles run.
        for (QQuickItem *p = field; p; p = p->parentItem()) {
            if (p->property("morvaneScope").toString() != QLatin1String("stack"))
                continue;
            auto *stack = p->property("inUse").value<morvane::MorvaneStackController *>();
            if (stack && stack->top())
                editors << stack->top()->screen;
            break;
        }
        // The name alone isn't enough: the tooltip must also start with "Volver" for the item to
        // count as the back arrow.
        QQuickItem *back =
            findNamed(window.contentItem(), QStringLiteral("stackLeading"), [](QQuickItem *b) {
                return b->property("tip").toString().startsWith(QStringLiteral("Volver"));
            });
        if (!back)
            return false;
        click(window, back);
        if (!vtest::waitUntil(
                [&] {
                    // Proves only that the field is no longer visible; whether the editor was
                    // deleted is what the QPointers tell.
                    return !findNamed(window.contentItem(), QStringLiteral("accountPasswordInput"));
                },
                10000))
            return false;
        // The turn that runs the deferred deletions.
        vtest::runFor(0);
        return true;
    };
    const auto alive = [&] {
        return std::count_if(editors.cbegin(), editors.cend(),
                             [](const QPointer<QObject> &e) { return !e.isNull(); });
    };
    // What the first openings load once stays out of the per-cycle figures, as the baselines are
    // read after this loop. Its editors do stay in the list: with 200 cycles, the first round
    // reports up to 210.
    for (int i = 0; i < 10; ++i) {
        if (!cycle()) {
            std::fprintf(stderr, "the editor did not open and close\n");
            return 1;
        }
    }
    std::printf("after 10 cycles (warm-up): RSS %.1f MiB, heap in use %.1f MiB, editors alive "
                "%lld of %lld\n",
                rssMiB(), heapMiB(), static_cast<long long>(alive()),
                static_cast<long long>(editors.size()));
    double startRss = rssMiB();
    double startHeap = heapMiB();
    for (int r = 1; r <= rounds; ++r) {
        for (int i = 0; i < cycles; ++i) {
            if (!cycle()) {
                std::fprintf(stderr, "the editor did not open and close\n");
                return 1;
            }
        }
        const double rss = rssMiB();
        const double heap = heapMiB();
        // Growth is measured against the end of the previous round, not the start: 100 to 102 MiB
        // over 200 cycles prints +10.24 kB a cycle. `cycles` must not be 0, which main ensures.
        std::printf("after round %d (%d cycles): RSS %.1f MiB (%+.2f kB a cycle), heap in use "
                    "%.1f MiB (%+.2f kB a cycle), editors alive %lld of %lld\n",
                    r, cycles, rss, (rss - startRss) * 1024 / cycles, heap,
                    (heap - startHeap) * 1024 / cycles, static_cast<long long>(alive()),
                    static_cast<long long>(editors.size()));
        startRss = rss;
        startHeap = heap;
    }
    // Hands free heap pages back to the system, so a fall in RSS here was memory kept by the
    // allocator, not by live objects.
    malloc_trim(0);
    std::printf("after malloc_trim: RSS %.1f MiB, heap in use %.1f MiB\n", rssMiB(), heapMiB());
    // The item tree goes while the window, the scope and the QML engine it uses still exist.
    root.reset();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Read from the application, which has already removed the options Qt handles itself, such as
    // -platform.
    const QStringList args = app.arguments().mid(1);
    // Text that isn't a number converts to 0 and is raised to 1, so "abc" runs one cycle, not the
    // default 200.
    const int cycles = args.isEmpty() ? 200 : std::max(1, args.value(0).toInt());
    const int rounds = args.size() < 2 ? 2 : std::max(1, args.value(1).toInt());
    storage_test::PrivateDataHome home;
    // Entered before the configuration is installed and left only once run() has returned and its
    // local objects are destroyed.
    home.enter();
    accounts_test::installShippedConfig();
    morvane::MorvaneFonts::shared()->install(QStringLiteral(VINTOR_FONT_DIR),
                                             QStringLiteral("Montserrat"),
                                             QStringLiteral("DejaVu Sans Mono"));
    const int result = run(cycles, rounds);
    home.leave();
    return result;
}
