/*
 * Keeps one guest driver for the whole process in a function-local slot, builds it on first
 * request and passes start-up on to it.
 */
#include "morvane_auth.h"

#include <memory>

namespace morvane {

namespace {

std::unique_ptr<LocalGuestAuthDriver> &driverSlot()
{
    static std::unique_ptr<LocalGuestAuthDriver> slot;
    return slot;
}

} // namespace

LocalGuestAuthDriver *MorvaneAuth::driver()
{
    auto &slot = driverSlot();
    if (!slot)
        slot = std::make_unique<LocalGuestAuthDriver>();
    return slot.get();
}

QCoro::Task<void> MorvaneAuth::initialize()
{
    auto initializing = driver()->init();
    co_await initializing;
}

void MorvaneAuth::resetForTesting()
{
    // Pointers that `driver()` gave out earlier dangle after this.
    driverSlot().reset();
}

} // namespace morvane
