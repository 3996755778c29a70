#pragma once

#include "auth/morvane_auth_driver.h"
#include "auth/morvane_user.h"

#include <QObject>

#include <optional>

namespace morvane {

/// The local guest back end: restores the user stored under "morvane_auth_current_user".
class LocalGuestAuthDriver : public QObject, public MorvaneAuthDriver
{
    Q_OBJECT
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY currentUserChanged)
public:
    static constexpr auto storageKey = "morvane_auth_current_user";

    explicit LocalGuestAuthDriver(QObject *parent = nullptr) : QObject(parent) {}

    /// Reads and parses the stored user; anything unreadable leaves the user as it was.
    QCoro::Task<void> init() override;

    [[nodiscard]] const std::optional<MorvaneUser> &currentUser() const { return _currentUser; }
    [[nodiscard]] bool hasUser() const { return _currentUser.has_value(); }

Q_SIGNALS:
    void currentUserChanged();
    /// The restored user, announced on a later turn of the event loop to the listeners
    /// connected by then.
    void userAnnounced(const morvane::MorvaneUser &user);

private:
    std::optional<MorvaneUser> _currentUser;
};

} // namespace morvane
