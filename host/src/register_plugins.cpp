/*
 * Gives each native plug-in a registrar drawn from the engine's registry under a fixed name; the
 * main window calls it before loading App, whose entry runs later from the event loop.
 */
#include "register_plugins.h"

#include <vengine/plugin_registry.h>
#include <vplugins/file_dialogs_plugin.h>
#include <vplugins/keychain_plugin.h>
#include <vplugins/notifications_plugin.h>
#include <vplugins/sqlite_plugin.h>

namespace vhost {

// `registry` must not be null: it is dereferenced at once, without a check.
void registerGeneratedPlugins(vengine::PluginRegistry *registry)
{
    vplugins::registerFileDialogsPlugin(
        registry->registrarForPlugin(QStringLiteral("FileDialogsPlugin")));
    vplugins::registerNotificationsPlugin(
        registry->registrarForPlugin(QStringLiteral("NotificationsPlugin")));
    vplugins::registerKeychainStoragePlugin(
        registry->registrarForPlugin(QStringLiteral("KeychainStoragePlugin")));
    vplugins::registerSqlitePlugin(registry->registrarForPlugin(QStringLiteral("SqlitePlugin")));
}

} // namespace vhost
