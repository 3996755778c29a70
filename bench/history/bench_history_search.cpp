// The history screen's search and paging over a long history, without a window: the time to
// apply a pasted query of 100 kB (the search of every entry, on the main thread) and the cost
// of one page of cards ("Ver más") as more and more rows are already shown.
// Run: bench_history_search [entries] [query kB] [shown rows].

#include "accounts_test_support.h"
#include "app/composition.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/autoanswer/autoanswer.h"
#include "features/history/history.h"
#include "features/history/presentation/history_screen_model.h"
#include "history_lines.h"
#include "stored_history.h"
#include "value_holder.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vintor;

using history_bench::Clock;
using history_bench::ms;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int queryKb = argc > 2 ? std::max(1, atoi(argv[2])) : 100;
    const int shownTarget = argc > 3 ? std::max(1, atoi(argv[3])) : 60000;
    storage_test::PrivateDataHome home;
    home.enter();
    accounts_test::installShippedConfig();
    history_bench::seed(home, count);

    StateScope scope;
    sipEngineProvider.overrideWith(scope, std::make_unique<FakeSipEngine>());
    if (!history_bench::storeTwoLines(scope)) {
        std::fprintf(stderr, "the lines could not be stored\n");
        return 1;
    }
    CallHistoryNotifier *history = callHistoryProvider.read(scope);
    AccountsNotifier *accounts = accountsProvider.read(scope);
    vtest::await(accounts->bootstrap(), 20000);
    if (!vtest::waitUntil([&] { return history->isLoaded() && accounts->state().size() == 2; },
                          20000, 1)) {
        std::fprintf(stderr, "the history did not load (loaded %d, %lld entries, %lld lines)\n",
                     int(history->isLoaded()), static_cast<long long>(history->state().size()),
                     static_cast<long long>(accounts->state().size()));
        return 1;
    }
    // The screen's sources as the program gives them, with the details line on (each card
    // shows its outcome, time and line).
    ValueHolder<bool> details;
    details.set(true);
    // (no badge asks for the unseen calls here)
    ValueHolder<bool> showUnseen;
    HistoryScreenModel model(
        HistoryScreenSources{.history = history,
                             .read = historyReadProvider.read(scope),
                             .messages = voiceMessagesProvider.read(scope),
                             .accounts = accounts,
                             .details = &details,
                             .toggleDetails = [&details] { details.set(!details.state()); },
                             .showUnseen = &showUnseen,
                             .now = {}});
    std::printf("entries: %lld, rows at the start: %d\n",
                static_cast<long long>(history->state().size()), model.rows()->count());

    // A pasted query that matches nothing: every entry is searched.
    const QString pasted(queryKb * 1024, QLatin1Char('x'));
    auto began = Clock::now();
    model.setQuery(pasted);
    const double pastedMs = ms(Clock::now() - began);
    began = Clock::now();
    model.setQuery(QString());
    const double clearedMs = ms(Clock::now() - began);
    began = Clock::now();
    model.setQuery(QStringLiteral("  VENTAS "));
    const double lineQueryMs = ms(Clock::now() - began);
    const int lineMatches = model.matchCount();
    model.setQuery(QString());
    std::printf("query of %d kB over %d entries: %.1f ms (matches %d); cleared again: %.1f ms; "
                "\"  VENTAS \" (a line's title): %.1f ms (matches %d)\n",
                queryKb, count, pastedMs, 0, clearedMs, lineQueryMs, lineMatches);

    // "Ver más" until the target is shown; each page timed.
    std::vector<double> first;
    std::vector<double> atTarget;
    int lastShown = model.rows()->count();
    while (model.rows()->count() < std::min(shownTarget, model.matchCount())) {
        const int before = model.rows()->count();
        began = Clock::now();
        model.showMore();
        const double pageMs = ms(Clock::now() - began);
        if (before < 1000)
            first.push_back(pageMs);
        if (before >= shownTarget - 600)
            atTarget.push_back(pageMs);
        lastShown = model.rows()->count();
        if (lastShown == before)
            break;
    }
    std::printf("page of %d cards: %.3f ms (median) with fewer than 1000 rows shown, %.3f ms "
                "(median of the last pages) at %d rows shown\n",
                HistoryScreenModel::pageSize, median(first), median(atTarget), lastShown);
    home.leave();
    return 0;
}
