#pragma once

#include "vtest/test_process.h"

#include <QString>

namespace vtest {

/// gnome-keyring's Secret Service on the test's own session bus (with-dbus.sh), started and
/// stopped by the test: a keyring that comes and goes. Its keyrings live in a folder of their
/// own and outlast each run of the daemon, as a user's do between sessions.
class Keyring
{
public:
    explicit Keyring(const QString &folder);
    Keyring(const Keyring &) = delete;
    Keyring &operator=(const Keyring &) = delete;
    ~Keyring() { stop(); }

    /// Starts the daemon with its login keyring unlocked (made on the first start), or locked
    /// (then a login keyring from an earlier unlocked start must exist). False when
    /// org.freedesktop.secrets has no owner within 10 s.
    bool start(bool unlocked = true);
    /// Stops the daemon and waits until its name has left the bus.
    void stop();
    /// Locks the login keyring through the Secret Service, as a screen lock does (no prompt),
    /// and waits until the keyring says it is locked. False when the call fails or the keyring
    /// does not say so within 10 s.
    [[nodiscard]] bool lock() const;
    /// The secret a program keeps under `key` for `service` (QtKeychain's "server" and "user"
    /// attributes), read with secret-tool; empty when there is none or it cannot be read.
    [[nodiscard]] QString lookup(const QString &service, const QString &key) const;
    [[nodiscard]] QString log() const { return fileText(_folder + QStringLiteral("/keyring.log")); }

private:
    QString _folder;
    TestProcess _process;
};

} // namespace vtest
