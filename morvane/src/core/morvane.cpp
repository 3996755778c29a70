/*
 * Holds the process's one configuration and the flag that says it is in place. `installConfig`
 * sets both and `resetForTesting` clears both, so `config` throws exactly while the flag is false.
 */
#include "morvane.h"

#include <utility>

namespace morvane {

namespace {

// One event-loop thread reads and writes these; no locking.
std::shared_ptr<const MorvaneConfig> globalConfig;
bool initialized = false;

} // namespace

bool Morvane::isInitialized()
{
    return initialized;
}

const MorvaneConfig &Morvane::config()
{
    if (!globalConfig)
        throw MorvaneStateError("Morvane has not been initialized. Call Morvane.init() first.");
    return *globalConfig;
}

void Morvane::installConfig(std::shared_ptr<const MorvaneConfig> config)
{
    // Refusing null before either assignment leaves an earlier configuration and the flag
    // untouched.
    if (!config)
        throw std::invalid_argument("Morvane::installConfig needs a configuration");
    globalConfig = std::move(config);
    initialized = true;
}

void Morvane::resetForTesting()
{
    globalConfig.reset();
    initialized = false;
}

} // namespace morvane
