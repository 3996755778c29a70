#pragma once

#include "config/config_asset_reader.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace morvane {

/// The steps of `Morvane::init`, in their order.
enum class MorvaneStartupStep {
    configuration,
    moduleRegistry,
    themes,
    deviceProfileDefaults,
    locale,
    orientation,
    settingsStore,
    guestUser,
    deviceProfileChoices,
    systemNotifications,
};

QString memberName(MorvaneStartupStep step);

/// Runs the framework's start-up; `Morvane::init` is `run()` with the application's assets.
class MorvaneStartup
{
public:
    MorvaneStartup() = delete;

    /// Loads the configuration, installs it and starts the framework's services in order.
    /// Fails with the first failing step's error; later steps do not run.
    static QCoro::Task<void> run();

    /// Tests only: the assets `run` reads the configuration from (the application's
    /// resources when empty).
    static void setAssetReaderForTesting(std::shared_ptr<MorvaneAssetReader> reader);
    /// Tests only: told of each step as it starts.
    static void setStepObserverForTesting(std::function<void(MorvaneStartupStep)> observer);
};

} // namespace morvane
