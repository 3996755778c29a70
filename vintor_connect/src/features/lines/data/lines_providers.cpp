/*
 * Wires the objects behind the lines feature: the service that acts on calls, the list of line
 * statuses and the filtered list built on top of it. Each provider reads its dependencies from the
 * same StateScope and hands them to the object it creates, so visibleLinesProvider pulls in
 * lineStatusesProvider, which in turn pulls in accounts, controller, call account and history.
 */
#include "features/account/account.h"
#include "features/autoanswer/autoanswer.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/history/history.h"
#include "features/lines/lines.h"

#include "vintor_namespace.h"

namespace vintor {

// The result holds references, so the three holders must outlive whatever keeps it, such as the
// service built below.
LineModeSources lineModeSources(StateScope &scope)
{
    return LineModeSources{*lineModesProvider.read(scope), *autoAnswerProvider.read(scope),
                           *greetingsProvider.read(scope)};
}

const Provider<LineModesService> lineModesServiceProvider([](StateScope &scope) {
    // The holders it reads exist and start loading before the first call arrives.
    autoAnswerOneAtATimeProvider.read(scope);
    // Designated initializers must follow the order in which Sources declares its fields. The
    // controller is passed as a pointer and may be null; the other sources are dereferenced here
    // and must exist.
    return std::make_unique<LineModesService>(
        LineModesService::Sources{.engine = *sipEngineProvider.read(scope),
                                  .lineModes = lineModeSources(scope),
                                  .oneAtATime = *autoAnswerOneAtATimeProvider.read(scope),
                                  .history = *callHistoryProvider.read(scope),
                                  .automatedCalls = *automatedCallsProvider.read(scope),
                                  .silentCalls = *silentCallsProvider.read(scope),
                                  .controller = sipControllerProvider.read(scope)});
});

// The lines as shown are made of the lines, the controller, the call account and the history.
const Provider<LineStatusesNotifier> lineStatusesProvider([](StateScope &scope) {
    AccountsNotifier *accounts = accountsProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    CallAccountNotifier *callAccount = callAccountProvider.read(scope);
    CallHistoryNotifier *history = callHistoryProvider.read(scope);
    return std::make_unique<LineStatusesNotifier>(*accounts, *controller, *callAccount, *history);
});
// Combines the statuses with what the user has chosen: filter, tag, central, query and sort order.
// The values go into Sources by position, so their order here matters.
const Provider<VisibleLinesNotifier> visibleLinesProvider([](StateScope &scope) {
    LineStatusesNotifier *statuses = lineStatusesProvider.read(scope);
    LineFilterHolder *filter = lineFilterProvider.read(scope);
    LineTagHolder *tag = lineTagProvider.read(scope);
    ValueHolder<std::optional<QString>> *central = centralFilterProvider.read(scope);
    LineQueryHolder *query = lineQueryProvider.read(scope);
    LineSortHolder *sort = lineSortProvider.read(scope);
    CentralsNotifier *centrals = centralsProvider.read(scope);
    return std::make_unique<VisibleLinesNotifier>(VisibleLinesNotifier::Sources{
        *statuses, *filter, *tag, *central, *query, *sort, *centrals});
});

} // namespace vintor
