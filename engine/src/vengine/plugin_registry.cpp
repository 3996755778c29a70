/*
 * Gives each plug-in name one registrar, made on the first request, and records the order of those
 * first requests.
 */
#include "vengine/plugin_registry.h"

namespace vengine {

PluginRegistry::PluginRegistry(BinaryMessenger *messenger)
    : _messenger(messenger), _owner(std::make_unique<QObject>())
{
}

PluginRegistry::~PluginRegistry() = default;

PluginRegistrar *PluginRegistry::registrarForPlugin(const QString &name)
{
    auto it = _registrars.find(name);
    if (it == _registrars.end()) {
        // Held by shared_ptr, so the raw pointer handed out stays valid when the hash grows and
        // moves its entries.
        it = _registrars.insert(name,
                                std::make_shared<PluginRegistrar>(name, _messenger, _owner.get()));
        _order.append(name);
    }
    return it.value().get();
}

bool PluginRegistry::hasPlugin(const QString &name) const
{
    return _registrars.contains(name);
}

} // namespace vengine
