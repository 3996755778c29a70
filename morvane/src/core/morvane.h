#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

namespace morvane {

class MorvaneConfig;

/// Thrown by `Morvane::config()` before start-up has installed a configuration.
class MorvaneStateError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

/// The framework's static entry point and global holder of the configuration.
///
/// Framework code that may run before start-up tests `isInitialized()` first and uses its own
/// constant values while it is false; afterwards it reads `config()` when it needs a value and
/// caches nothing.
class Morvane
{
public:
    Morvane() = delete;

    /// False until start-up has installed the configuration; never set back in a run.
    [[nodiscard]] static bool isInitialized();

    /// The global configuration. Throws `MorvaneStateError` ("Morvane has not been
    /// initialized. Call Morvane.init() first.") while none is installed.
    [[nodiscard]] static const MorvaneConfig &config();

    /// Start-up's hook: publishes `config` as the global configuration and marks the
    /// framework initialised, both at once. A later call replaces the configuration (a second
    /// start-up reloads it). Tests use it to run code against a configuration of their own.
    static void installConfig(std::shared_ptr<const MorvaneConfig> config);

    /// Tests only: back to the state before start-up (no configuration, not initialised).
    static void resetForTesting();

    /// Brings the framework up once per run (defined by the start-up module).
    static QCoro::Task<void> init();
    /// Awaits `init()`; what the application entry awaits before it shows any view.
    static QCoro::Task<void> initWithJson();
};

} // namespace morvane
