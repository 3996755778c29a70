#pragma once

#include "auth/drivers/local_guest_auth_driver.h"

#include <qcoro/qcorotask.h>

namespace morvane {

/// The framework's authentication facade over its one back end, the local guest driver.
class MorvaneAuth
{
public:
    MorvaneAuth() = delete;

    /// Runs the driver's `init`.
    static QCoro::Task<void> initialize();

    /// The driver, created on first use; lives for the process.
    static LocalGuestAuthDriver *driver();

    /// Tests only: a fresh driver.
    static void resetForTesting();
};

} // namespace morvane
