#pragma once

// The lines feature's public face: the lines' call mute defaults, their modes and the service
// that carries the modes out, and what goes with a deleted central or line.

#include "features/lines/data/call_mute_defaults_notifier.h"
#include "features/lines/data/deletion_cascades.h"
#include "features/lines/data/line_list_notifiers.h"
#include "features/lines/data/line_modes_notifiers.h"
#include "features/lines/data/line_modes_service.h"
#include "features/lines/lines_types.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// The lines' call mute defaults ("vintor_call_mute_defaults"), loading from the first read.
extern const Provider<CallMuteDefaultsNotifier> callMuteDefaultsProvider;
/// The lines' explicit modes ("vintor_line_modes").
extern const Provider<LineModesNotifier> lineModesProvider;
/// The one-call-at-a-time switch of the automatic answers ("vintor_auto_one_at_a_time").
extern const Provider<AutoAnswerOneAtATimeNotifier> autoAnswerOneAtATimeProvider;
/// The lines list's status filter, query, tag filter and sort; in memory only.
extern const Provider<LineFilterHolder> lineFilterProvider;
extern const Provider<LineQueryHolder> lineQueryProvider;
extern const Provider<LineTagHolder> lineTagProvider;
extern const Provider<LineSortHolder> lineSortProvider;
/// A feature's request that the shell show another section; the shell resets it to none.
extern const Provider<SectionRequestHolder> sectionRequestProvider;
/// Whether the lines list shows the rows' details ("vintor_show_line_details").
extern const Provider<ShowDetailsNotifier> showLineDetailsProvider;

/// The row actions shown as buttons ("vintor_line_actions").
extern const Provider<VisibleLineActionsNotifier> visibleLineActionsProvider;

/// The holders a line's effective mode is made of (the line modes and the answering
/// machine's settings and greetings), read from the scope.
[[nodiscard]] LineModeSources lineModeSources(StateScope &scope);
/// The service carrying out the line modes; runs from the first read.
extern const Provider<LineModesService> lineModesServiceProvider;
/// Every line as shown (account, registration, calls, newest history entry, default mark).
extern const Provider<LineStatusesNotifier> lineStatusesProvider;
/// The lines the list shows, filtered and sorted.
extern const Provider<VisibleLinesNotifier> visibleLinesProvider;

} // namespace vintor
