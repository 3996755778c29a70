#pragma once

#include "features/call/domain/insertion_ordered_map.h"
#include "sip_types.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// What the application knows of its lines and calls: the registration of every line that is
/// not unregistered, the latest snapshot of every live call (in the order first seen), the last
/// call that ended and the calls whose speaker the controller muted. Replaced whole on every
/// change.
class SipState
{
public:
    using Registrations = InsertionOrderedMap<RegistrationState>;
    using Calls = InsertionOrderedMap<SipCall>;

    /// For `copyWith`: a field left empty keeps its value (so `lastEnded` is never reset).
    struct Changes
    {
        std::optional<Registrations> registrations{};
        std::optional<Calls> calls{};
        std::optional<SipCall> lastEnded{};
        std::optional<QSet<QString>> speakerMuted{};
    };

    SipState() = default;
    SipState(Registrations registrations, Calls calls, std::optional<SipCall> lastEnded,
             QSet<QString> speakerMuted);

    [[nodiscard]] SipState copyWith(Changes changes) const;
    /// This state with the line's registration replaced (removed when unregistered), taken
    /// from this one without a copy of the other lines' registrations: it costs what the one
    /// line costs. This state is left empty.
    [[nodiscard]] SipState withRegistration(const QString &lineId,
                                            const RegistrationState &registration) &&;

    const Registrations &registrations() const { return _registrations; }
    const Calls &calls() const { return _calls; }
    /// The last call that ended or failed; stays until another one does.
    const std::optional<SipCall> &lastEnded() const { return _lastEnded; }
    const QSet<QString> &speakerMuted() const { return _speakerMuted; }

    /// The line's live calls, in first-seen order.
    [[nodiscard]] QList<SipCall> callsOf(const QString &lineId) const;
    /// Calls in state incoming, oldest start first.
    [[nodiscard]] QList<SipCall> ringingCalls() const;
    /// Calls connected, calling or remote ringing, oldest start first.
    [[nodiscard]] QList<SipCall> activeCalls() const;
    /// Calls on hold, oldest start first.
    [[nodiscard]] QList<SipCall> heldCalls() const;
    /// The line's registration; unregistered without message when the line is absent.
    [[nodiscard]] RegistrationState registrationOf(const QString &lineId) const;
    [[nodiscard]] bool isRegistered(const QString &lineId) const;
    /// Some call of the line is calling or remote ringing.
    [[nodiscard]] bool isDialingOn(const QString &lineId) const;
    /// Lines whose status is registered, in map order.
    [[nodiscard]] QStringList registeredIds() const;
    [[nodiscard]] bool anyRegistered() const { return _registeredCount > 0; }
    /// The lines whose status is registered, kept as each line's registration changes.
    [[nodiscard]] int registeredCount() const { return _registeredCount; }
    /// Active calls placed by the user.
    [[nodiscard]] int outgoingCount() const;
    /// Held calls of any direction plus connected calls not placed by the user.
    [[nodiscard]] int inCallCount() const;
    [[nodiscard]] bool isSpeakerMuted(const QString &callId) const
    {
        return _speakerMuted.contains(callId);
    }

private:
    [[nodiscard]] QList<SipCall> _sortedWhere(bool (*keep)(CallState)) const;

    Registrations _registrations;
    int _registeredCount = 0;
    Calls _calls;
    std::optional<SipCall> _lastEnded;
    QSet<QString> _speakerMuted;
};

} // namespace vintor
