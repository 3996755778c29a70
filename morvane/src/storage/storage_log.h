#pragma once

#include <QLoggingCategory>

/// Messages of the settings store, the database access and the storage drivers.
Q_DECLARE_LOGGING_CATEGORY(lcMorvaneStorage)
