#pragma once

#include <QCoroTask>
#include <QString>

namespace vplugins::keychain {

/// What the platform's secret service tells about the item of one service and key, beside
/// what QtKeychain reports. QtKeychain cannot tell a locked item from a missing one (both read
/// as "not found"), nor a missing service from other failures.
enum class ItemState {
    Unknown,  ///< The service could not be asked (or the platform has no such query).
    Absent,   ///< No item of that service and key.
    Unlocked, ///< The item exists and can be read.
    Locked,   ///< The item exists in a locked keyring.
};

/// Looks the item up without unlocking anything and without reading its secret.
QCoro::Task<ItemState> lookUpItem(QString service, QString key);

/// Whether a keychain service can be reached at all (on Linux: a session bus on which
/// org.freedesktop.secrets has an owner or can be activated). True where it cannot be told.
QCoro::Task<bool> keychainServiceReachable();

/// Drops the connection to the secret service that the platform's library keeps for the
/// process (on Linux, libsecret's), so that the next call connects afresh: one kept from a
/// service that has since restarted only answers that its session does not exist. False when
/// there is none to drop.
bool forgetSecretServiceConnection();

} // namespace vplugins::keychain
