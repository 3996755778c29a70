#include "storage_log.h"

Q_LOGGING_CATEGORY(lcMorvaneStorage, "morvane.storage")
