#pragma once

// Calls and controller states built the way the tests of the calls' views and rules need
// them: a call on a line in a given state, started at a given second, and a state with lines
// registered, lines failed and calls live.
#include "features/call/domain/sip_state.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace sip_builders {

using namespace vintor;

/// The call `id` on line `lineId`, to "sip:<id>@pbx.test", started at `startedAt` seconds
/// after the epoch.
inline SipCall call(const QString &id, const QString &lineId, CallState state, int startedAt,
                    CallDirection direction = CallDirection::outgoing)
{
    SipCall::Fields f;
    f.id = id;
    f.accountId = lineId;
    f.state = state;
    f.direction = direction;
    f.remoteUri = QStringLiteral("sip:") + id + QStringLiteral("@pbx.test");
    f.startedAt = QDateTime::fromSecsSinceEpoch(startedAt);
    return SipCall(f);
}

/// The lines `registered` registered and `failed` failed, `calls` live; nothing dialling.
inline SipState stateWith(const QStringList &registered, const QList<SipCall> &calls = {},
                          const QStringList &failed = {})
{
    SipState::Registrations registrations;
    for (const QString &id : registered)
        registrations.put(id, RegistrationState(RegistrationStatus::registered));
    for (const QString &id : failed)
        registrations.put(id, RegistrationState(RegistrationStatus::failed));
    SipState::Calls live;
    for (const SipCall &c : calls)
        live.put(c.id(), c);
    return SipState(registrations, live, std::nullopt, {});
}

} // namespace sip_builders
