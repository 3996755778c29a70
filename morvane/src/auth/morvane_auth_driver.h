#pragma once

#include <qcoro/qcorotask.h>

namespace morvane {

/// An authentication back end.
class MorvaneAuthDriver
{
public:
    virtual ~MorvaneAuthDriver() = default;
    /// Restores what the back end keeps; never fails.
    virtual QCoro::Task<void> init() = 0;
};

} // namespace morvane
