/*
 * Keeps the last registered theme definitions in one process-wide state and hands them to the
 * receiver, whichever of the two comes first.
 */
#include "morvane_theme_registration.h"

#include <optional>

namespace morvane {

namespace {

struct RegistrationState
{
    std::vector<MorvaneThemeDefinition> registered;
    bool pending = false;
    int count = 0;
    MorvaneThemeRegistration::Receiver receiver;
};

RegistrationState &state()
{
    static RegistrationState s;
    return s;
}

} // namespace

void MorvaneThemeRegistration::registerConfiguredThemes(
    std::vector<MorvaneThemeDefinition> definitions)
{
    RegistrationState &s = state();
    s.registered = std::move(definitions);
    ++s.count;
    // Held only while no receiver is connected, so one that connects later is not given
    // definitions already delivered.
    s.pending = !s.receiver;
    if (s.receiver)
        s.receiver(s.registered);
}

void MorvaneThemeRegistration::setReceiver(Receiver receiver)
{
    RegistrationState &s = state();
    s.receiver = std::move(receiver);
    if (s.receiver && s.pending) {
        // Cleared before the call, so a receiver that calls `setReceiver` itself does not set off
        // a second handover.
        s.pending = false;
        s.receiver(s.registered);
    }
}

const std::vector<MorvaneThemeDefinition> &MorvaneThemeRegistration::registered()
{
    return state().registered;
}

int MorvaneThemeRegistration::registrationCount()
{
    return state().count;
}

void MorvaneThemeRegistration::resetForTesting()
{
    state() = RegistrationState{};
}

} // namespace morvane
