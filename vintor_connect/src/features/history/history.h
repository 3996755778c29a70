#pragma once

// The history feature's public face: the call history, its read state and the badge count.

#include "features/history/data/history_repository.h"
#include "features/history/domain/call_log_entry.h"
#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// The call history over the scope's SIP engine; recording starts with the first read.
extern const Provider<CallHistoryNotifier> callHistoryProvider;
/// What the user has seen of the history ("vintor_history_read").
extern const Provider<HistoryReadNotifier> historyReadProvider;
/// The history badge's count.
extern const Provider<CallsIndicator> callsIndicatorProvider;

} // namespace vintor
