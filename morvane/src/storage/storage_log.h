#pragma once

#include <QLoggingCategory>

namespace morvane {

/// Messages of the settings store, the database access and the storage drivers.
Q_DECLARE_LOGGING_CATEGORY(lcMorvaneStorage)

} // namespace morvane
