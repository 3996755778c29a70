#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>
#include <vector>

namespace morvane {

/// An optional framework module, able to dispose of itself.
class MorvaneModule
{
public:
    virtual ~MorvaneModule() = default;
    virtual QCoro::Task<void> dispose() = 0;
};

/// The active modules, in the order they became active.
class MorvaneModuleRegistry
{
public:
    MorvaneModuleRegistry() = delete;

    /// What start-up calls: the same as `disposeAll`.
    static QCoro::Task<void> initialize();
    /// Asks every module, in order, to dispose of itself (a failing one does not stop the
    /// others), then empties the registry.
    static QCoro::Task<void> disposeAll();

    [[nodiscard]] static size_t activeModuleCount();
};

} // namespace morvane
