#pragma once

// The history feature's public face: the call history, its read state and the badge count.

#include "features/history/data/call_history_notifiers.h"
#include "features/history/data/history_details_flag.h"
#include "features/history/history_types.h"
#include "state_scope.h"
#include "value_holder.h"

#include "vintor_namespace.h"

namespace vintor {

/// The call history over the scope's SIP engine; recording starts with the first read.
extern const Provider<CallHistoryNotifier> callHistoryProvider;
/// What the user has seen of the history and the voice messages ("vintor_history_read").
extern const Provider<HistoryReadNotifier> historyReadProvider;
/// The history badge's count.
extern const Provider<CallsIndicator> callsIndicatorProvider;
/// The history badge's request that the history show its unseen calls.
extern const Provider<ValueHolder<bool>> historyUnseenRequestProvider;

} // namespace vintor
