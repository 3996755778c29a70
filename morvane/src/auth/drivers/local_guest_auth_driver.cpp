#include "local_guest_auth_driver.h"

#include "storage/morvane_storage.h"

#include <QMetaObject>
#include <QPointer>

namespace morvane {

QCoro::Task<void> LocalGuestAuthDriver::init()
{
    QPointer<LocalGuestAuthDriver> self(this);
    try {
        auto read = MorvaneStorage::getJson(QString::fromLatin1(storageKey));
        const std::optional<MorvaneJson> stored = co_await read;
        if (!self || !stored)
            co_return;
        MorvaneUser user = MorvaneUser::fromJson(*stored);
        _currentUser = user;
        Q_EMIT currentUserChanged();
        QMetaObject::invokeMethod(
            this, [this, user] { Q_EMIT userAnnounced(user); }, Qt::QueuedConnection);
    } catch (const std::exception &) {
        // A stored user that cannot be read restores no one; start-up goes on.
    }
}

} // namespace morvane
