/*
 * Disposes of the active modules in turn and then empties the shared list; `initialize` does the
 * same for start-up.
 */
#include "morvane_module.h"

#include <QDebug>

namespace morvane {

namespace {

std::vector<std::pair<QString, std::shared_ptr<MorvaneModule>>> &activeModules()
{
    static std::vector<std::pair<QString, std::shared_ptr<MorvaneModule>>> modules;
    return modules;
}

} // namespace

QCoro::Task<void> MorvaneModuleRegistry::initialize()
{
    auto disposing = disposeAll();
    co_await disposing;
}

QCoro::Task<void> MorvaneModuleRegistry::disposeAll()
{
    // Another `disposeAll` may clear the list while this one is suspended; the copy keeps the
    // iteration valid and the modules alive.
    const auto modules = activeModules();
    for (const auto &[key, module] : modules) {
        try {
            auto disposing = module->dispose();
            co_await disposing;
        } catch (const std::exception &error) {
            qDebug().noquote() << "[Morvane] module" << key << "failed to dispose:" << error.what();
        }
    }
    activeModules().clear();
}

size_t MorvaneModuleRegistry::activeModuleCount()
{
    return activeModules().size();
}

} // namespace morvane
