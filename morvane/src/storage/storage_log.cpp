/*
 * Defines the logging category under which storage warnings are printed.
 */
#include "storage_log.h"

namespace morvane {

Q_LOGGING_CATEGORY(lcMorvaneStorage, "morvane.storage")

} // namespace morvane
