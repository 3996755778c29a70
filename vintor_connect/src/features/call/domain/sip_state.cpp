/*
 * Holds the lines' registrations and the live calls as one value and answers questions about them.
 * Changes come through copyWith, which leaves this state alone, or withRegistration, which empties
 * it and hands its contents on. Both keep the stored count of registered lines equal to what the
 * registrations say. The call queries walk the call map each time, and those that return calls
 * give copies in either map order or order of start.
 */
#include "features/call/domain/sip_state.h"

#include <algorithm>

#include "vintor_namespace.h"

namespace vintor {

SipState::SipState(Registrations registrations, Calls calls, std::optional<SipCall> lastEnded,
                   QSet<QString> speakerMuted)
    : _registrations(std::move(registrations)), _calls(std::move(calls)),
      _lastEnded(std::move(lastEnded)), _speakerMuted(std::move(speakerMuted))
{
    // Counts from the member, since the parameter has already been moved from. The count starts at
    // 0 through its initializer in the class.
    for (const auto &[id, state] : _registrations) {
        if (state.status() == RegistrationStatus::registered)
            ++_registeredCount;
    }
}

SipState SipState::copyWith(Changes changes) const
{
    // With the registrations unchanged, the copy brings the count along and no line is walked. New
    // registrations go through the constructor below, which counts them afresh.
    if (!changes.registrations) {
        SipState next = *this;
        if (changes.calls)
            next._calls = std::move(*changes.calls);
        if (changes.lastEnded)
            next._lastEnded = std::move(changes.lastEnded);
        if (changes.speakerMuted)
            next._speakerMuted = std::move(*changes.speakerMuted);
        return next;
    }
    return SipState(changes.registrations ? std::move(*changes.registrations) : _registrations,
                    changes.calls ? std::move(*changes.calls) : _calls,
                    changes.lastEnded ? std::move(changes.lastEnded) : _lastEnded,
                    changes.speakerMuted ? std::move(*changes.speakerMuted) : _speakerMuted);
}

SipState SipState::withRegistration(const QString &lineId, const RegistrationState &registration) &&
{
    // Callable only on an expiring state, as in std::move(state).withRegistration(...). The move
    // alone would leave the old count and possibly an engaged last call behind, so the assignment
    // after it is what truly empties this state.
    SipState next = std::move(*this);
    *this = SipState();
    // Moved out, the registrations are shared with no other state unless a holder kept a copy
    // of one: the change is made in place.
    if (const RegistrationState *before = next._registrations.find(lineId);
        before && before->status() == RegistrationStatus::registered)
        --next._registeredCount;
    // The line's old share of the count is already taken off, so registered to registered goes
    // down one and up one. Removing an unregistered line keeps the map to lines with something to
    // tell; if it registers later, it goes to the end of the order.
    if (registration.status() == RegistrationStatus::unregistered) {
        next._registrations.remove(lineId);
    } else {
        next._registrations.put(lineId, registration);
        if (registration.status() == RegistrationStatus::registered)
            ++next._registeredCount;
    }
    return next;
}

QList<SipCall> SipState::callsOf(const QString &lineId) const
{
    QList<SipCall> result;
    for (const auto &[id, call] : _calls) {
        if (call.accountId() == lineId)
            result.append(call);
    }
    return result;
}

// Takes a plain function pointer, so the filters passed in cannot capture anything.
QList<SipCall> SipState::_sortedWhere(bool (*keep)(CallState)) const
{
    QList<SipCall> result;
    for (const auto &[id, call] : _calls) {
        if (keep(call.state()))
            result.append(call);
    }
    // The sort is stable: calls with the same start time stay in first-seen order and do not swap
    // places between two reads.
    std::stable_sort(result.begin(), result.end(), [](const SipCall &a, const SipCall &b) {
        return a.startedAt() < b.startedAt();
    });
    return result;
}

QList<SipCall> SipState::ringingCalls() const
{
    return _sortedWhere([](CallState s) { return s == CallState::incoming; });
}

QList<SipCall> SipState::activeCalls() const
{
    return _sortedWhere([](CallState s) {
        return s == CallState::connected || s == CallState::calling ||
               s == CallState::remoteRinging;
    });
}

QList<SipCall> SipState::heldCalls() const
{
    return _sortedWhere([](CallState s) { return s == CallState::held; });
}

// Absence from the map is how an unregistered line is stored, so a missing line and an unknown one
// read the same.
RegistrationState SipState::registrationOf(const QString &lineId) const
{
    return _registrations.value(lineId).value_or(RegistrationState::unregistered());
}

bool SipState::isRegistered(const QString &lineId) const
{
    return registrationOf(lineId).status() == RegistrationStatus::registered;
}

// Sees only calls already in the state. The controller keeps a dial that has not got that far in
// its own pending dials.
bool SipState::isDialingOn(const QString &lineId) const
{
    for (const auto &[id, call] : _calls) {
        if (call.accountId() == lineId &&
            (call.state() == CallState::calling || call.state() == CallState::remoteRinging))
            return true;
    }
    return false;
}

QStringList SipState::registeredIds() const
{
    QStringList result;
    for (const auto &[id, state] : _registrations) {
        if (state.status() == RegistrationStatus::registered)
            result.append(id);
    }
    return result;
}

// Held calls are not among the active ones, so a placed call leaves this count while on hold and
// enters inCallCount.
int SipState::outgoingCount() const
{
    const auto active = activeCalls();
    return int(std::count_if(active.cbegin(), active.cend(), [](const SipCall &c) {
        return c.direction() == CallDirection::outgoing;
    }));
}

int SipState::inCallCount() const
{
    int count = 0;
    // Complements outgoingCount without counting a call twice: with a placed call connected, a
    // received one connected and a placed one held, outgoingCount is 1 and this is 2. A ringing
    // incoming call is in neither.
    for (const auto &[id, call] : _calls) {
        if (call.state() == CallState::held ||
            (call.state() == CallState::connected && call.direction() != CallDirection::outgoing))
            ++count;
    }
    return count;
}

} // namespace vintor
