#include "sip_engine.h"

namespace vintor {

void SipEventStream::close()
{
    if (_closed)
        return;
    // Posted like the events so that listeners see `closed` after the last of them.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT closed(); }, Qt::QueuedConnection);
    _closed = true;
}

void RegistrationStream::add(const AccountRegistration &event)
{
    post([this, event] { Q_EMIT registrationChanged(event); });
}

void CallUpdateStream::add(const SipCall &call)
{
    post([this, call] {
        Q_EMIT callUpdatedFirst(call);
        Q_EMIT callUpdated(call);
    });
}

} // namespace vintor
