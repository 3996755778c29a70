#pragma once

namespace vengine {
class PluginRegistry;
}

namespace vhost {

/// Registers the native plug-ins, each under its own name, in this order: file dialogs,
/// notifications, keychain storage, SQLite.
void registerGeneratedPlugins(vengine::PluginRegistry *registry);

} // namespace vhost
