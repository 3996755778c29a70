#pragma once

#include "vtest/test_process.h"

#include <QSet>
#include <QString>

namespace vtest {

/// Kamailio as a registrar with digest authentication on a free port of 127.0.0.1, with the
/// configuration tests/support/kamailio/registrar.cfg: every user's password is
/// `testPassword(user)`; INVITEs are record-routed and relayed to the registered contact, or
/// straight on when their request URI names another host or port. Its files (configuration,
/// log, control socket) go into the folder given.
class KamailioRegistrar
{
public:
    explicit KamailioRegistrar(const QString &folder) : _folder(folder) {}
    /// Has it listen on TCP too, on the same port (before `start`).
    void listenOnTcp() { _tcp = true; }
    /// Starts it and waits until it listens and its control socket is there. It ends by itself
    /// after `lifetimeSeconds` (a benchmark that runs longer gives more).
    bool start(int lifetimeSeconds = 900);
    void stop() { _process.stop(); }
    [[nodiscard]] quint16 port() const { return _port; }
    [[nodiscard]] QString log() const;

    /// The users with a contact in the location table (read through the control socket).
    [[nodiscard]] QSet<QString> registeredUsers() const;
    /// How many authenticated REGISTERs of `user` asked to remove its contact (a request the
    /// registrar received again, retransmitted, counts once).
    [[nodiscard]] int unregistersOf(const QString &user) const;

private:
    [[nodiscard]] QString controlSocket() const { return _folder + QStringLiteral("/ctl"); }

    QString _folder;
    quint16 _port = 0;
    bool _tcp = false;
    TestProcess _process;
};

/// The password of a test user on `KamailioRegistrar`.
inline QString testPassword(const QString &user)
{
    return QStringLiteral("pw-") + user;
}

} // namespace vtest
