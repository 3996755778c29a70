#pragma once

#include <QtGlobal>

#if defined(VPLUGINS_KEYCHAIN_BUILDING)
#define VPLUGINS_KEYCHAIN_EXPORT Q_DECL_EXPORT
#else
#define VPLUGINS_KEYCHAIN_EXPORT Q_DECL_IMPORT
#endif

namespace vengine {
class PluginRegistrar;
}

namespace vplugins {

/// Registers "KeychainStoragePlugin": secrets in the system keychain (on Linux the Secret
/// Service, e.g. gnome-keyring) through QtKeychain, on the channel "vintor/keychain_storage".
/// Each secret is one keychain item, found by a service and a key; nothing is ever stored in
/// clear as a fallback.
///
/// Every call takes a map. `service` may be missing or null, which means the keychain service
/// of the application identity (`vengine::applicationIdentity()`, read at each call; a
/// "bad_args" error while the application names none); when given it is a non-empty string.
/// `key` is a non-empty string.
/// - "write" {service?, key, value: string without NUL characters} -> null: stores or replaces
///   the secret.
/// - "read" {service?, key} -> string, or null when there is no such item.
/// - "delete" {service?, key} -> null: removes the item; a missing item is fine.
/// - "containsKey" {service?, key} -> bool: whether the item exists.
/// Calls run one after another in the order they arrive.
///
/// Errors (code, message):
/// - "bad_args": a missing or mistyped argument; the message names it.
/// - "keychain_locked": the keyring that holds (or would receive) the item is locked and was
///   not unlocked, or access was refused. A locked item is never reported as missing.
/// - "keychain_unavailable": there is no keychain service to talk to.
/// - "keychain_error": any other keychain failure.
/// The message is the keychain's own text. No answer, log or debug line ever carries a secret.
/// Unknown methods get the not-implemented answer.
VPLUGINS_KEYCHAIN_EXPORT void registerKeychainStoragePlugin(vengine::PluginRegistrar *registrar);

} // namespace vplugins
